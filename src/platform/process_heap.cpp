#include "platform/process_heap.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace processheap {

void keepLargeBuffers()
{
#if defined(__GLIBC__)
    // Buffers under 32 MB come from the heap, and its free top is given back
    // only past 64 MB. Untouched parts of a buffer never become resident.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // One heap for every thread. A catalogue parsed on one pool thread and the
    // next on another would each leave a heap of their own, and a thread's
    // heap never gives its free end back (neither by itself under the
    // threshold above nor through malloc_trim): resident memory crept up
    // with every reload. Small blocks still come from each thread's cache.
    mallopt(M_ARENA_MAX, 1);
    // No fast bins: a freed catalogue's million small blocks are merged as
    // they are freed (on the worker that frees them), not all at once by the
    // next large allocation on whichever thread makes it, the interface's
    // included (tens of milliseconds).
    mallopt(M_MXFAST, 0);
#endif
}

void releaseFreePagesFromTimeToTime()
{
#if defined(__GLIBC__)
    constexpr int kCheckMs = 5000;
    constexpr size_t kSlackBytes = 16u * 1024 * 1024;
    static std::atomic_bool busy{false};
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kCheckMs);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (busy.exchange(true))
            return;
        QThreadPool::globalInstance()->start([] {
            // fordblks: free bytes inside the heaps (hblkhd are mapped blocks, given back on free).
            if (mallinfo2().fordblks > kSlackBytes)
                malloc_trim(0);
            busy = false;
        });
    });
    timer->start();
#endif
}

void releaseFreePagesNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace processheap
