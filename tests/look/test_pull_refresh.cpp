/*
 * Drives pull to refresh with synthetic mouse and wheel events and checks how often a refresh
 * fires, whether the button under the pointer still gets its click, and where the indicator
 * stands. PullView puts installPullToRefresh on an ordinary scroll area and counts callbacks,
 * while the retail test uses RetailPullRefresh, which reports through a signal. Qt Test runs each
 * private slot and feeds it the rows of the _data slot with the matching name. Each run builds its
 * own view, so no half-finished pull or notch count carries over.
 */
#include "look/metrics.h"
#include "look/pull_refresh.h"
#include "look/retail_pull_refresh.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// A scroll view with a button at the top of its content, tall or short.
struct PullView {
    // The refresh callback captures this, so a PullView has to stay where it was built for as long
    // as the view can refresh.
    QScrollArea area;
    QPushButton* button = nullptr;
    int refreshes = 0;
    explicit PullView(bool tall)
    {
        area.resize(300, 300);
        // The body is stretched to the viewport, so the short variant has no scroll range at all;
        // the second drag row relies on that.
        area.setWidgetResizable(true);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        button = new QPushButton(QStringLiteral("Open"), body);
        // High enough for the release points to stay on the button: the scrolled row expects a
        // click although it lets go as far down as the pulls do.
        button->setFixedHeight(200);
        col->addWidget(button);
        // Without this extra height the bar would have no range, and setting its value to 1 or to
        // its maximum would leave it at 0.
        if (tall)
            col->addSpacing(2000);
        col->addStretch(1);
        area.setWidget(body);
        installPullToRefresh(&area, [this] { ++refreshes; });
        area.show();
        // Runs the pending show and layout work, so that geometry and scroll range are settled
        // before the first input.
        QCoreApplication::processEvents();
    }
    // A press on the button, moves down to `to` in steps, and the release there.
    void drag(QPoint to)
    {
        const QPoint from(100, 20);
        QTest::mousePress(button, Qt::LeftButton, {}, from);
        // The fourth step lands exactly on the release point. From (100, 20) to (20, 60) the moves
        // go to (80, 30), (60, 40), (40, 50) and (20, 60).
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(button, from + (to - from) * i / 4);
        QTest::mouseRelease(button, Qt::LeftButton, {}, to);
    }
};
}  // namespace

class PullRefreshTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a drag far enough down with the view at its top refreshes; a press
    // that became a pull is no click on the button under it, a tap still is.
    void dragDown_data()
    {
        QTest::addColumn<bool>("tall");
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("clicks");
        // The press is at y 20, so this ends 10 pixels beyond the required distance.
        const int far = 20 + look::dpi(PullToRefresh::kDistance) + 10;
        QTest::newRow("down at the top") << true << false << QPoint(100, far) << 1 << 0;
        QTest::newRow("down, content shorter than the view") << false << false << QPoint(100, far) << 1 << 0;
        // Too short to refresh, yet already a pull, so the click is lost as well.
        QTest::newRow("not far enough") << true << false << QPoint(100, 20 + look::dpi(40)) << 0 << 0;
        // A single pixel of scroll is enough to make the same drag an ordinary press and click.
        QTest::newRow("down, scrolled") << true << true << QPoint(100, far) << 0 << 1;
        QTest::newRow("upwards") << true << false << QPoint(100, 5) << 0 << 1;
        // Goes 40 down but 80 to the left; the larger sideways part keeps it from becoming a pull,
        // so the click survives.
        QTest::newRow("sideways") << true << false << QPoint(20, 60) << 0 << 1;
        QTest::newRow("a tap") << true << false << QPoint(100, 20) << 0 << 1;
    }
    void dragDown()
    {
        QFETCH(bool, tall);
        QFETCH(bool, scrolled);
        QFETCH(QPoint, to);
        QFETCH(int, refreshes);
        QFETCH(int, clicks);
        PullView v(tall);
        if (scrolled)
            v.area.verticalScrollBar()->setValue(1);
        QSignalSpy clicked(v.button, &QPushButton::clicked);
        v.drag(to);
        QCOMPARE(v.refreshes, refreshes);
        QCOMPARE(clicked.size(), clicks);
        // Holds for all rows: after the release no indicator is left, whether or not the drag
        // refreshed.
        QVERIFY(!v.area.findChild<QWidget*>(QStringLiteral("pullRefreshIndicator"))->isVisible());
    }

    // The indicator follows a pull and goes when it ends.
    void indicatorFollowsThePull()
    {
        PullView v(true);
        auto* indicator = v.area.findChild<QWidget*>(QStringLiteral("pullRefreshIndicator"));
        QVERIFY(indicator && !indicator->isVisible());
        QTest::mousePress(v.button, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseMove(v.button, QPoint(100, 60));
        QVERIFY(indicator->isVisible());
        // Compared in mid-drag, 40 and then 60 pixels below the press; only the direction is
        // checked, not the exact offset.
        const int y = indicator->y();
        QTest::mouseMove(v.button, QPoint(100, 80));
        QVERIFY(indicator->y() > y);
        QTest::mouseRelease(v.button, Qt::LeftButton, {}, QPoint(100, 80));
        QVERIFY(!indicator->isVisible());
    }

    // Three notches of the wheel upwards at the top refresh once.
    void wheelUpwards_data()
    {
        QTest::addColumn<int>("notches");
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("three at the top") << 3 << false << 1;
        QTest::newRow("two") << 2 << false << 0;
        // The count starts again after each refresh, so six notches make two refreshes rather than
        // one or four.
        QTest::newRow("six") << 6 << false << 2;
        QTest::newRow("three, scrolled") << 3 << true << 0;
    }
    void wheelUpwards()
    {
        QFETCH(int, notches);
        QFETCH(bool, scrolled);
        QFETCH(int, refreshes);
        PullView v(true);
        if (scrolled)
            v.area.verticalScrollBar()->setValue(v.area.verticalScrollBar()->maximum());
        QWidget* vp = v.area.viewport();
        for (int i = 0; i < notches; ++i) {
            // An angle delta of 120 is one notch of a common mouse wheel; the empty pixel delta
            // and missing scroll phase set it apart from a touchpad.
            QWheelEvent ev(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &ev);
            // A notch upwards may itself scroll the view, so it is put back at the bottom to keep
            // it from reaching the top during the loop.
            if (scrolled)
                v.area.verticalScrollBar()->setValue(v.area.verticalScrollBar()->maximum());
        }
        QCOMPARE(v.refreshes, refreshes);
    }

    // The retail view's pull trails the drag at half speed up to its limit;
    // three wheel notches upwards refresh it as they do any view.
    void retailView_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("refreshes");
        // The pull moves at half the drag, so reaching the threshold takes twice its length; the
        // extra 10 pixels put the pull about 5 beyond it.
        const int enough = look::dpi(2 * RetailPullRefresh::kThreshold) + 10;
        QTest::newRow("drag past the threshold") << enough << 0 << 1;
        // A drag of one threshold plus 10 pulls only half a threshold plus 5, which must not
        // refresh.
        QTest::newRow("drag short of the threshold") << look::dpi(RetailPullRefresh::kThreshold) + 10 << 0 << 0;
        QTest::newRow("drag far beyond the limit") << enough + look::dpi(400) << 0 << 1;
        QTest::newRow("one notch") << 0 << 1 << 0;
        QTest::newRow("three notches") << 0 << 3 << 1;
    }
    void retailView()
    {
        QFETCH(int, dragged);
        QFETCH(int, notches);
        QFETCH(int, refreshes);
        RetailPullRefresh area;
        area.resize(300, 300);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        auto* button = new QPushButton(QStringLiteral("Open"), body);
        col->addWidget(button);
        col->addStretch(1);
        area.setWidget(body);
        QSignalSpy refreshed(&area, &RetailPullRefresh::refreshRequested);
        area.show();
        QCoreApplication::processEvents();
        auto* indicator = area.findChild<QWidget*>(QStringLiteral("pullRefreshIndicator"));
        QVERIFY(indicator);
        // Each row uses either the drag or the wheel and leaves the other at 0, so the final count
        // comes from one kind of input.
        if (dragged > 0) {
            const QPoint from(20, 5);
            QTest::mousePress(button, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 4; ++i)
                QTest::mouseMove(button, from + QPoint(0, dragged * i / 4));
            // Must be read before the release, while the pull still stands. A drag of 100 gives
            // 50, unless the limit is lower.
            QCOMPARE(area.pull(), std::min(dragged * 0.5, look::dp(RetailPullRefresh::kMaxPull)));
            // The lower edge of the indicator follows the pull: at a pull of 30 and a height of 40
            // it sits at y -10, with 30 pixels showing.
            QCOMPARE(indicator->y(), int(area.pull()) - indicator->height());
            QTest::mouseRelease(button, Qt::LeftButton, {}, from + QPoint(0, dragged));
            QVERIFY(!indicator->isVisible());
        }
        for (int i = 0; i < notches; ++i) {
            QWheelEvent ev(QPointF(10, 10), area.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area.viewport(), &ev);
        }
        QCOMPARE(refreshed.size(), refreshes);
    }
};

POS_TEST_CLASS(PullRefreshTest)
#include "test_pull_refresh.moc"
