#include "look/loop_clock.h"
#include "support/test_runner.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

namespace {
QTimer* beatTimer() { return QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("loop-beat")); }
}  // namespace

// The common beat of the looping decorations wakes the process only on the
// beats some running clock ticks on.
class LoopClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void beatFollowsTheClocksThatRun()
    {
        LoopClock slow(nullptr, 2), slower(nullptr, 4);
        QList<quint64> slowAt;
        connect(&slow, &LoopClock::ticked, this, [&] { slowAt << LoopClock::beats(); });
        slow.start();
        slower.start();
        QVERIFY(beatTimer());
        QCOMPARE(beatTimer()->interval(), 2 * LoopClock::kBeatMs);
        // A clock on every beat: the beat runs at its own pace again, and
        // when it stops, whether on an odd beat or an even one, the slow
        // clock goes on ticking on its own beats.
        for (int odd = 0; odd < 2; ++odd) {
            LoopClock fast(nullptr, 1);
            fast.start();
            QCOMPARE(beatTimer()->interval(), LoopClock::kBeatMs);
            QTRY_COMPARE(LoopClock::beats() % 2, quint64(odd));
            fast.pause();
            QCOMPARE(beatTimer()->interval(), 2 * LoopClock::kBeatMs);
            const qsizetype before = slowAt.size();
            QTRY_VERIFY_WITH_TIMEOUT(slowAt.size() >= before + 2, 20 * LoopClock::kBeatMs);
        }
        for (quint64 beat : std::as_const(slowAt))
            QCOMPARE(beat % 2, quint64(0));
        slow.pause();
        slower.pause();
        QVERIFY(!beatTimer()->isActive());
    }
};

POS_TEST_CLASS(LoopClockTest)
#include "test_loop_clock.moc"
