#include "board_fixture.h"
#include "look/navigator.h"
#include "offline/offline_sales_sync.h"
#include "restaurant/tables/board_actions_view.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_order_actions.h"
#include "restaurant/tables/model/table_checkout.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "restaurant/tables/table_bill_dialog.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QPushButton>
#include <QTest>

using namespace boardtest;

namespace {
// The board on a navigator with its billing and actions wired as the home wires them.
struct ActionsScreen {
    BoardFixture f;
    Navigator nav;
    ResTableManagementScreen* screen = nullptr;
    ActionsScreen()
    {
        f.live(Json::array());
        Navigator::setAnimationsEnabled(false);
        nav.resize(1280, 800);
        screen = new ResTableManagementScreen(f.session.tickets());
        tablebilling::wire(screen);
        nav.push(screen, QStringLiteral("board"));
        nav.show();
        ui::waitUntil([&] { return !screen->state()._isLoading; });
    }
    ResTableManagementScreenState& s() { return screen->state(); }
    TableBillDialog* open(const Json& record)
    {
        Q_EMIT screen->recordActivated(record, false);
        if (nav.topName() != QLatin1String("table_bill"))
            return nullptr;
        auto* d = qobject_cast<TableBillDialog*>(nav.top());
        return d ? d : nav.top()->findChild<TableBillDialog*>();
    }
};
}  // namespace

class BoardActionsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void swapFromTheBill();
    void readyButtonSaysCustomerNotified();
    void billOutlivesTheBoard_data();
    void billOutlivesTheBoard();
};

#ifndef Q_MOC_RUN
// SWAP lists every other record; a tap moves the lines and closes the list and the bill.
void BoardActionsViewTest::swapFromTheBill()
{
    ActionsScreen b;
    b.s()._dineInTables =
        Json::array({table("T1", Json::array({line(1, 2, 1)})), table("T7", Json::array(), "available")});
    auto* bill = b.open(b.s()._dineInTables[0]);
    QVERIFY(bill);
    QVERIFY(ui::click(bill, QStringLiteral("SWAP")));
    QVERIFY(ui::waitUntil([&] { return b.nav.topName() == QLatin1String("swap"); }));
    QVERIFY(!ui::findByText(b.nav.top(), QStringLiteral("T1")));
    QVERIFY(ui::click(b.nav.top(), QStringLiteral("T7")));
    QVERIFY(ui::waitUntil([&] { return b.nav.topName() == QLatin1String("board"); }));
    // What went to the server: the board's own lists may already show a poll's reply.
    QCOMPARE(b.f.server.count("POST", "/api/res/sync-live-cart"), 1);
    const auto pushed = json::parse(b.f.server.last("POST", "/api/res/sync-live-cart").body);
    QVERIFY(pushed);
    QCOMPARE(withoutLineIds((*pushed)["carts"]["T7"]), Json::array({line(1, 2, 1)}));
    QCOMPARE((*pushed)["removals"], Json::array({"T1"}));
}

void BoardActionsViewTest::readyButtonSaysCustomerNotified()
{
    ActionsScreen b;
    b.f.server.on("POST", "/api/res/mark-app-order-ready", ScriptedServer::Reply{200, R"({"success":true})"});
    const Json record = order(9004, "App Pickup #3", "App Pickup");
    b.f.live(Json::array(), Json::array({record}));  // a poll meanwhile shows the same order
    b.s()._specialOrders = Json::array({record});
    auto* bill = b.open(record);
    QVERIFY(bill);
    auto* ready = qobject_cast<QPushButton*>(ui::findByText(bill, QStringLiteral("ORDER IS READY")));
    QVERIFY(ready);
    ready->click();
    QVERIFY(ui::waitUntil([&] { return ui::shownCaption(ready) == QLatin1String("CUSTOMER NOTIFIED"); }));
    QVERIFY(!ready->isEnabled());
    QCOMPARE(b.f.server.count("POST", "/api/res/mark-app-order-ready"), 1);
}

// The tab closes while a bill started from the board waits for the server:
// the sale is still booked once and nothing touches the freed board when the
// answer comes (the address sanitizer catches a slip here).
void BoardActionsViewTest::billOutlivesTheBoard_data()
{
    QTest::addColumn<bool>("kotFirst");
    QTest::newRow("MARK COMPLETED") << false;
    QTest::newRow("KOT & BILL") << true;
}

void BoardActionsViewTest::billOutlivesTheBoard()
{
    QFETCH(bool, kotFirst);
    ActionsScreen b;
    ScriptedServer::Reply slow{200, R"({"status":true})"};
    slow.delayMs = 600;
    b.f.server.on("POST", "/api/res/sales", slow);
    Json record = order(9010, "Pickup #4", "Pickup", Json::array({line(1, 2, kotFirst ? 0 : 2)}));
    record["customer_name"] = "Asha";
    b.f.live(Json::array(), Json::array({record}));
    b.s()._specialOrders = Json::array({record});
    b.s()._printers = Json::array();  // KOT & BILL goes to the kitchen display
    b.s()._payChosen.insert(QStringLiteral("Pickup #4"));
    auto& actions = BoardActionsView::of(b.screen)->orders();
    if (kotFirst)
        actions._kotAndCheckout(record, std::nullopt);
    else
        Q_EMIT b.screen->completePickupRequested(record);
    QVERIFY(ui::waitUntil([&] { return b.f.server.count("POST", "/api/res/sales") == 1; }));
    delete b.screen;
    // The answer settles the sale and unwinds the bill's frames in one go.
    QVERIFY(ui::waitUntil([] {
        const Json& inFlight = PrefsStore::instance().value(QString::fromLatin1(OfflineSalesSync::kInFlightKey));
        return !inFlight.is_array() || inFlight.empty();
    }));
    QCOMPARE(b.f.server.count("POST", "/api/res/sales"), 1);
}
#endif

POS_TEST_CLASS(BoardActionsViewTest)
#include "test_board_actions_view.moc"
