#include "platform/process_heap.h"
#include "support/test_runner.h"

#include <QString>
#include <QTest>
#include <cstdio>
#include <cstdlib>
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
    // Each thread allocates from a heap of its own, so the background worker's
    // catalogue never holds the lock the interface thread needs. That must
    // not make memory grow: a thread that ends hands its heap to the next one
    // made, and a thread that makes and frees a catalogue's worth of small
    // blocks again and again reuses the same memory.
    void heapsAreReusedAcrossThreadsAndReloads()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's allocator only");
#else
        processheap::keepLargeBuffers();
        const auto reload = [] {
            std::vector<std::string*> blocks;
            blocks.reserve(200'000);
            for (int i = 0; i < 200'000; ++i)
                blocks.push_back(new std::string(40 + i % 24, 'x'));
            for (std::string* b : blocks)
                delete b;
        };
        std::thread(reload).join();
        const int heaps = processHeapCount();
        QVERIFY(heaps >= 1);
        for (int i = 0; i < 4; ++i)
            std::thread(reload).join();
        QCOMPARE(processHeapCount(), heaps);

        size_t firstArena = 0, lastArena = 0;
        std::thread([&] {
            reload();
            firstArena = mallinfo2().arena;
            for (int i = 0; i < 4; ++i)
                reload();
            lastArena = mallinfo2().arena;
        }).join();
        QVERIFY2(lastArena <= firstArena + 4u * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 -> %2 bytes").arg(firstArena).arg(lastArena)));
#endif
    }
};

POS_TEST_CLASS(ProcessHeapTest)
#include "test_process_heap.moc"
