#include "platform/process_heap.h"

#include <QCoreApplication>
#include <QPointer>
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
    // Each thread keeps a heap of its own (glibc's default). The catalogue is
    // read, indexed and freed on the one background worker: its million small
    // blocks are made and freed in that thread's heap, under that heap's lock,
    // never the one the interface thread and X's reader allocate from. A
    // heap let go by a thread that ends is taken by the next thread made.
#endif
}

void releaseFreePagesFromTimeToTime(QThreadPool* worker)
{
#if defined(__GLIBC__)
    constexpr int kCheckMs = 5000;
    constexpr size_t kSlackBytes = 16u * 1024 * 1024;
    static std::atomic_bool busy{false};
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kCheckMs);
    QObject::connect(timer, &QTimer::timeout, timer, [worker = QPointer<QThreadPool>(worker)] {
        if (!worker || busy.exchange(true))
            return;
        worker->start([] {
            // fordblks: free bytes inside the heaps (hblkhd are mapped blocks, given back on free).
            if (mallinfo2().fordblks > kSlackBytes)
                malloc_trim(0);
            busy = false;
        });
    });
    timer->start();
#endif
}

}  // namespace processheap
