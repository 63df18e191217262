#include "platform/process_heap.h"
#include "support/test_runner.h"

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
#if defined(__GLIBC__)
// How many heaps (arenas) the allocator has made so far.
int processHeapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string xml(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1))
        ++count;
    return count;
}
#endif
}  // namespace

class ProcessHeapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Threads that allocate at the same time (a catalogue parsed on a pool
    // thread while the interface and the background worker allocate too) must
    // not each get a heap of their own: a thread's heap never gives its free
    // end back, so resident memory would grow with every reload.
    void threadsAllocatingAtOnceShareTheHeap()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's allocator only");
#else
        processheap::keepLargeBuffers();
        const int before = processHeapCount();
        QVERIFY(before >= 1);
        constexpr int kThreads = 4;
        std::latch allocated(kThreads);
        std::latch letGo(1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                // Past the per-thread cache, so it is taken from a heap.
                void* block = std::malloc(256 * 1024);
                std::memset(block, 1, 256 * 1024);
                allocated.count_down();
                letGo.wait();
                std::free(block);
            });
        allocated.wait();
        const int during = processHeapCount();
        letGo.count_down();
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(during, before);
#endif
    }
};

POS_TEST_CLASS(ProcessHeapTest)
#include "test_process_heap.moc"
