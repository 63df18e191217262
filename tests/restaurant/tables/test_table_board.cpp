#include "board_fixture.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/tables/model/table_checkout.h"
#include "support/test_runner.h"

using namespace boardtest;

class TableBoardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cacheFallbackOnServerError();

    void offlineStartWithoutCaches();
    void offlineBoardKeepsTheLoadedRates();

    void newOrderTone();

    void queuedOfflineSaleShowsEmpty();

    void peerBilledClearedWhenServerAgrees_data();
    void peerBilledClearedWhenServerAgrees();

    void failedKotPushIsFlushedFirst();

    void pollNeverOverwritesAnUnpushedTicket_data();
    void pollNeverOverwritesAnUnpushedTicket();

    void olderReplyIsDropped();

    void sameReplyIsLaidOverAChangedInput_data();
    void sameReplyIsLaidOverAChangedInput();

    void malformedRecordsNeverStopTheBoard();
    void nonFiniteLinesAreSkipped_data();
    void nonFiniteLinesAreSkipped();

    void storedTextsMatchWhatIsShown_data();
    void storedTextsMatchWhatIsShown();

    void printersWithoutAList_data();
    void printersWithoutAList();

    void heldCustomerForTheSameOrderOnly();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
// A server 500: the full load shows the cached view, with the stored tickets laid over it.
void TableBoardTest::cacheFallbackOnServerError()
{
    BoardFixture f;
    auto& prefs = PrefsStore::instance();
    prefs.setString(key(ResTableManagementScreenState::kDineInCacheKey),
                    QString::fromStdString(json::dump(Json::array(
                        {table("T1", Json::array(), "available"), table("T2", Json::array({line(1, 1)}))}))));
    prefs.setString(key(ResTableManagementScreenState::kSpecialCacheKey), QStringLiteral("[]"));
    prefs.setString(key(MasterCarts::kKey),
                    QString::fromStdString(json::dump(Json{{"T1", Json::array({line(3, 2)})},
                                                           {"T2", Json::array()},
                                                           {"Swiggy #5", Json::array({line(4, 1), line(5, 1)})},
                                                           {"Hold 3", Json::array({line(6, 1)})}})));
    f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{500, "<html>down</html>", "text/html"});
    auto& b = f.make();
    f.load();
    QVERIFY(!b._isOnline);
    QVERIFY(!b._isLoading);
    QCOMPARE(f.shown(), (QStringList{"T1=3|2", "T2=free", "Swiggy #5=4|1,5|1"}));
    QCOMPARE(json::textOf(b._dineInTables[0]["status"]), QStringLiteral("occupied"));
    QCOMPARE(LiveTable::totalOf(b._dineInTables[0]), 200.0);
    QCOMPARE(json::textOf(b._dineInTables[1]["status"]), QStringLiteral("available"));
    QCOMPARE(json::textOf(b._specialOrders[0]["floor_name"]), QStringLiteral("Swiggy"));

    // A failed poll keeps what is shown; the next good reply is shown and cached.
    f.poll();
    QCOMPARE(f.shown().size(), 3);
    f.live(Json::array({table("T1", Json::array({line(3, 2)}))}));
    f.load();
    QVERIFY(b._isOnline);
    QCOMPARE(f.shown(), QStringList{"T1=3|2"});
    const auto cached = json::parse(*prefs.getString(key(ResTableManagementScreenState::kDineInCacheKey)));
    QCOMPARE(json::dump(*cached), json::dump(b._dineInTables));
}

// No cache at all: the board shows nothing, stops loading, and the poll never sounds before a full load.
void TableBoardTest::offlineStartWithoutCaches()
{
    BoardFixture f;
    f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{500, "{}"});
    auto& b = f.make();
    f.load();
    QVERIFY(!b._isLoading);
    QVERIFY(!b._isOnline);
    QVERIFY(f.shown().isEmpty());
    f.live(Json::array(), Json::array({order(9, "App #9", "App Order")}));
    f.poll();
    f.poll();
    QCOMPARE(f.sound->total(), 0);
    QVERIFY(b._seenSpecialIds.isEmpty());
}

// A board rebuilt with the server stopped (another tab, a restart) shows and
// bills with the rates the last reply brought: T2's 720 is ₹756 with GST.
void TableBoardTest::offlineBoardKeepsTheLoadedRates()
{
    BoardFixture f;
    Json t2 = table("T2", Json::array({line(1, 2)}));
    t2["total"] = 720.0;
    f.server.on("GET", "/api/res/live-tables",
                ScriptedServer::Reply{200,
                                      json::dump(Json{{"status", true},
                                                      {"data",
                                                       {{"dine_in", Json::array({t2})},
                                                        {"special", Json::array()},
                                                        {"tax", {{"cgst", 2.5}, {"sgst", 2.5}}}}}})});
    f.make();
    f.load();
    QVERIFY(f.board->_isOnline);
    f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{500, "{}"});
    auto& b = f.make();
    f.load();
    QVERIFY(!b._isOnline);
    QCOMPARE(b._taxRates, (Json{{"cgst", 2.5}, {"sgst", 2.5}}));
    QCOMPARE(TableCard::cardFacts(b._dineInTables[0], false, b._taxRates, Json()).amountText, QStringLiteral("₹756"));
    QCOMPARE(TableCheckout::figuresOf(b._dineInTables[0], b._taxRates, 0).total, 756.0);
}

// The first reply's orders are only recorded; a new app order two polls later sounds once, another within 3 s not.
void TableBoardTest::newOrderTone()
{
    BoardFixture f;
    f.live(Json::array(), Json::array({order(1, "Delivery #1", "Delivery")}));
    f.make();
    f.load();
    f.poll();
    QTest::qWait(100);
    QCOMPARE(f.sound->total(), 0);
    f.live(Json::array(), Json::array({order(1, "Delivery #1", "Delivery"), order(2, "App #2", "App Order")}));
    f.poll();
    QTRY_COMPARE(f.sound->total(), 1);
    f.poll();  // already seen
    Clock::advance(2000);
    f.live(Json::array(),
           Json::array({order(2, "App #2", "App Order"), order(3, "Zomato #3", "Zomato"), order(4, "T-9", "Dine In")}));
    f.poll();  // new, but within 3 s of the last tone
    QTest::qWait(100);
    QCOMPARE(f.sound->total(), 1);
    Clock::advance(1500);
    f.live(Json::array(), Json::array({order(5, "Pickup #5", "Pickup")}));
    f.poll();
    QTRY_COMPARE(f.sound->total(), 2);
    QVERIFY(!f.board->_seenSpecialIds.contains(QStringLiteral("4")));  // not a new-order kind
}

// A table whose sale waits in offline_sales shows free; a special order in that state is not shown.
void TableBoardTest::queuedOfflineSaleShowsEmpty()
{
    BoardFixture f;
    PrefsStore::instance().setString(QStringLiteral("offline_sales"), queuedSalesText({"T5", "Delivery #3"}));
    f.live(Json::array({table("T5", Json::array({line(3, 2)})), table("T6", Json::array({line(1, 1)}))}),
           Json::array({order(3, "Delivery #3", "Delivery")}));
    f.make();
    f.load();
    QCOMPARE(f.shown(), (QStringList{"T5=free", "T6=1|1"}));
    QCOMPARE(json::textOf(f.board->_dineInTables[0]["status"]), QStringLiteral("available"));
}

// Billed on another terminal: hidden while the server still sends that order; the mark goes when the server agrees.
void TableBoardTest::peerBilledClearedWhenServerAgrees_data()
{
    QTest::addColumn<QString>("later");  // T5's cart in the later reply
    QTest::addColumn<QString>("shown");
    QTest::newRow("server emptied the table") << "[]"
                                              << "T5=free";
    QTest::newRow("a new order on the table") << R"([{"id":9,"qty":1}])"
                                              << "T5=9|1";
    QTest::newRow("quantities in another order count the same") << R"([{"id":7,"qty":1},{"id":3,"qty":2}])"
                                                                << "T5=free";
}

void TableBoardTest::peerBilledClearedWhenServerAgrees()
{
    QFETCH(QString, later);
    QFETCH(QString, shown);
    BoardFixture f;
    PrefsStore::instance().setString(key(PeerBroadcast::kBilledKey), QStringLiteral(R"({"T5":"3|2,7|1"})"));
    f.live(Json::array({table("T5", J(R"([{"id":3,"qty":2},{"id":7,"qty":1}])"))}));
    f.make();
    f.load();
    QCOMPARE(f.shown(), QStringList{"T5=free"});
    f.live(Json::array({table("T5", J(later.toStdString()))}));
    f.poll();
    QCOMPARE(f.shown(), QStringList{shown});
    const bool agreed = later == QLatin1String("[]") || later.contains(QLatin1String("\"id\":9"));
    QCOMPARE(*PrefsStore::instance().getString(key(PeerBroadcast::kBilledKey)),
             agreed ? QStringLiteral("{}") : QStringLiteral(R"({"T5":"3|2,7|1"})"));
}

// A kitchen ticket's push failed for T2: the board keeps its own copy and pushes its marks before the next GET.
void TableBoardTest::failedKotPushIsFlushedFirst()
{
    BoardFixture f;
    f.live(Json::array({table("T2", Json::array({line(1, 2)}))}));
    auto& b = f.make();
    f.load();
    // The ticket marked its lines sent; its status push failed.
    b._dineInTables[0]["cart"] = Json::array({line(1, 2, 2)});
    b._dineInTables[0]["status"] = "Received";
    b._pendingKotSync.insert(QStringLiteral("T2"));
    f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{500, "{}"});
    f.server.clearRequests();
    f.poll();
    // The marks go onto the server's current record, read first.
    const QStringList flushThenLoad{"GET /api/res/live-tables", "POST /api/res/sync-live-cart",
                                    "GET /api/res/live-tables"};
    QCOMPARE(f.calls(), flushThenLoad);
    QCOMPARE(json::textOf(b._dineInTables[0]["status"]), QStringLiteral("Received"));
    QVERIFY(b._pendingKotSync.contains(QStringLiteral("T2")));

    f.okPush();
    f.server.clearRequests();
    f.poll();
    QCOMPARE(f.calls(), flushThenLoad);
    const Json body = *json::parse(f.server.requests()[1].body);
    QCOMPARE(json::dump(body), json::dump(Json{{"carts", {{"T2", Json::array({line(1, 2, 2)})}}}}));
    QVERIFY(b._pendingKotSync.isEmpty());
    // The server's copy is followed again.
    QCOMPARE(json::textOf(b._dineInTables[0]["status"]), QStringLiteral("occupied"));
}

// The poll writes the shown carts into the shared ticket store, but never over a ticket changed here and not pushed.
void TableBoardTest::pollNeverOverwritesAnUnpushedTicket_data()
{
    QTest::addColumn<int>("pushStatus");
    QTest::addColumn<QString>("storedT1");
    QTest::newRow("push taken: the server's copy follows") << 200 << "9|1";
    QTest::newRow("push failed: the local edit stays") << 500 << "1|1,2|1";
}

void TableBoardTest::pollNeverOverwritesAnUnpushedTicket()
{
    QFETCH(int, pushStatus);
    QFETCH(QString, storedT1);
    BoardFixture f;
    auto* store = f.session.tickets();
    store->set(QStringLiteral("T1"), Json::array({line(1, 1), line(2, 1)}));
    store->set(QStringLiteral("Hold 3"), Json::array({line(6, 1)}));
    store->dirtyTickets.insert(QStringLiteral("T1"));
    f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{pushStatus, R"({"status":true})"});
    f.live(Json::array({table("T1", Json::array({line(9, 1)})), table("T2", J(R"({"items":[{"id":4}]})"))}));
    f.make();
    f.server.clearRequests();
    f.poll();
    // The push reads the server's copy first; line 9, which this till never saw, stays.
    QCOMPARE(f.calls(),
             (QStringList{"GET /api/res/pos-data", "POST /api/res/sync-live-cart", "GET /api/res/live-tables"}));
    const Json pushed = withoutLineIds(*json::parse(f.server.requests()[1].body));
    QCOMPARE(json::dump(pushed["carts"]),
             json::dump(Json{{"T1", Json::array({line(9, 1), line(1, 1), line(2, 1)})}}));
    QCOMPARE(cart::signature(store->linesOf(QStringLiteral("T1"))), storedT1);
    QCOMPARE(store->dirtyTickets.contains(QStringLiteral("T1")), pushStatus != 200);
    const Json saved = *json::parse(*PrefsStore::instance().getString(key(MasterCarts::kKey)));
    QCOMPARE(cart::signature(saved["T1"]), storedT1);
    QCOMPARE(cart::signature(saved["T2"]), QStringLiteral("4|1"));
    QCOMPARE(cart::signature(saved["Hold 3"]), QStringLiteral("6|1"));  // not on the board: kept
}

// A full load and a poll overlap: the reply of the earlier request arrives last and is dropped.
void TableBoardTest::olderReplyIsDropped()
{
    BoardFixture f;
    std::atomic<int> n{0};
    f.server.on("GET", "/api/res/live-tables", [&n](const ScriptedServer::Request&) {
        const bool first = n++ == 0;
        ScriptedServer::Reply r{200, reply(Json::array({table("T1", Json::array({line(first ? 1 : 2, 1)}))}))};
        r.delayMs = first ? 700 : 0;
        return r;
    });
    auto& b = f.make();
    auto slow = b.loadTables();
    QTest::qWait(100);
    f.poll();
    QCOMPARE(f.shown(), QStringList{"T1=2|1"});
    QCoro::waitFor(std::move(slow));
    QCOMPARE(f.shown(), QStringList{"T1=2|1"});
    QVERIFY(!b._isLoading);
}

// A poll whose reply bytes equal the last applied ones is not decoded again,
// unless something the reconciliation reads changed meanwhile.
void TableBoardTest::sameReplyIsLaidOverAChangedInput_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("ticket");  // T1 in the ticket store
    const QStringList asServer{"T1=1|1", "T2=free"};
    QTest::newRow("nothing") << "nothing" << asServer << "1|1";
    QTest::newRow("ticket store changed in memory") << "ticket" << asServer << "1|1";
    QTest::newRow("sale queued offline") << "offline" << QStringList{"T1=free", "T2=free"} << "";
    QTest::newRow("billed on another terminal") << "billed" << QStringList{"T1=free", "T2=free"} << "";
    QTest::newRow("shown record changed") << "shown" << asServer << "1|1";
    QTest::newRow("unusable reply in between") << "unusable" << asServer << "1|1";
}

void TableBoardTest::sameReplyIsLaidOverAChangedInput()
{
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    QFETCH(QString, ticket);
    BoardFixture f;
    f.live(Json::array({table("T1", Json::array({line(1, 1)})), table("T2", Json::array(), "available")}));
    auto& b = f.make();
    f.load();
    f.poll();
    QCOMPARE(f.shown(), (QStringList{"T1=1|1", "T2=free"}));
    auto& prefs = PrefsStore::instance();
    if (change == QLatin1String("ticket")) {
        b.masterCarts.set(QStringLiteral("T1"), Json::array({line(9, 4)}));
    } else if (change == QLatin1String("offline")) {
        prefs.setString(QStringLiteral("offline_sales"), queuedSalesText({"T1"}));
    } else if (change == QLatin1String("billed")) {
        prefs.setString(key(PeerBroadcast::kBilledKey), QStringLiteral(R"({"T1":"1|1"})"));
    } else if (change == QLatin1String("shown")) {
        b._dineInTables[0] = LiveTable::freed(b._dineInTables[0]);
    } else if (change == QLatin1String("unusable")) {
        f.server.on("GET", "/api/res/live-tables",
                    ScriptedServer::Reply{200, R"({"status":true,"data":{"dine_in":{"T1":[]}}})"});
        f.poll();
        QVERIFY(!b._isOnline);
        f.live(Json::array({table("T1", Json::array({line(1, 1)})), table("T2", Json::array(), "available")}));
    }
    f.poll();
    QVERIFY(b._isOnline);
    QCOMPARE(f.shown(), shown);
    QCOMPARE(cart::signature(b.masterCarts.linesOf(QStringLiteral("T1"))), ticket);
    // Polled again with nothing changed: the board stays as it is.
    f.poll();
    QCOMPARE(f.shown(), shown);
}

// Malformed records and times never stop the board.
// A live-cart line with a number that is not finite is malformed: as text it
// is skipped (the table's other lines are shown and stored), as a literal the
// reply cannot be read at all; either way it is never shown, billed or stored.
void TableBoardTest::nonFiniteLinesAreSkipped_data()
{
    QTest::addColumn<QString>("badLine");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("readable");
    QTest::newRow("qty NaN") << R"({"id":9,"name":"Bad","price":100,"qty":"NaN"})"
                             << "list" << true;
    QTest::newRow("qty 1e999") << R"({"id":9,"name":"Bad","price":100,"qty":"1e999"})"
                               << "list" << true;
    QTest::newRow("price inf") << R"({"id":9,"name":"Bad","price":"inf","qty":1})"
                               << "list" << true;
    QTest::newRow("sent_qty Infinity") << R"({"id":9,"name":"Bad","price":100,"qty":1,"sent_qty":"Infinity"})"
                                       << "list" << true;
    QTest::newRow("qty NaN in a map cart") << R"({"id":9,"name":"Bad","price":100,"qty":"NaN"})"
                                           << "map" << true;
    QTest::newRow("qty NaN in a text cart") << R"({"id":9,"name":"Bad","price":100,"qty":"NaN"})"
                                            << "text" << true;
    QTest::newRow("qty literal 1e999") << R"({"id":9,"name":"Bad","price":100,"qty":1e999})"
                                       << "list" << false;
    QTest::newRow("price literal -1e999") << R"({"id":9,"name":"Bad","price":-1e999,"qty":1})"
                                          << "list" << false;
}

void TableBoardTest::nonFiniteLinesAreSkipped()
{
    QFETCH(QString, badLine);
    QFETCH(QString, form);
    QFETCH(bool, readable);
    BoardFixture f;
    const std::string good = json::dump(line(1, 2));
    std::string lines = "[" + good + "," + badLine.toStdString() + "]";
    std::string cart = lines;
    if (form == QLatin1String("map"))
        cart = R"({"items":)" + lines + R"(,"sub_total":200})";
    else if (form == QLatin1String("text"))
        cart = json::dump(Json(lines));
    const std::string body = R"({"status":true,"data":{"dine_in":[{"id":"T1","name":"T1","floor_name":"Main Floor",)"
                             R"("status":"occupied","cart":)" +
        cart + R"(}],"special":[],"tax":{}}})";
    f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{200, body});
    auto& b = f.make();
    f.load();
    f.poll();
    QCOMPARE(b._isOnline, readable);
    QCOMPARE(f.shown(), readable ? QStringList{"T1=1|2"} : QStringList());
    QCOMPARE(withoutLineIds(b.masterCarts.linesOf(QStringLiteral("T1"))), readable ? Json::array({line(1, 2)}) : Json::array());
    const QString cached =
        PrefsStore::instance().getString(key(ResTableManagementScreenState::kDineInCacheKey)).value_or(QString());
    QVERIFY(!cached.contains(QLatin1String("Bad")));
}

void TableBoardTest::malformedRecordsNeverStopTheBoard()
{
    BoardFixture f;
    Json dine = J(R"([
        {"id":1,"name":"T1","cart":"[]","status":"occupied","created_at":"25:00","kot_sent_at":"7 PM"},
        {"id":2,"name":"T2","cart":42,"total":"abc"},
        {"id":3,"name":"T3","cart":null,"created_at":"7:05  PM"},
        "not a table", 7, null,
        {"id":4,"name":"T4","kot_sent_at":"25:10 PM"}])");
    dine.back()["cart"] = json::dump(J(R"({"items":[{"id":5,"qty":"2","sent_qty":1}],"sub_total":250})"));
    f.live(dine, J(R"([{"id":481,"cart":{"items":"x"},"floor_name":12}])"));
    auto& b = f.make();
    f.load();
    QVERIFY(b._isOnline);
    QCOMPARE(f.shown(), (QStringList{"T1=free", "T2=free", "T3=free", "T4=5|2", "=free"}));
    QCOMPARE(b.kotLabel(b._dineInTables[3], false), QStringLiteral("KOT SENT • 1:10 PM"));
    QVERIFY(b.bookedTimeOf(b._dineInTables[0], false));
    // A reply whose list is not a list: the poll marks the board offline and keeps what it shows.
    f.server.on("GET", "/api/res/live-tables",
                ScriptedServer::Reply{200, R"({"status":true,"data":{"dine_in":{"T1":[]}}})"});
    f.poll();
    QVERIFY(!b._isOnline);
    QCOMPARE(f.shown().size(), 5);
}

// The caches and the ticket store are written from texts made with the reply
// off the interface thread; whatever reconciliation changed, the stored text
// is the text of what is shown and held.
void TableBoardTest::storedTextsMatchWhatIsShown_data()
{
    QTest::addColumn<QString>("setup");
    for (const char* row : {"as received", "sale queued offline", "billed elsewhere", "kitchen push pending",
                            "names twice and entries that are not maps", "special named as a table",
                            "names that need escaping", "local edits after the poll"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

void TableBoardTest::storedTextsMatchWhatIsShown()
{
    QFETCH(QString, setup);
    BoardFixture f;
    auto& prefs = PrefsStore::instance();
    Json dine = Json::array({table("T1", Json::array({line(1, 1)})), table("T2", Json::array({line(2, 2, 2)})),
                             table("T3", Json::array(), "available")});
    Json special = Json::array(
        {order(3, "Delivery #3", "Delivery", Json::array({line(5, 1)})), order(4, "App Order #4", "App Order")});
    f.live(dine, special);
    auto& b = f.make();
    f.load();
    if (setup == QLatin1String("sale queued offline")) {
        prefs.setString(QStringLiteral("offline_sales"), queuedSalesText({"T2", "Delivery #3"}));
    } else if (setup == QLatin1String("billed elsewhere")) {
        prefs.setString(key(PeerBroadcast::kBilledKey), QStringLiteral(R"({"T1":"1|4","Delivery #3":"5|1"})"));
    } else if (setup == QLatin1String("kitchen push pending")) {
        b._dineInTables[1]["cart"] = Json::array({line(2, 2, 2), line(8, 1, 1)});
        b._pendingKotSync.insert(QStringLiteral("T2"));
        f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{500, "{}"});
    } else if (setup == QLatin1String("names twice and entries that are not maps")) {
        dine = Json::array({table("T1", Json::array({line(1, 1)})), "T9", table("T1", Json::array({line(7, 3)})), 4,
                            table("T2", Json::array({line(2, 2)}))});
        special.push_back(order(3, "Delivery #3", "Delivery", Json::array({line(6, 1)})));
        prefs.setString(key(PeerBroadcast::kBilledKey), QStringLiteral(R"({"Delivery #3":"5|1"})"));
    } else if (setup == QLatin1String("special named as a table")) {
        special.push_back(order(5, "T1", "Pickup", Json::array({line(9, 9)})));
    } else if (setup == QLatin1String("names that need escaping")) {
        dine.push_back(table("Patio \"A\"\n", Json::array({line(1, 1)})));
        dine.push_back(table("टेबल 5", Json::array({line(3, 1)})));
    }
    dine[0]["cart"] = Json::array({line(1, 4)});  // so every poll brings a change
    f.live(dine, special);
    f.poll();
    if (setup == QLatin1String("local edits after the poll")) {
        b.masterCarts.set(QStringLiteral("T1"), Json::array({line(4, 4)}));
        b.masterCarts.remove(QStringLiteral("T2"));
        b.masterCarts.set(QStringLiteral("Hold 1"), Json::array({line(6, 1)}));
        b.masterCarts.saveSoon();
    }
    QVERIFY(b._isOnline);
    QCOMPARE(*prefs.getString(key(ResTableManagementScreenState::kDineInCacheKey)),
             QString::fromStdString(json::dump(b._dineInTables)));
    QCOMPARE(*prefs.getString(key(ResTableManagementScreenState::kSpecialCacheKey)),
             QString::fromStdString(json::dump(b._specialOrders)));
    QCOMPARE(*prefs.getString(key(MasterCarts::kKey)), QString::fromStdString(json::dump(b.masterCarts.tickets())));
    // The ticket store holds each shown cart: the last of a name, a special order's over a table's.
    QHash<QString, QString> expected;
    for (const Json* list : {&b._dineInTables, &b._specialOrders})
        for (const Json& r : *list) {
            Json scratch;
            expected.insert(LiveTable::nameOf(r),
                            cart::signature(LiveTable::linesOf(json::member(r, "cart"), scratch)));
        }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (setup != QLatin1String("local edits after the poll") || it.key() == QLatin1String("T3"))
            QCOMPARE(cart::signature(b.masterCarts.linesOf(it.key())), it.value());
}

// The legacy printer keys: the order screen's, else the kitchen printer's, else the default.
void TableBoardTest::printersWithoutAList_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("printer");
    QTest::newRow("nothing stored") << "{}"
                                    << QStringLiteral("%1:9100").arg(QLatin1String(ResPrinterSettings::kDefaultIp));
    QTest::newRow("order screen keys") << R"({"printer_ip":"127.0.0.1","printer_port":"9101"})"
                                       << "127.0.0.1:9101";
    QTest::newRow("only the kitchen printer keys") << R"({"kot_printer_ip":"127.0.0.2"})"
                                                   << "127.0.0.2:9100";
    QTest::newRow("a broken list") << R"({"printers_list":"[oops"})"
                                   << "";
}

void TableBoardTest::printersWithoutAList()
{
    QFETCH(QString, prefs);
    QFETCH(QString, printer);
    BoardFixture f;
    const Json p = J(prefs.toStdString());
    for (auto it = p.begin(); it != p.end(); ++it)
        PrefsStore::instance().setValue(json::toQ(it.key()), it.value());
    auto& b = f.make();
    b._loadPrinterSettings();
    QStringList got;
    for (const Json& e : b._printers)
        got << json::textOf(e["ip"]) + QLatin1Char(':') + json::textOf(e["port"]);
    QCOMPARE(got.join(QLatin1Char(',')), printer);
}

// Held customers: a held cart's customer is the table's while the table still holds that order.
void TableBoardTest::heldCustomerForTheSameOrderOnly()
{
    BoardFixture f;
    PrefsStore::instance().setString(
        QStringLiteral("pos_held_carts"),
        QStringLiteral(R"([{"table":"T9","customer":{"name":"Asha","mobile":"98"},"cart":[{"id":5,"qty":1}]}])"));
    auto& b = f.make();
    b._loadHeldCustomers();
    QCOMPARE(json::textOf(b.heldCustomerFor(table("T9", J(R"([{"id":5,"qty":1}])")))["name"]), QStringLiteral("Asha"));
    QVERIFY(b.heldCustomerFor(table("T9", J(R"([{"id":5,"qty":1},{"id":6,"qty":1}])"))).is_null());
    QCOMPARE(b._heldCarts.size(), size_t(1));
}
#endif

POS_TEST_CLASS(TableBoardTest)
#include "test_table_board.moc"
