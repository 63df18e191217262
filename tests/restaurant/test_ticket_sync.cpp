#include "order_fixture.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

namespace {
const QString TicketSyncT1 = QStringLiteral("T-1");
const QString T2 = QStringLiteral("T-2");

Json tablesJson() { return J("[{\"name\":\"T-1\",\"admin_id\":0},{\"name\":\"T-2\"}]"); }
}  // namespace

class TicketSyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoQuickEditsMakeOnePush()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 1)}));
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        QTest::qWait(300);
        f.s().masterCarts.set(T2, Json::array({OrderFixture::line(2, 3)}));
        m.sync()._saveCartAndSync(QStringList{T2});
        QVERIFY(f.model->sync().isSyncingCart());
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        QTest::qWait(700);
        QCOMPARE(f.pushes(), 1);
        const Json body = f.pushBody(0);
        QCOMPARE(body["carts"]["T-1"][0]["id"], Json(1));
        QCOMPARE(body["carts"]["T-2"][0]["qty"], Json(3));
        QVERIFY(!body.contains("removals"));
        // The store reached the preference store.
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("pos_master_carts"))->contains(QStringLiteral("T-2")));
        // isSyncingCart ends 2 s after the push returned.
        QVERIFY(f.model->sync().isSyncingCart());
        QVERIFY(ui::waitUntil([&] { return !f.model->sync().isSyncingCart(); }, 3000));
        QVERIFY(f.s().masterCarts.dirtyTickets.isEmpty());
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("pos_unpushed_tickets")));
    }

    // The store is written right after the turn of the edits (the tap paints
    // first), once for all of them, and reaches the file a restart reads
    // whether the loop runs on, the screen tears down or the screen goes away.
    void editsAreWrittenOnceAfterTheirTurn_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("next turn of the loop") << "loop";
        QTest::newRow("tear-down") << "tearDown";
        QTest::newRow("screen gone") << "destroyed";
    }
    void editsAreWrittenOnceAfterTheirTurn()
    {
        QFETCH(QString, then);
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        int writes = 0;
        QObject::connect(&PrefsStore::instance(), &PrefsStore::changed, &f.s(),
                         [&](const QString& key) { writes += key == QLatin1String("pos_master_carts"); });
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 1)}));
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        f.s().masterCarts.set(T2, Json::array({OrderFixture::line(2, 3)}));
        m.sync()._saveCartAndSync(QStringList{T2});
        QVERIFY(m.sync().savePending());
        QCOMPARE(writes, 0);
        if (then == QLatin1String("loop"))
            QCoreApplication::processEvents();
        else if (then == QLatin1String("tearDown"))
            m.tearDown();
        else
            f.model.reset();
        QCOMPARE(writes, 1);
        QVERIFY(f.dir.reopenStore());  // as a restart after a kill reads it
        const QString stored = PrefsStore::instance().getString(QStringLiteral("pos_master_carts")).value_or(QString());
        QVERIFY(stored.contains(QStringLiteral("T-1")) && stored.contains(QStringLiteral("T-2")));
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("pos_unpushed_tickets")).has_value() ||
                PrefsStore::instance().value(QStringLiteral("pos_unpushed_tickets")).is_object());
    }

    void clearedStoreTakesNoLateWrite()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 1)}));
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        PrefsStore::instance().clear();  // sign-out
        QCoreApplication::processEvents();
        QVERIFY(!m.sync().savePending());
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("pos_master_carts")));
    }

    // Each poll's live tables are handed on (the home's new-order alert reads
    // them instead of asking again): one request per poll.
    void pollHandsOnTheLiveTables()
    {
        OrderFixture f;
        f.server.on(
            "GET", "/api/res/live-tables",
            ScriptedServer::Reply{
                200, json::dump(Json{{"status", true}, {"data", {{"special", Json::array({Json{{"id", 7}}})}}}})});
        auto& m = f.make();
        QList<Json> handed;
        m.sync().setLiveTablesHook([&](const Json* special) { handed << (special ? *special : Json("none")); });
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed[1], Json::array({Json{{"id", 7}}}));
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), 2);
    }

    // A reply the same as the last one is not read again, yet is handed on
    // and merged as before; a failed poll forgets it, and a bad body is no reply.
    void pollReadsEachReplyAsItIs_data()
    {
        QTest::addColumn<QStringList>("replies");  // "500", "bad", or a special order's id
        QTest::addColumn<QStringList>("handed");   // what each poll handed on ("-": nothing)
        QTest::newRow("same twice") << QStringList{"7", "7", "7"} << QStringList{"7", "7", "7"};
        QTest::newRow("changed") << QStringList{"7", "8", "7"} << QStringList{"7", "8", "7"};
        QTest::newRow("failure between") << QStringList{"7", "500", "7"} << QStringList{"7", "-", "7"};
        QTest::newRow("bad body twice") << QStringList{"bad", "bad", "7"} << QStringList{"-", "-", "7"};
    }
    void pollReadsEachReplyAsItIs()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, handed);
        OrderFixture f;
        auto& m = f.make();
        QStringList got;
        m.sync().setLiveTablesHook([&](const Json* special) {
            got << (special && special->is_array() && !special->empty()
                        ? QString::number(json::toInt((*special)[0]["id"]).value_or(-1))
                        : QStringLiteral("?"));
        });
        for (const QString& r : replies) {
            ScriptedServer::Reply reply;
            if (r == QLatin1String("500"))
                reply = ScriptedServer::Reply{500, "{}"};
            else if (r == QLatin1String("bad"))
                reply = ScriptedServer::Reply{200, "{\"status\":true,\"data\":"};
            else
                reply = ScriptedServer::Reply{
                    200,
                    json::dump(
                        Json{{"status", true}, {"data", {{"special", Json::array({Json{{"id", r.toInt()}}})}}}})};
            f.server.on("GET", "/api/res/live-tables", reply);
            const qsizetype before = got.size();
            QCoro::waitFor(m.sync()._pollLiveCarts());
            if (got.size() == before)
                got << QStringLiteral("-");
        }
        QCOMPARE(got, handed);
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), replies.size());
    }

    // The server's same tickets again are merged again once something here
    // changed since the last merge: a peer's billed mark that went, or lines
    // changed here, let the ticket take the server's lines from the same reply.
    void sameTicketsAgainMergeAfterAChangeHere_data()
    {
        QTest::addColumn<bool>("billedFirst");  // T-1 billed by a peer (emptied here) before the first poll
        QTest::addColumn<QString>("between");   // what happens here between the two polls
        QTest::addColumn<int>("qty");           // T-1's quantity after the second poll (0: no lines)
        QTest::newRow("nothing here") << false << "nothing" << 2;
        QTest::newRow("still billed by a peer") << true << "nothing" << 0;
        QTest::newRow("peer's mark gone") << true << "unmarked" << 2;
        QTest::newRow("lines changed here") << false << "edited" << 2;
    }
    void sameTicketsAgainMergeAfterAChangeHere()
    {
        QFETCH(bool, billedFirst);
        QFETCH(QString, between);
        QFETCH(int, qty);
        OrderFixture f;
        const Json server = Json::array({OrderFixture::line(1, 2)});
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData(Json{{"live_carts", {{"T-1", server}}}})});
        auto& m = f.make();
        f.s().shopData.setTablesForTest(tablesJson());
        const auto qtyOfT1 = [&f] {
            const Json lines = f.s().masterCarts.linesOf(TicketSyncT1);
            return lines.empty() ? 0 : json::toInt(lines[0]["qty"]).value_or(-1);
        };
        if (billedFirst) {
            f.s().masterCarts.set(TicketSyncT1, Json::array());
            f.s().masterCarts.peerLink().markPeerBilled(TicketSyncT1, cart::signature(server));
        }
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCOMPARE(qtyOfT1(), billedFirst ? 0 : 2);
        if (between == QLatin1String("unmarked"))
            f.s().masterCarts.peerLink().clearPeerBilled(TicketSyncT1);
        else if (between == QLatin1String("edited"))
            f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 5)}));
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCOMPARE(qtyOfT1(), qty);
        QCOMPARE(f.server.count("GET", "/api/res/pos-data"), 2);
    }

    void refusedPushIsRetriedByThePoll()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{500, "{}"});
        auto& m = f.make();
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 2)}));
        f.s().masterCarts.removedTickets.insert(TicketSyncT1);
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        QVERIFY(
            ui::waitUntil([&] { return f.pushes() == 1 && f.s().masterCarts.dirtyTickets.contains(TicketSyncT1); }));
        QVERIFY(f.s().masterCarts.removedTickets.contains(TicketSyncT1));  // the removal comes back too
        QVERIFY(ui::waitUntil([&] { return !f.model->sync().isSyncingCart(); }, 3000));
        f.okPush();
        // The poll re-arms the push and merges nothing meanwhile.
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData({{"live_carts", {{"T-1", Json::array()}}}})});
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 2; }));
        const Json body = f.pushBody(1);
        QCOMPARE(body["carts"]["T-1"][0]["qty"], Json(2));
        // A removal never goes beside the ticket's lines.
        QVERIFY(json::member(body, "removals").empty());
        QCOMPARE(f.s().masterCarts.linesOf(TicketSyncT1).size(), size_t(1));
        QVERIFY(ui::waitUntil(
            [&] { return f.s().masterCarts.dirtyTickets.isEmpty() && f.s().masterCarts.pushing.isEmpty(); }));
    }

    void onlyOnePushPerTicketInFlight()
    {
        OrderFixture f;
        std::atomic<int> inFlight{0}, most{0};
        f.server.on("POST", "/api/res/sync-live-cart", [&](const ScriptedServer::Request&) {
            const int now = ++inFlight;
            most = std::max(most.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            --inFlight;
            return ScriptedServer::Reply{200, "{\"status\":true}"};
        });
        auto& m = f.make();
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 1)}));
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        // A newer edit while the older one is on its way waits for it.
        f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(1, 5)}));
        m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 2; }, 5000));
        QVERIFY(ui::waitUntil([&] { return inFlight == 0 && f.s().masterCarts.pushing.isEmpty(); }, 3000));
        QCOMPARE(most.load(), 1);
        QCOMPARE(f.pushBody(1)["carts"]["T-1"][0]["qty"], Json(5));
    }

    void dirtyTicketSurvivesRestartAndWinsTheFirstLoad()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{503, "{}"});
        {
            auto& m = f.make();
            f.s().masterCarts.set(TicketSyncT1, Json::array({OrderFixture::line(9, 4)}));
            m.sync()._saveCartAndSync(QStringList{TicketSyncT1});
            QVERIFY(ui::waitUntil(
                [&] { return f.pushes() == 1 && f.s().masterCarts.dirtyTickets.contains(TicketSyncT1); }));
            m.tearDown();  // the final push fails as well
            QVERIFY(ui::waitUntil([&] { return f.pushes() == 2 && f.s().masterCarts.pushing.isEmpty(); }));
            f.model.reset();
        }
        QVERIFY(f.dir.reopenStore());
        f.okPush();
        // The server still holds the older lines of T-1.
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{
                        200,
                        OrderFixture::posData({{"products", Json::array({{{"id", 9}, {"name", "Tea"}}})},
                                               {"tables", tablesJson()},
                                               {"live_carts", {{"T-1", Json::array({OrderFixture::line(9, 1)})}}}})});
        auto& m = f.make();
        QVERIFY(f.s().masterCarts.dirtyTickets.contains(TicketSyncT1));
        m.sync()._loadLocalCarts();
        QCoro::waitFor(m.data().loadData());
        QCOMPARE(f.s().masterCarts.linesOf(TicketSyncT1)[0]["qty"], Json(4));
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 3; }));
        // The edit goes on top of the server's copy: its line, which this till never saw, stays.
        const Json pushed = f.pushBody(2)["carts"]["T-1"];
        QCOMPARE(pushed.size(), size_t(2));
        QCOMPARE(pushed[0]["qty"], Json(1));
        QCOMPARE(pushed[1]["qty"], Json(4));
    }

    void pollMerge_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("expected");  // the store after the merge
        QTest::addColumn<bool>("changed");
        // Local: T-1 with a line, "Pickup #1" seen on the server, "Delivery #2" never seen.
        QTest::newRow("omitted: table emptied, seen pickup removed, unseen delivery kept")
            << "{}"
            << "{\"T-1\":[],\"Delivery #2\":[{\"id\":3,\"qty\":1}]}" << true;
        QTest::newRow("same lines: nothing changes")
            << "{\"T-1\":[{\"id\":1,\"qty\":1}],\"Pickup #1\":[{\"id\":2,\"qty\":1}]}"
            << "{\"T-1\":[{\"id\":1,\"qty\":1}],\"Pickup #1\":[{\"id\":2,\"qty\":1}],\"Delivery "
               "#2\":[{\"id\":3,\"qty\":1}]}"
            << false;
        QTest::newRow("server lines taken, non-array ignored")
            << "{\"T-1\":[{\"id\":1,\"qty\":3}],\"Pickup #1\":\"x\",\"Delivery #2\":[{\"id\":3,\"qty\":1}]}"
            << "{\"T-1\":[{\"id\":1,\"qty\":3}],\"Pickup #1\":[{\"id\":2,\"qty\":1}],\"Delivery "
               "#2\":[{\"id\":3,\"qty\":1}]}"
            << true;
    }
    void pollMerge()
    {
        QFETCH(QString, live);
        QFETCH(QString, expected);
        QFETCH(bool, changed);
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setTablesForTest(tablesJson());
        // The first load listed Pickup #1 on the server.
        QVERIFY(m.sync().mergeFirstLoad(J(R"({"Pickup #1":[]})")));
        f.s().masterCarts.assign(J("{\"T-1\":[{\"id\":1,\"qty\":1}],\"Pickup #1\":[{\"id\":2,\"qty\":1}],\"Delivery "
                                   "#2\":[{\"id\":3,\"qty\":1}]}"));
        bool didChange = false;
        QVERIFY(m.sync().mergePoll(*json::parse(live), didChange));
        QCOMPARE(didChange, changed);
        QCOMPARE(json::dump(withoutLineIds(f.s().masterCarts.tickets())), json::dump(*json::parse(expected)));
    }

    void pollKeepsWhatThePeerBilled()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().masterCarts.set(TicketSyncT1, Json::array());
        f.s().masterCarts.peerLink().markPeerBilled(TicketSyncT1, QStringLiteral("1|2"));
        bool changed = false;
        // The server still shows the order billed elsewhere: the emptied ticket stays empty.
        QVERIFY(m.sync().mergePoll(J("{\"T-1\":[{\"id\":1,\"qty\":2}]}"), changed));
        QVERIFY(!changed);
        QVERIFY(f.s().masterCarts.linesOf(TicketSyncT1).empty());
        // Other lines: the mark goes and the lines are taken.
        QVERIFY(m.sync().mergePoll(J("{\"T-1\":[{\"id\":4,\"qty\":1}]}"), changed));
        QVERIFY(changed);
        QVERIFY(!f.s().masterCarts.peerLink().peerBilledSigs().contains(TicketSyncT1));
        // A malformed line is skipped (logged); the rest of the ticket is taken.
        QVERIFY(m.sync().mergePoll(J("{\"T-2\":[5,{\"id\":6,\"qty\":-1},{\"id\":7,\"qty\":1}]}"), changed));
        QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(QStringLiteral("T-2"))), J("[{\"id\":7,\"qty\":1}]"));
    }

    // The server's copy is priced from the menu this till loaded, on the
    // first load and on each poll; a price a cashier set stays.
    void serverLinesArePricedFromTheMenu()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setProductsForTest(J(R"([{"id":101,"name":"Paneer Tikka","selling_price":273}])"));
        QVERIFY(m.sync().mergeFirstLoad(J(R"({"Delivery #7":[{"id":101,"price":1.0,"qty":2}]})")));
        QCOMPARE(ResCartLine::sumOf(f.s().masterCarts.linesOf(QStringLiteral("Delivery #7"))), 546.0);
        bool changed = false;
        QVERIFY(m.sync().mergePoll(
            J(R"({"Delivery #7":[{"id":101,"price":1.0,"qty":3}],"T-4":[{"id":101,"price":50,"price_set":true}]})"),
            changed));
        QVERIFY(changed);
        QCOMPARE(ResCartLine::sumOf(f.s().masterCarts.linesOf(QStringLiteral("Delivery #7"))), 819.0);
        QCOMPARE(ResCartLine::sumOf(f.s().masterCarts.linesOf(QStringLiteral("T-4"))), 50.0);
        // The same reply again changes nothing.
        QVERIFY(m.sync().mergePoll(
            J(R"({"Delivery #7":[{"id":101,"price":1.0,"qty":3}],"T-4":[{"id":101,"price":50,"price_set":true}]})"),
            changed));
        QVERIFY(!changed);
    }

    // A ticket the server shows without the lines this till had (billed or
    // cleared elsewhere): its next order starts as walk-in, here too.
    void partyLeavesWithItsLines_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<bool>("kept");
        QTest::newRow("emptied by a bill elsewhere") << R"({"T-1":[]})" << false;
        QTest::newRow("no longer listed") << "{}" << false;
        QTest::newRow("still ordering") << R"({"T-1":[{"id":1,"qty":2}]})" << true;
    }
    void partyLeavesWithItsLines()
    {
        QFETCH(QString, live);
        QFETCH(bool, kept);
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setTablesForTest(tablesJson());
        f.s().masterCarts.assign(J(R"({"T-1":[{"id":1,"qty":1}]})"));
        const Json arjun = J(R"({"id":7,"name":"Arjun Rao","mobile":"98"})");
        f.s().tableCustomers = Json{{"T-1", arjun}};
        TicketSync::keepTableCustomers(f.s().tableCustomers);
        f.s().selectedTable.select(TicketSyncT1);
        f.s().selectedCustomer = arjun;
        bool changed = false;
        QVERIFY(m.sync().mergePoll(*json::parse(live), changed));
        QCOMPARE(f.s().tableCustomers.contains("T-1"), kept);
        QCOMPARE(f.s().selectedCustomer.is_object(), kept);
        QCOMPARE(TicketSync::storedTableCustomers().contains("T-1"), kept);
    }

    // Billed on the board of this till while the order screen was away: back
    // on it, the table shows no customer and its next bill is walk-in.
    void boardBillLeavesTheScreenWalkIn()
    {
        OrderFixture f;
        auto& m = f.make();
        const Json arjun = J(R"({"id":7,"name":"Arjun Rao"})");
        f.s().tableCustomers = Json{{"T-1", arjun}, {"T-2", arjun}};
        TicketSync::keepTableCustomers(f.s().tableCustomers);
        f.s().selectedTable.select(TicketSyncT1);
        f.s().selectedCustomer = arjun;
        QVERIFY(TicketSync::forgetStoredCustomer(TicketSyncT1));  // the board's bill
        m.sync()._loadTableCustomers();
        QVERIFY(f.s().selectedCustomer.is_null());
        QVERIFY(!f.s().tableCustomers.contains("T-1"));
        QCOMPARE(f.s().tableCustomers["T-2"], arjun);
    }

    // The customer the server's copy of a ticket carries is the ticket's
    // customer here (one fact on every till and screen), unless this till has
    // an unpushed edit of the ticket.
    void serverCustomerIsAdopted_data()
    {
        QTest::addColumn<QString>("served");  // the server's record of T-1
        QTest::addColumn<bool>("unpushed");
        QTest::addColumn<QString>("expected");  // T-1's customer here afterwards ("" for none)
        QTest::newRow("named on another till")
            << R"({"name":"T-1","cart":[{"id":1,"qty":1}],"customer":{"id":null,"name":"Walk-in online","mobile":""}})"
            << false << "Walk-in online";
        QTest::newRow("the shop's record by its id")
            << R"({"name":"T-1","cart":[{"id":1,"qty":1}],"customer":{"id":7,"name":"A.","mobile":""}})" << false
            << "Arjun Rao";
        QTest::newRow("edited here, not yet pushed")
            << R"({"name":"T-1","cart":[{"id":1,"qty":1}],"customer":{"id":null,"name":"Other","mobile":""}})" << true
            << "Meera";
        QTest::newRow("listed without a customer") << R"({"name":"T-1","cart":[{"id":1,"qty":1}]})" << false << "Meera";
        QTest::newRow("an empty ticket")
            << R"({"name":"T-1","cart":[],"customer":{"id":null,"name":"Other","mobile":""}})" << false << "Meera";
    }
    void serverCustomerIsAdopted()
    {
        QFETCH(QString, served);
        QFETCH(bool, unpushed);
        QFETCH(QString, expected);
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setCustomersForTest(J(R"([{"id":7,"name":"Arjun Rao","mobile":"98"}])"));
        f.s().masterCarts.assign(J(R"({"T-1":[{"id":1,"qty":1}]})"));
        const Json meera = J(R"({"id":null,"name":"Meera","mobile":""})");
        f.s().tableCustomers = Json{{"T-1", meera}};
        f.s().selectedTable.select(TicketSyncT1);
        f.s().selectedCustomer = meera;
        if (unpushed)
            f.s().masterCarts.dirtyTickets.insert(TicketSyncT1);
        const Json live{{"dine_in", Json::array({J(served.toStdString())})}, {"special", Json::array()}};
        QCOMPARE(m.sync().adoptServerCustomers(live), expected != QLatin1String("Meera"));
        QCOMPARE(json::textOf(f.s().tableCustomers["T-1"]["name"]), expected);
        QCOMPARE(json::textOf(f.s().selectedCustomer["name"]), expected);
        QCOMPARE(json::textOf(TicketSync::storedTableCustomers()["T-1"]["name"]),
                 expected == QLatin1String("Meera") ? QString() : expected);
    }

    // A customer taken off a ticket with lines goes to the server as null, so
    // its copy (which the poll adopts) loses it too.
    void customerTakenOffIsPushedAsNone()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().masterCarts.assign(J(R"({"T-1":[{"id":1,"qty":1}],"T-2":[]})"));
        const Json arjun = J(R"({"id":7,"name":"Arjun Rao","mobile":"98"})");
        f.s().tableCustomers = Json{{"T-1", arjun}, {"T-2", arjun}};
        m.sync()._setTableCustomer(TicketSyncT1, Json());
        m.sync()._setTableCustomer(T2, Json());
        const Json payload = TicketSync::customersPayload(f.s().tableCustomers);
        QVERIFY(payload.contains("T-1"));
        QVERIFY(payload["T-1"].is_null());
        QVERIFY(!payload.contains("T-2"));  // an empty ticket just forgets it
        m.sync().stopDebounce();
    }

    // Billed on the board of this terminal (one ticket store): the order
    // screen shows it at once, the table's next party is walk-in, and a tap on
    // the lines it still showed says where they went.
    void boardBillShowsAtOnce()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().masterCarts.assign(J(R"({"T-1":[{"id":1,"qty":2}]})"));
        const Json arjun = J(R"({"id":7,"name":"Arjun Rao","mobile":"98"})");
        f.s().tableCustomers = Json{{"T-1", arjun}};
        f.s().selectedTable.select(TicketSyncT1);
        f.s().selectedCustomer = arjun;
        const int version = f.s().cartVersion();
        // The board's bill: the lines leave the shared store, the ticket is marked billed.
        const QString sig = cart::signature(f.s().masterCarts.linesOf(TicketSyncT1));
        f.s().masterCarts.set(TicketSyncT1, Json::array());
        f.s().masterCarts.peerLink().markPeerBilled(TicketSyncT1, sig);
        QVERIFY(ui::waitUntil([&] { return f.s().cartVersion() != version; }));
        QVERIFY(f.s().selectedCustomer.is_null());
        QVERIFY(!f.s().tableCustomers["T-1"].is_object());
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toString(), QStringLiteral("This order was already billed on another device."));
    }

    void heldCartsAreCompleted()
    {
        const Json customers = J("[{\"id\":7,\"name\":\"Asha\"}]");
        Json holds = Json::array();
        holds.push_back({{"table_name", "T-1"}, {"cart", "[{\"id\":1}]"}, {"customer_id", "7"}});
        holds.push_back({{"table", "T-2"}, {"cart", "not json"}, {"customer_id", 99}});
        const auto held = TicketSync::normaliseHeldCarts(holds, customers);
        QVERIFY(held);
        QCOMPARE((*held)[0]["table"], Json("T-1"));
        QCOMPARE((*held)[0]["cart"][0]["id"], Json(1));
        QCOMPARE((*held)[0]["customer"]["name"], Json("Asha"));
        QCOMPARE((*held)[1]["cart"], Json::array());
        QVERIFY(!(*held)[1].contains("customer"));
        QVERIFY(!TicketSync::normaliseHeldCarts(J("[1]"), customers));
    }

    void customerOfATicketIsPushed()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        m.sync()._setTableCustomer(TicketSyncT1,
                                   J("{\"id\":7,\"name\":\"Asha\",\"mobile\":\"98\",\"ledger_balance\":10}"));
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        QCOMPARE(json::dump(f.pushBody(0)["customers"]),
                 std::string("{\"T-1\":{\"id\":7,\"name\":\"Asha\",\"mobile\":\"98\"}}"));
        QVERIFY(
            PrefsStore::instance().getString(QStringLiteral("pos_table_customers"))->contains(QStringLiteral("Asha")));
    }
};

POS_TEST_CLASS(TicketSyncTest)
#include "test_ticket_sync.moc"
