#include "look/tap_burst.h"
#include "support/test_runner.h"

#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {

// A menu tile filling the window, a panel over it with a CASH button, and
// what CASH's tap does to them.
struct Counter {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* beneath = new QPushButton(QStringLiteral("Butter Naan"), window.get());
    QWidget* panel = new QWidget(window.get());
    QPushButton* cash = new QPushButton(QStringLiteral("CASH"), panel);
    int beneathClicks = 0;
    int cashClicks = 0;
    TapBurst guard{window.get()};

    explicit Counter(const QString& how)
    {
        window->resize(300, 200);
        beneath->setGeometry(0, 0, 300, 200);
        panel->setGeometry(50, 50, 200, 100);
        cash->setGeometry(0, 0, 200, 100);
        QObject::connect(beneath, &QPushButton::clicked, window.get(), [this] { ++beneathClicks; });
        QObject::connect(cash, &QPushButton::clicked, window.get(), [this, how] {
            ++cashClicks;
            if (how == QLatin1String("panel hidden"))
                panel->hide();
            else if (how == QLatin1String("panel destroyed"))
                delete panel;
            else if (how == QLatin1String("button hidden"))
                cash->hide();
            else if (how == QLatin1String("covered")) {
                // What the tap opened lies over the button: its tiles count as beneath.
                auto* cover = new QPushButton(QStringLiteral("Sheet"), window.get());
                cover->setGeometry(0, 0, 300, 200);
                QObject::connect(cover, &QPushButton::clicked, window.get(), [this] { ++beneathClicks; });
                cover->show();
            } else if (how == QLatin1String("settled"))
                TapBurst::settle(panel);
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // A real tap through the window, `gapMs` after the previous press.
    void tap(QPoint at, int gapMs)
    {
        QWindow* w = window->windowHandle();
        // QTest moves its clock on by its double-click interval after every
        // release; bring it back to the gap asked for.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(w, Qt::LeftButton, {}, at, gapMs - 2);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at, 1);
    }
};

const QPoint kOnCash(150, 100);
const QPoint kElsewhere(20, 20);

}  // namespace

class TapBurstTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // CASH tapped, then more taps of the same burst: what do they reach?
    void burstAfterTheControlGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("cashClicks");
        QTest::addColumn<int>("beneathClicks");
        QTest::addColumn<QString>("pauseTapReaches");  // what a tap on CASH's place reaches after a pause
        QTest::newRow("panel hidden") << "panel hidden" << kOnCash << 90 << 1 << 0 << "beneath";
        QTest::newRow("panel destroyed") << "panel destroyed" << kOnCash << 90 << 1 << 0 << "beneath";
        QTest::newRow("button hidden") << "button hidden" << kOnCash << 90 << 1 << 0 << "panel";
        QTest::newRow("covered by what it opened") << "covered" << kOnCash << 90 << 1 << 0 << "beneath";
        QTest::newRow("settled by its screen") << "settled" << kOnCash << 90 << 1 << 0 << "cash";
        QTest::newRow("control stays: tapped again") << "nothing" << kOnCash << 90 << 5 << 0 << "cash";
        QTest::newRow("panel hidden, taps after a pause") << "panel hidden" << kOnCash << 400 << 1 << 4 << "beneath";
        QTest::newRow("settled, taps after a pause") << "settled" << kOnCash << 400 << 5 << 0 << "cash";
        QTest::newRow("panel hidden, taps elsewhere") << "panel hidden" << kElsewhere << 90 << 1 << 4 << "beneath";
    }
    void burstAfterTheControlGoes()
    {
        QFETCH(QString, how);
        QFETCH(QPoint, at);
        QFETCH(int, gapMs);
        QFETCH(int, cashClicks);
        QFETCH(int, beneathClicks);
        QFETCH(QString, pauseTapReaches);
        Counter c(how);
        c.tap(kOnCash, 1000);
        QCOMPARE(c.cashClicks, 1);
        for (int i = 0; i < 4; ++i)
            c.tap(at, gapMs);
        QCOMPARE(c.cashClicks, cashClicks);
        QCOMPARE(c.beneathClicks, beneathClicks);
        // After a pause what lies there works at once.
        c.tap(kOnCash, 400);
        QCOMPARE(c.beneathClicks, beneathClicks + (pauseTapReaches == QLatin1String("beneath") ? 1 : 0));
        QCOMPARE(c.cashClicks, cashClicks + (pauseTapReaches == QLatin1String("cash") ? 1 : 0));
    }
};

POS_TEST_CLASS(TapBurstTest)
#include "test_tap_burst.moc"
