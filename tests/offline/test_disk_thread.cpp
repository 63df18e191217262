#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/res_queue.h"
#include "offline/retail_journal.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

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

// The longest the event loop stood still while `task` ran, and whether it ended.
struct LoopWatch {
    qint64 longestGapMs = 0;
    qint64 tookMs = 0;
};

template <class T> LoopWatch watchTheLoop(QCoro::Task<T> task)
{
    LoopWatch w;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        w.longestGapMs = std::max(w.longestGapMs, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    QCoro::waitFor(std::move(task));
    w.tookMs = clock.elapsed();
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
        constexpr int kSlowMs = 400;
        auto onInterfaceThread = std::make_shared<std::atomic<bool>>(false);
        DatabaseHelper::setWriteHookForTest([onInterfaceThread] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                *onInterfaceThread = true;
            QThread::msleep(kSlowMs);
        });
        LoopWatch w;
        if (step == QLatin1String("res queue")) {
            w = watchTheLoop(ResQueue::enqueue(ResQueue::Sales, diskSale("R-1")));
            ResQueue::resetForTest();  // read back from the file
            QVERIFY(ResQueue::holds(ResQueue::Sales, QStringLiteral("R-1")));
        } else if (step == QLatin1String("retail record")) {
            w = watchTheLoop(
                RetailJournal::record(false, QStringLiteral("S-1"), diskRetailSale(), MoneyState::Written));
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("S-1")), std::optional(MoneyState::Written));
        } else if (step == QLatin1String("retail queue")) {
            w = watchTheLoop(DatabaseHelper::saveSaleLocally(QStringLiteral("S-2"), diskRetailSale()));
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("S-2")), std::optional(MoneyState::Queued));
        } else {
            w = watchTheLoop(MoneyJournal::write(QString::fromLatin1(MoneyJournal::kPendingBill),
                                                 QStringLiteral("INV-9"), MoneyJournal::State::Settled,
                                                 Json{{"invoice", "INV-9"}}));
            QVERIFY(MoneyJournal::settledBills().contains(QStringLiteral("INV-9")));
            MoneyJournal::resetForTest();  // read back from the file
            QVERIFY(MoneyJournal::settledBills().contains(QStringLiteral("INV-9")));
        }
        QVERIFY(!*onInterfaceThread);
        QVERIFY2(w.tookMs >= kSlowMs, qPrintable(QString::number(w.tookMs)));
        QVERIFY2(w.longestGapMs < kSlowMs / 2, qPrintable(QString::number(w.longestGapMs)));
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
