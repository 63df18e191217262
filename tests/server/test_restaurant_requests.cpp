/*
 * Drives the restaurant calls of ApiService against a scripted server and checks both directions:
 * the path and JSON text that go out, and the value the caller gets from a good reply, an error
 * status, a refused connection or a time-out. Most slots come in pairs: Qt Test runs the one
 * ending in _data to build a table, then runs its partner once per row, where QFETCH reads the
 * columns by name. A run sets up the fixture first, then the scripted reply or the unreachable
 * address, then awaits the call and compares. The fixture is local to each run, so a row scripts
 * its replies from scratch.
 */
#include "api_fixture.h"
#include "core/prefs_store.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "support/test_runner.h"

#include <QTest>

// What the restaurant requests send, and their own reply rules.
class RestaurantRequestsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Bodies built from arguments keep the documented key order.
    void builtBodies()
    {
        // No reply is scripted here and the results of the calls are dropped, since only the
        // recorded request matters.
        ApiFixture f;
        ApiService api;
        // One call with the request it must produce. The lambdas capture api by reference, so they
        // may only run while this function's locals are alive.
        struct Case {
            std::function<void()> call;
            const char* path;
            const char* body;
        };
        // The argument order is not the body order: postCustomerTransaction takes description,
        // type, amount, but sends type, amount, description. Leaving out its last argument sends
        // "cash". Both forms of updateResTable are listed because the id keeps its kind: "t-4"
        // goes out quoted and 4 as a number. The hold-cart row shows that a given cart is sent as
        // it is, with "z" still ahead of "a", while 2.50 is written as 2.5 because the number is
        // parsed and printed again.
        const Case cases[] = {
            {[&] { await(api.postCustomerTransaction(12, "Bill 40", "debit", 350.0)); },
             "/api/res/customer-transaction",
             R"({"customer_id":12,"type":"debit","amount":350.0,"description":"Bill 40","method":"cash"})"},
            {[&] { await(api.postCustomerTransaction(12, "Paid", "credit", 100.5, "upi")); },
             "/api/res/customer-transaction",
             R"({"customer_id":12,"type":"credit","amount":100.5,"description":"Paid","method":"upi"})"},
            {[&] { await(api.setCustomerSuspicious(3, "bounced", true)); }, "/api/res/customer-suspicious",
             R"({"customer_id":3,"suspicious":true,"note":"bounced"})"},
            {[&] { await(api.syncOfflineResSales(parsed(R"([{"offline_id":"a"}])"))); }, "/api/res/sync-sales",
             R"({"sales":[{"offline_id":"a"}]})"},
            {[&] { await(api.syncOfflineResExpenses(Json::array())); }, "/api/res/sync-expenses", R"({"expenses":[]})"},
            {[&] { await(api.saveResPrinter("Kitchen", "127.0.0.1", "9100")); }, "/api/res/printers",
             R"({"name":"Kitchen","ip":"127.0.0.1","port":"9100"})"},
            {[&] { await(api.createResTable("T9", "Roof")); }, "/api/res/tables/create",
             R"({"name":"T9","floor_name":"Roof"})"},
            {[&] { await(api.updateResTable("t-4", "T4", "Roof")); }, "/api/res/tables/update",
             R"({"id":"t-4","name":"T4","floor_name":"Roof"})"},
            {[&] { await(api.updateResTable(4, "T4", "Roof")); }, "/api/res/tables/update",
             R"({"id":4,"name":"T4","floor_name":"Roof"})"},
            {[&] { await(api.renameResFloor("Roof", "Terrace")); }, "/api/res/floors/rename",
             R"({"old_name":"Roof","new_name":"Terrace"})"},
            {[&] { await(api.confirmAppDinePayment("T2")); }, "/api/res/app-dine/confirm-payment",
             R"({"table_name":"T2"})"},
            {[&] { await(api.rejectAppOrder("c-7")); }, "/api/res/reject-app-order", R"({"cart_id":"c-7"})"},
            {[&] { await(api.markAppOrderReady("c-7")); }, "/api/res/mark-app-order-ready", R"({"cart_id":"c-7"})"},
            {[&] { await(api.markAppOrderReceived("o-1", parsed(R"([{"qty":2.0}])"))); }, "/api/delivery/mark-received",
             R"({"order_id":"o-1","cart_data":[{"qty":2.0}]})"},
            {[&] { await(api.verifyDeletePasscode("0420")); }, "/api/res/verify-passcode", R"({"passcode":"0420"})"},
            {[&] { await(api.holdResCart(parsed(R"({"z":1,"a":2.50})"))); }, "/api/res/hold-cart",
             R"({"z":1,"a":2.5})"},
        };
        for (const Case& c : cases) {
            // Clearing first means that a call which sends nothing cannot pass on the request of
            // the case before it.
            f.server.clearRequests();
            c.call();
            const auto r = f.server.last();
            // The recorded path includes the "/api" prefix, unlike the paths given to f.reply
            // elsewhere in this class.
            QCOMPARE(QString::fromStdString(r.path), QString::fromLatin1(c.path));
            // Compared as text, not as parsed JSON, so key order, spacing and number format all
            // count: 350.0 must not become 350.
            QCOMPARE(QString::fromStdString(r.body), QString::fromLatin1(c.body));
        }
    }

    void liveCartBody_data()
    {
        QTest::addColumn<bool>("withCustomers");
        // A QStringList column cannot hold "no value", so a list with the single entry "-" stands
        // for it. That keeps an omitted argument apart from an empty list, which is a row of its
        // own.
        QTest::addColumn<QStringList>("removals");  // ["-"] = not given
        QTest::addColumn<QString>("body");
        QTest::newRow("carts only") << false << QStringList{"-"} << R"({"carts":{"T1":[]}})";
        // An empty list is passed as a real value here, yet the body must equal that of the row
        // above, with no "removals":[] member.
        QTest::newRow("empty removals are left out") << false << QStringList{} << R"({"carts":{"T1":[]}})";
        QTest::newRow("customers") << true << QStringList{"-"}
                                   << R"({"carts":{"T1":[]},"customers":{"T1":{"name":"Asha"}}})";
        QTest::newRow("everything") << true << QStringList{"T3"}
                                    << R"({"carts":{"T1":[]},"customers":{"T1":{"name":"Asha"}},"removals":["T3"]})";
    }
    void liveCartBody()
    {
        QFETCH(bool, withCustomers);
        QFETCH(QStringList, removals);
        QFETCH(QString, body);
        ApiFixture f;
        // The 204 has no body, so the call can only report success from the status.
        f.reply("POST", "/res/sync-live-cart", 204, "");
        const std::optional<Json> customers =
            withCustomers ? std::optional<Json>(parsed(R"({"T1":{"name":"Asha"}})")) : std::nullopt;
        // Turns the marker back into an absent argument: ["-"] becomes nullopt, [] becomes an
        // optional holding an empty list, and ["T3"] is passed on.
        const auto rem = removals == QStringList{"-"} ? std::nullopt : std::optional<QStringList>(removals);
        QVERIFY(await(ApiService().syncLiveResCart(parsed(R"({"T1":[]})"), customers, rem)));
        QCOMPARE(QString::fromStdString(f.server.last().body), body);
    }

    // A passcode check tells "the server said no" from "the server could not
    // be reached"; only the latter reads as offline.
    void verifyDeletePasscode_data()
    {
        QTest::addColumn<int>("status");  // 0 = refused connection, -1 = time-out
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        const QString json = "application/json";
        // The result has three members in a fixed order. network_error is added by the client, as
        // the server's reply does not contain it.
        QTest::newRow("accepted") << 200 << R"({"success":true,"message":"OK"})" << json
                                  << R"({"success":true,"message":"OK","network_error":false})";
        // The reply has no "success" member, and the result still says false. The server's own
        // wording is kept when there is one; the next row shows the "Invalid Passcode" default.
        QTest::newRow("refused with a message") << 401 << R"({"message":"Wrong code"})" << json
                                                << R"({"success":false,"message":"Wrong code","network_error":false})";
        QTest::newRow("refused without a message")
            << 401 << R"({"success":false})" << json
            << R"({"success":false,"message":"Invalid Passcode","network_error":false})";
        // A 401 counts as the server's answer even if its body cannot be parsed. Only the message
        // is lost, so the default text takes its place.
        QTest::newRow("HTML refusal is still a refusal")
            << 401 << "<html>Unauthorized</html>"
            << "text/html"
            << R"({"success":false,"message":"Invalid Passcode","network_error":false})";
        // A gateway's page or a 5xx: the server itself was not reached.
        QTest::newRow("gateway error page") << 502 << "<html>Bad gateway</html>"
                                            << "text/html"
                                            << R"({"success":false,"message":"Network Error","network_error":true})";
        // The body is valid JSON, but a 500 outweighs it: "boom" is dropped and the result is the
        // same as for a lost connection.
        QTest::newRow("500 with JSON") << 500 << R"({"success":false,"message":"boom"})" << json
                                       << R"({"success":false,"message":"Network Error","network_error":true})";
        // Acceptance needs a readable body. Unlike the 401 with HTML, a 200 with plain text says
        // nothing about the passcode, so it reads as offline.
        QTest::newRow("200 that is not JSON") << 200 << "OK"
                                              << "text/plain"
                                              << R"({"success":false,"message":"Network Error","network_error":true})";
        // Same kind of body as the 502 row but the opposite verdict, so the status decides between
        // refusal and outage, not the content type.
        QTest::newRow("HTML 403 is a refusal")
            << 403 << "<html>Forbidden</html>"
            << "text/html"
            << R"({"success":false,"message":"Invalid Passcode","network_error":false})";
        QTest::newRow("no connection") << 0 << "" << json
                                       << R"({"success":false,"message":"Network Error","network_error":true})";
        QTest::newRow("time-out") << -1 << "" << json
                                  << R"({"success":false,"message":"Network Error","network_error":true})";
    }
    void verifyDeletePasscode()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        ApiFixture f;
        // A token is stored before the request, so the 401 rows run with a session key present and
        // must still come back as a wrong passcode.
        SessionKeys::writeToken("tok");
        // Status 0 is not a real reply: the request goes to a loopback port where no server is
        // expected, so the reply scripted below is not used.
        if (status == 0)
            Deployment::overrideApiBaseUrl("http://127.0.0.1:9/api");
        ScriptedServer::Reply r{status, body.toStdString(), contentType.toStdString()};
        // For the -1 row the server holds back its answer, and the call gets a time-out of 50 so
        // the row ends quickly. Other rows pass nullopt and keep the default.
        r.never = status == -1;
        f.server.on("POST", "/api/res/verify-passcode", r);
        const Json result =
            await(ApiService().verifyDeletePasscode("1234", status == -1 ? std::optional<int>(50) : std::nullopt));
        // A text comparison, so the order success, message, network_error is checked as well.
        QCOMPARE(jsonText(result), expected);
    }

    void printers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("listed") << 200 << R"({"status":true,"printers":[{"id":1,"name":"Kitchen"},{"id":2}]})" << 2;
        // The "status" member in the body decides, not the HTTP status: a 500 with a well-formed
        // list still yields its printer.
        QTest::newRow("listed under an error status") << 500 << R"({"status":true,"printers":[{"id":1}]})" << 1;
        QTest::newRow("status false") << 200 << R"({"status":false,"printers":[{"id":1}]})" << 0;
        QTest::newRow("no printers member") << 200 << R"({"status":true})" << 0;
        // One bad element empties the whole list. The expected count is 0, not 1, although the
        // first printer is valid.
        QTest::newRow("an element that is not an object") << 200 << R"({"status":true,"printers":[{"id":1},"x"]})" << 0;
        QTest::newRow("not JSON") << 200 << "<html/>" << 0;
    }
    void printers()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, count);
        ApiFixture f;
        f.reply("GET", "/res/printers", status, body.toStdString());
        const auto list = await(ApiService().fetchResPrinters());
        QCOMPARE(int(list.size()), count);
        // front() is undefined on an empty list, so the first id is only looked at when the row
        // expects printers.
        if (count)
            QVERIFY((list.front()["id"]) == Json(1));
    }

    void aggregatorChannels_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");  // "null" = nothing
        // Elements that are not text are converted rather than rejected: the number 7 comes back
        // as "7".
        QTest::newRow("enabled") << 200 << R"({"status":true,"enabled":["swiggy","zomato",7]})"
                                 << "swiggy,zomato,7";
        // A missing "enabled" gives an empty list, which joins to "". That differs from "null",
        // where the call returns no list at all.
        QTest::newRow("status only") << 200 << R"({"status":true})"
                                     << "";
        QTest::newRow("status false") << 200 << R"({"status":false,"enabled":["swiggy"]})"
                                      << "null";
        QTest::newRow("enabled not a list") << 200 << R"({"status":true,"enabled":"swiggy"})"
                                            << "null";
        // Stricter than the printer list: here a 500 gives nothing, even with a body that would
        // pass under 200.
        QTest::newRow("error status") << 500 << R"({"status":true,"enabled":["swiggy"]})"
                                      << "null";
        QTest::newRow("a list reply") << 200 << R"(["swiggy"])"
                                      << "null";
    }
    void aggregatorChannels()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        ApiFixture f;
        f.reply("GET", "/res/aggregator-channels", status, body.toStdString());
        const auto channels = await(ApiService().fetchAggregatorChannels());
        // Joining with commas lets one text column cover three outcomes: channels, an empty list
        // and no value.
        QCOMPARE(channels ? channels->join(',') : QStringLiteral("null"), expected);
    }

    // Optional reads hand back their member only when it has the right kind.
    void optionalReads_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("live tables") << "liveTables"
                                     << R"({"data":{"floors":[]}})"
                                     << R"({"floors":[]})";
        // "data" must be an object. A list is refused even when it is empty, and so is null in the
        // next row.
        QTest::newRow("live tables as a list") << "liveTables"
                                               << R"({"data":[]})"
                                               << "null";
        QTest::newRow("live tables null") << "liveTables"
                                          << R"({"data":null})"
                                          << "null";
        QTest::newRow("pos data") << "posData"
                                  << R"({"data":{"products":[]}})"
                                  << R"({"products":[]})";
        QTest::newRow("pos data missing") << "posData"
                                          << R"({"status":true})"
                                          << "null";
        // The history call returns the entire reply, including "status", where the other two
        // return only what is under "data".
        QTest::newRow("sales history whole") << "history"
                                             << R"({"status":true,"data":{"sales":[]}})"
                                             << R"({"status":true,"data":{"sales":[]}})";
        QTest::newRow("sales history null") << "history"
                                            << "null"
                                            << "null";
    }
    void optionalReads()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        ApiFixture f;
        // The same body is scripted on all three paths, so a row needs to name only the call; the
        // other two replies stay unused.
        f.reply("GET", "/res/live-tables", 200, body.toStdString());
        f.reply("GET", "/res/pos-data", 200, body.toStdString());
        f.reply("GET", "/res/sales-history", 200, body.toStdString());
        ApiService api;
        const auto r = call == "liveTables" ? await(api.fetchLiveTables())
            : call == "posData"             ? await(api.fetchResPosData())
                                            : await(api.fetchResSalesHistory());
        // An absent value and a JSON null both print as "null", so callers of this table can
        // expect one text for either.
        QCOMPARE(r ? jsonText(*r) : QStringLiteral("null"), expected);
    }

    // Raw requests return the server's own word whatever the status, and
    // their own failure reply when there is none.
    void rawReplies_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("expected");
        // The only reachable row: a 422 does not replace the server's reply, and its message
        // "Duplicate" comes through unchanged.
        QTest::newRow("table 422 as sent") << "createResTable" << true << R"({"status":false,"message":"Duplicate"})";
        QTest::newRow("table offline") << "createResTable" << false << R"({"status":false,"message":"Network Error"})";
        // The failure reply differs per call. The hold and printer deletions carry no message, so
        // these rows list "status" alone.
        QTest::newRow("hold offline") << "holdResCart" << false << R"({"status":false})";
        QTest::newRow("hold delete offline") << "deleteHoldCart" << false << R"({"status":false})";
        QTest::newRow("sale delete offline")
            << "deleteResSale" << false << R"({"status":false,"message":"Network Error"})";
        QTest::newRow("printer delete offline") << "deleteResPrinter" << false << R"({"status":false})";
        // The trailing "…" matches any ending, because the text of the connection error is not
        // fixed.
        QTest::newRow("confirm offline") << "confirmAppDinePayment" << false
                                         << R"({"status":false,"message":"Could not confirm the payment: …"})";
        QTest::newRow("reject offline") << "rejectAppOrder" << false
                                        << R"({"status":false,"message":"Failed to reject order: …"})";
        QTest::newRow("ready offline") << "markAppOrderReady" << false
                                       << R"({"status":false,"message":"Failed to mark order ready: …"})";
        // This call reports failure under "success", not "status" as in the rows above.
        QTest::newRow("received offline")
            << "markAppOrderReceived" << false << R"({"success":false,"message":"Failed: …"})";
    }
    void rawReplies()
    {
        QFETCH(QString, call);
        QFETCH(bool, reachable);
        QFETCH(QString, expected);
        ApiFixture f;
        if (!reachable)
            Deployment::overrideApiBaseUrl("http://127.0.0.1:9/api");
        f.reply("POST", "/res/tables/create", 422, R"({"status":false,"message":"Duplicate"})");
        ApiService api;
        Json r;
        // Turns the row's name into a call. The last branch takes whatever is left, so a new row
        // with a name not listed here would run markAppOrderReceived.
        if (call == "createResTable")
            r = await(api.createResTable("T1", "Ground"));
        else if (call == "holdResCart")
            r = await(api.holdResCart(Json::object()));
        else if (call == "deleteHoldCart")
            r = await(api.deleteHoldCart("T1"));
        else if (call == "deleteResSale")
            r = await(api.deleteResSale(5));
        else if (call == "deleteResPrinter")
            r = await(api.deleteResPrinter("5"));
        else if (call == "confirmAppDinePayment")
            r = await(api.confirmAppDinePayment("T1"));
        else if (call == "rejectAppOrder")
            r = await(api.rejectAppOrder("c"));
        else if (call == "markAppOrderReady")
            r = await(api.markAppOrderReady("c"));
        else
            r = await(api.markAppOrderReceived("o", Json::array()));
        QVERIFY2(matchesPattern(r, parsed(expected.toStdString())), qPrintable(jsonText(r)));
        // The prefix match alone would accept "Failed: " with nothing after it.
        QVERIFY(!json::textOf(r["message"]).endsWith(": "));  // the error text is there
    }
};

// The .moc include below has to stay after the class: it holds the meta-object code for a Q_OBJECT
// class defined in a .cpp file, and linking fails without it.
POS_TEST_CLASS(RestaurantRequestsTest)

#include "test_restaurant_requests.moc"
