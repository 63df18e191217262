#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/res_queue.h"
#include "offline/retail_journal.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace {

Json diskSale(const char* id)
{
    return Json{{"offline_id", id},
                {"table_name", "T-1"},
                {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", 120.0}}})},
                {"total_amount", 120.0}};
}

Json diskRetailSale()
{
    return Json{{"cart", Json::array({Json{{"id", 7}, {"quantity", 1}, {"price", 165.0}}})},
                {"total_amount", 165.0},
                {"paid_amount", 165.0},
                {"payment_method", "cash"}};
}

// A write held on the disk's thread until the interface thread has turned
// its loop a few times: the step awaiting it must not end before.
struct HeldWrite {
    QSemaphore gate;
    std::atomic<bool> started{false};
    std::atomic<bool> onInterfaceThread{false};
    std::atomic<bool> releasedByWatchdog{false};
};

struct LoopWatch {
    int turnsWhileHeld = 0;
    bool endedBeforeRelease = false;
};

template <class T> LoopWatch watchTheLoop(QCoro::Task<T> task, HeldWrite& held)
{
    constexpr int kTurns = 3;
    LoopWatch w;
    bool ended = false;
    bool released = false;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        if (!held.started || released)
            return;
        if (++w.turnsWhileHeld == kTurns) {
            w.endedBeforeRelease = ended;
            released = true;
            held.gate.release(1000);
        }
    });
    tick.start();
    // Only a loop that never turns leaves the write to this: the test then fails, not hangs.
    std::thread watchdog([&held] {
        if (!held.gate.tryAcquire(1, 60000))
            held.releasedByWatchdog = true;
        held.gate.release(1000);
    });
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        co_await std::move(task);
        ended = true;
    }());
    held.gate.release(1000);
    watchdog.join();
    return w;
}

}  // namespace

// The offline database's writes run on a thread of their own: a slow disk
// holds up the money step that awaits its write, never the interface, and
// the writes land in the order they were handed over.
class DiskThreadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DatabaseHelper::setWriteHookForTest({});
        ResQueue::resetForTest();
        MoneyJournal::resetForTest();
        DatabaseHelper::resetForTest();
    }

    void slowDiskLeavesTheLoopTurning_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("restaurant sale queued") << "res queue";
        QTest::newRow("retail sale recorded before its request") << "retail record";
        QTest::newRow("retail sale queued") << "retail queue";
        QTest::newRow("pending bill settled in the journal") << "journal";
    }
    void slowDiskLeavesTheLoopTurning()
    {
        QFETCH(QString, step);
        TempAppDir dir;
        DatabaseHelper::settle();  // the file is set up before the disk is made slow
        QVERIFY(DatabaseHelper::database().isOpen());
        auto held = std::make_shared<HeldWrite>();
        DatabaseHelper::setWriteHookForTest([held] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                held->onInterfaceThread = true;
            held->started = true;
            held->gate.acquire();
            held->gate.release();
        });
        LoopWatch w;
        if (step == QLatin1String("res queue")) {
            w = watchTheLoop(ResQueue::enqueue(ResQueue::Sales, diskSale("R-1")), *held);
            ResQueue::resetForTest();  // read back from the file
            QVERIFY(ResQueue::holds(ResQueue::Sales, QStringLiteral("R-1")));
        } else if (step == QLatin1String("retail record")) {
            w = watchTheLoop(
                RetailJournal::record(false, QStringLiteral("S-1"), diskRetailSale(), MoneyState::Written), *held);
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("S-1")), std::optional(MoneyState::Written));
        } else if (step == QLatin1String("retail queue")) {
            w = watchTheLoop(DatabaseHelper::saveSaleLocally(QStringLiteral("S-2"), diskRetailSale()), *held);
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("S-2")), std::optional(MoneyState::Queued));
        } else {
            w = watchTheLoop(MoneyJournal::write(QString::fromLatin1(MoneyJournal::kPendingBill),
                                                 QStringLiteral("INV-9"), MoneyJournal::State::Settled,
                                                 Json{{"invoice", "INV-9"}}), *held);
            QVERIFY(MoneyJournal::settledBills().contains(QStringLiteral("INV-9")));
            MoneyJournal::resetForTest();  // read back from the file
            QVERIFY(MoneyJournal::settledBills().contains(QStringLiteral("INV-9")));
        }
        QVERIFY(!held->onInterfaceThread);
        QVERIFY(!held->releasedByWatchdog);
        QVERIFY2(w.turnsWhileHeld >= 3, qPrintable(QString::number(w.turnsWhileHeld)));
        QVERIFY(!w.endedBeforeRelease);
    }

    // Writes handed over without waiting land in that order, and a write the
    // interface thread waits for (a start, a sign-out) lands after them.
    void writesLandInTheOrderHandedOver()
    {
        TempAppDir dir;
        DatabaseHelper::setWriteHookForTest([] { QThread::msleep(30); });
        QCoro::Task<bool> first = ResQueue::enqueue(ResQueue::Sales, diskSale("A"));
        QCoro::Task<bool> second = ResQueue::enqueue(ResQueue::Sales, diskSale("B"));
        QCoro::Task<bool> gone = ResQueue::remove(ResQueue::Sales, {QStringLiteral("A")});
        QCoro::Task<bool> refused = MoneyJournal::write(QString::fromLatin1(MoneyJournal::kPendingBill),
                                                        QStringLiteral("INV-1"), MoneyJournal::State::Refused, Json());
        // Waited for on this thread: lands after the four above.
        QVERIFY(MoneyJournal::put(QString::fromLatin1(MoneyJournal::kPendingBill), QStringLiteral("INV-1"),
                                  MoneyJournal::State::Settled, Json{{"invoice", "INV-1"}}));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(gone)));
        QVERIFY(QCoro::waitFor(std::move(refused)));
        ResQueue::resetForTest();
        MoneyJournal::resetForTest();
        QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
        QVERIFY(ResQueue::holds(ResQueue::Sales, QStringLiteral("B")));
        const auto bill = MoneyJournal::find(QString::fromLatin1(MoneyJournal::kPendingBill), QStringLiteral("INV-1"));
        QVERIFY(bill);
        QCOMPARE(int(bill->state), int(MoneyJournal::State::Settled));
    }
};

POS_TEST_CLASS(DiskThreadTest)
#include "test_disk_thread.moc"
