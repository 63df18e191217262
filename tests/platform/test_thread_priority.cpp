#include "core/background.h"
#include "platform/thread_priority.h"
#include "support/test_runner.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <thread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }
}  // namespace
#endif

class ThreadPriorityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A lowered thread gives way; the others (the interface's) keep theirs.
    void lowersOnlyTheCallingThread()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Linux thread niceness only");
#else
        const int here = niceOfThisThread();
        int before = 0, after = 0;
        std::thread([&] {
            before = niceOfThisThread();
            platform::lowerThisThreadPriority();
            after = niceOfThisThread();
        }).join();
        QCOMPARE(before, here);
        QCOMPARE(after, std::min(here + 10, 19));
        QCOMPARE(niceOfThisThread(), here);
#endif
    }

    // Catalogue reads and large frees run on the background worker: below the
    // interface thread, so that after a sale they do not take its processor.
    void theBackgroundWorkerRunsBelowTheInterface()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Linux thread niceness only");
#else
        const int here = niceOfThisThread();
        QFuture<int> there = QtConcurrent::run(background::worker(), [] { return niceOfThisThread(); });
        // Not waitForFinished(): that runs a job not yet started on this thread.
        QTRY_VERIFY(there.isFinished());
        QCOMPARE(there.result(), std::min(here + 10, 19));
        QCOMPARE(niceOfThisThread(), here);
#endif
    }

    // Asking whether the worker is busy must not end its thread: a new one
    // would start at the interface's priority.
    void askingIfBusyKeepsTheWorkerBelowTheInterface()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Linux thread niceness only");
#else
        const int here = niceOfThisThread();
        QFuture<int> first = QtConcurrent::run(background::worker(), [] { return niceOfThisThread(); });
        QTRY_VERIFY(first.isFinished());
        QTRY_VERIFY(!background::busy());
        QVERIFY(!background::busy());
        QFuture<int> later = QtConcurrent::run(background::worker(), [] { return niceOfThisThread(); });
        QTRY_VERIFY(later.isFinished());
        QCOMPARE(later.result(), std::min(here + 10, 19));
#endif
    }
};

POS_TEST_CLASS(ThreadPriorityTest)
#include "test_thread_priority.moc"
