/*
 * Checks that an ordinary wheel step over a horizontal scroll area moves it sideways, and that a
 * step it has no use for goes on to the page around it. Both tests call HorizontalWheel::apply on
 * a scroll area, send hand-made wheel events to its viewport and read the scroll bars. The bars
 * are set only after the widgets are shown, since a value is cut to the range the layout has
 * produced.
 */
#include "look/horizontal_wheel.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

class HorizontalWheelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bar moves by the angle with its sign turned: 100 + 120 = 220 for a step down, 100 - 120
    // = -20 held at 0 for a step up, and 100 + 50 = 150 sideways. The last row asks for 2100, past
    // the end of a 1500 wide strip.
    void wheelScrollsSideways_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("down moves on") << QPoint(0, -120) << 100 << 220;
        QTest::newRow("up moves back") << QPoint(0, 120) << 100 << 0;  // stops at the start
        QTest::newRow("sideways when no vertical part") << QPoint(-50, 0) << 100 << 150;
        QTest::newRow("stops at the end") << QPoint(0, -2000) << 100 << -1;  // -1: the maximum
    }
    void wheelScrollsSideways()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, start);
        QFETCH(int, expected);
        QScrollArea area;
        // The policy only hides the bar; it still has its range and value, and the test reads the
        // position from it.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget;
        strip->setFixedSize(1500, 40);
        area.setWidget(strip);
        area.resize(400, 60);
        HorizontalWheel::apply(&area);
        area.show();
        QScrollBar* bar = area.horizontalScrollBar();
        bar->setValue(start);
        const QPointF at(10, 10);
        // The pixel delta is left empty, so the angle is all the filter has to go by.
        QWheelEvent e(at, area.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &e);
        QCOMPARE(bar->value(), expected < 0 ? bar->maximum() : expected);
        // A wheel step without any movement changes nothing.
        QWheelEvent none(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        const int before = bar->value();
        QApplication::sendEvent(area.viewport(), &none);
        QCOMPARE(bar->value(), before);
    }
    // A rail inside a page: a step the rail cannot take scrolls the page instead.
    void stepTheRailCannotTakeScrollsThePage_data()
    {
        QTest::addColumn<int>("railWidth");
        QTest::addColumn<int>("start");  // -1: the rail's maximum
        QTest::addColumn<bool>("railMoves");
        // A strip narrower than its rail gives the bar an empty range, so no step can move it.
        QTest::newRow("rail fits its box") << 300 << 0 << false;
        // This rail does have a range, but a step down finds it used up.
        QTest::newRow("rail at its end") << 1500 << -1 << false;
        QTest::newRow("rail with room to move") << 1500 << 0 << true;
    }
    void stepTheRailCannotTakeScrollsThePage()
    {
        QFETCH(int, railWidth);
        QFETCH(int, start);
        QFETCH(bool, railMoves);
        QScrollArea page;
        page.setWidgetResizable(true);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        auto* rail = new QScrollArea(body);
        rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rail->setFixedHeight(60);
        auto* strip = new QWidget;
        strip->setFixedSize(railWidth, 40);
        rail->setWidget(strip);
        HorizontalWheel::apply(rail);
        col->addWidget(rail);
        auto* tall = new QWidget(body);
        // Much taller than the 300 high page, so the page has room to scroll when the step gets
        // that far.
        tall->setFixedHeight(2000);
        col->addWidget(tall);
        page.setWidget(body);
        page.resize(400, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar* railBar = rail->horizontalScrollBar();
        railBar->setValue(start < 0 ? railBar->maximum() : start);
        const int railBefore = railBar->value();
        const QPointF at(10, 10);
        QWheelEvent e(at, rail->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // As the window system delivers it (sendEvent would mark it synthesized, which never goes on to the parents).
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(rail->viewport(), &e);
        QCOMPARE(railBar->value() != railBefore, railMoves);
        // Exactly one of the two may move: a step the rail takes must not scroll the page as well.
        QCOMPARE(page.verticalScrollBar()->value() > 0, !railMoves);
    }
};

POS_TEST_CLASS(HorizontalWheelTest)
#include "test_horizontal_wheel.moc"
