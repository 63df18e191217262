#include "look/first_paint.h"
#include "support/test_runner.h"

#include <QPaintEvent>
#include <QTest>
#include <memory>

namespace {
// Counts its paints, so a test sees whether a step ran before or after the first.
class FirstPaintProbe : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
}  // namespace

// A screen's frame shows first; what it holds is built after that frame.
class FirstPaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsOnceAfterTheFirstPaint_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("shown: after its first paint") << QStringLiteral("shown");
        QTest::newRow("never shown: at the latest") << QStringLiteral("hidden");
        QTest::newRow("gone first: never") << QStringLiteral("gone");
    }
    void runsOnceAfterTheFirstPaint()
    {
        QFETCH(QString, how);
        auto probe = std::make_unique<FirstPaintProbe>();
        probe->resize(120, 80);
        int runs = 0;
        int paintsSeen = -1;
        FirstPaintProbe* p = probe.get();
        look::afterFirstPaint(
            p,
            [&runs, &paintsSeen, p] {
                ++runs;
                paintsSeen = p->paints;
            },
            how == QLatin1String("shown") ? 60000 : 200);
        if (how == QLatin1String("shown")) {
            probe->show();
            QTRY_COMPARE(runs, 1);
            QVERIFY(paintsSeen >= 1);
            probe->update();
            QTRY_VERIFY(probe->paints > paintsSeen);
        } else if (how == QLatin1String("hidden")) {
            QTRY_COMPARE(runs, 1);
            QCOMPARE(paintsSeen, 0);
        } else {
            probe.reset();
            // A later watch with the same latest moment: once it ran, the first one's moment has passed too.
            QWidget other;
            bool otherRan = false;
            look::afterFirstPaint(&other, [&otherRan] { otherRan = true; }, 200);
            QTRY_VERIFY(otherRan);
        }
        QCOMPARE(runs, how == QLatin1String("gone") ? 0 : 1);
    }
};

POS_TEST_CLASS(FirstPaintTest)
#include "test_first_paint.moc"
