#include "platform/process_heap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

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

namespace {
    // Notes when a person last pressed a key or touched the screen.
    class ProcessHeapInputWatch : public QObject {
    public:
        explicit ProcessHeapInputWatch(QObject* parent) : QObject(parent) { _sinceInput.start(); }
        qint64 msSinceInput() const { return _sinceInput.elapsed(); }

    protected:
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Wheel:
                _sinceInput.restart();
                break;
            default:
                break;
            }
            return QObject::eventFilter(watched, e);
        }

    private:
        QElapsedTimer _sinceInput;
    };
}  // namespace

void releaseFreePagesFromTimeToTime(QThreadPool* worker, ReleaseTiming timing)
{
#if defined(__GLIBC__)
    struct Release {
        std::atomic_bool busy{false};
        std::atomic<size_t> heapAfterLast{0};
    };
    auto release = std::make_shared<Release>();
    QCoreApplication* app = QCoreApplication::instance();
    auto* watch = new ProcessHeapInputWatch(app);
    app->installEventFilter(watch);
    auto* timer = new QTimer(watch);
    timer->setInterval(timing.checkMs);
    QObject::connect(timer, &QTimer::timeout, watch, [watch, timing, release, worker = QPointer<QThreadPool>(worker)] {
        if (!worker || watch->msSinceInput() < timing.quietMs || worker->activeThreadCount() > 0 ||
            release->busy.exchange(true))
            return;
        worker->start([timing, release] {
            // fordblks: free bytes inside the heaps (hblkhd are mapped blocks, given back on free);
            // arena: what the heaps hold from the kernel, given back or not.
            // A slack of 0 always gives back (another allocator, as under a sanitizer, reports none).
            // After the first release, only heaps that have since doubled (see the header).
            const struct mallinfo2 before = mallinfo2();
            if (before.fordblks >= timing.slackBytes && before.arena >= 2 * release->heapAfterLast) {
                malloc_trim(0);
                release->heapAfterLast = mallinfo2().arena;
                if (timing.released)
                    timing.released();
            }
            release->busy = false;
        });
    });
    timer->start();
#else
    Q_UNUSED(worker);
    Q_UNUSED(timing);
#endif
}

}  // namespace processheap
