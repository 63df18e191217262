#include "core/background.h"

#include "platform/thread_priority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace background {
namespace {
    constexpr int kAfterTheFrameMs = 150;
    int waiting = 0;
}  // namespace

QThreadPool* worker()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        QObject* owner = QCoreApplication::instance();
        if (!owner)
            return QThreadPool::globalInstance();
        pool = new QThreadPool(owner);
        pool->setMaxThreadCount(1);
        // One thread for the process's life, below the interface thread.
        pool->setExpiryTimeout(-1);
        pool->start([] { platform::lowerThisThreadPriority(); });
    }
    return pool;
}

void afterTheFrame(std::function<void()> job)
{
    QObject* owner = QCoreApplication::instance();
    if (!owner) {
        worker()->start(std::move(job));
        return;
    }
    ++waiting;
    // The job is moved to the worker: whatever it holds is let go of there.
    QTimer::singleShot(kAfterTheFrameMs, owner, [job = std::move(job)]() mutable {
        --waiting;
        worker()->start(std::move(job));
    });
}

// Asked without waitForDone(0): on an idle pool that also ends its threads,
// and the worker keeps its one thread (and its lowered priority) for life.
bool busy() { return waiting > 0 || worker()->activeThreadCount() > 0; }

void release(std::shared_ptr<const void> value, When when)
{
    if (!value || value.use_count() > 1)
        return;
    std::function<void()> job = [held = std::move(value)]() mutable { held.reset(); };
    if (when == When::AfterTheFrame)
        afterTheFrame(std::move(job));
    else
        worker()->start(std::move(job));
}

}  // namespace background
