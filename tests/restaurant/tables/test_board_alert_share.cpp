#include "restaurant/tables/board_fixture.h"
#include "restaurant/shop/restaurant_shop.h"
#include "support/test_runner.h"
#include "support/widgets.h"

// The table board's polls stand in for the new-order alerts' own: the live
// tables are asked for once per poll while the board is shown.
class BoardAlertShareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRequestPerPoll();
    void handedOverReplies_data();
    void handedOverReplies();
};

#ifndef Q_MOC_RUN
using namespace boardtest;

namespace {
int liveTablesAsked(const BoardFixture& f) { return f.server.count("GET", "/api/res/live-tables"); }

NewOrderAlertService* sharedAlerts(BoardFixture& f)
{
    auto* alerts = &f.session.restaurant().newOrderAlerts();
    alerts->setIntervalForTest(60000);  // ticks are driven by hand
    // Wired as the board's screen wires it.
    f.board->liveTablesHook = f.session.restaurant().newOrderAlerts().liveTablesHook();
    return alerts;
}
}  // namespace

void BoardAlertShareTest::oneRequestPerPoll()
{
    BoardFixture f;
    f.live(Json::array({table("T1", Json::array())}), Json::array({order(1, "Delivery #1", "Delivery")}));
    f.make();
    NewOrderAlertService* alerts = sharedAlerts(f);
    alerts->start();  // asks at once
    QVERIFY(ui::waitUntil([&] { return alerts->isPrimed(); }, 3000));

    // Ten seconds of a 2 s board poll beside the alerts' 5 s tick.
    f.load();
    for (int second = 2; second <= 10; ++second) {
        if (second % 2 == 0)
            f.poll();
        if (second % 5 == 0)
            QCoro::waitFor(alerts->_check());
    }
    QCOMPARE(liveTablesAsked(f), 1 + 6);
    QCOMPARE(f.sound->total(), 0);

    // A new order reaches the alerts through the board's poll: one chime.
    f.live(Json::array({table("T1", Json::array())}),
           Json::array({order(1, "Delivery #1", "Delivery"), order(2, "Delivery #2", "Delivery")}));
    f.poll();
    QCOMPARE(f.sound->launches.size(), 1);

    // Without the board the alerts ask again (after the tick that the
    // board's last reply stood in for), and know the order already.
    f.board.reset();
    QCoro::waitFor(alerts->_check());
    QCoro::waitFor(alerts->_check());
    QCOMPARE(liveTablesAsked(f), 1 + 6 + 1 + 1);
    QCOMPARE(f.sound->launches.size(), 1);
    alerts->stop();
}

void BoardAlertShareTest::handedOverReplies_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("primed");
    QTest::addColumn<int>("asked");
    QTest::newRow("a reply's list: the next tick does not ask") << true << true << true << 0;
    QTest::newRow("the same bytes before any reply was read: it asks") << true << false << true << 1;
    QTest::newRow("handed over while stopped: ignored") << false << true << false << 1;
}

void BoardAlertShareTest::handedOverReplies()
{
    QFETCH(bool, running);
    QFETCH(bool, withList);
    QFETCH(bool, primed);
    QFETCH(int, asked);
    BoardFixture f;
    f.live(Json::array());
    f.make();
    NewOrderAlertService* alerts = sharedAlerts(f);
    if (running) {
        alerts->start();  // its first poll primes it
        QVERIFY(ui::waitUntil([&] { return alerts->isPrimed(); }, 3000));
    }
    const Json special = Json::array({order(5, "Pickup #5", "Pickup")});
    alerts->takeSpecialOrders(withList ? &special : nullptr);
    QCOMPARE(alerts->isPrimed(), primed);
    const int before = liveTablesAsked(f);
    QCoro::waitFor(alerts->_check());
    QCOMPARE(liveTablesAsked(f) - before, asked);
    alerts->stop();
}
#endif

POS_TEST_CLASS(BoardAlertShareTest)
#include "test_board_alert_share.moc"
