/*
 * Runs the offline upload against a scripted HTTP server: queued customers are created first, the
 * ids that come back are written wherever those customers are held, and then the queued sales go
 * up. Entries are tied to their customer by mobile number, since neither side has an id before the
 * server answers. Each test sets up the replies, builds the model, fills the queues in the
 * preference store and waits for the upload coroutine. It then compares what the server received,
 * what is left in the store and, where it matters, the screen's copies in memory.
 */
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/res_menu_cache.h"
#include "order_fixture.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/ticket_sync.h"
#include "support/res_queue_rows.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
// Reads a key as rows where resQueueRowsOf() has a value for it, and otherwise as the JSON text of
// the preference. An empty row list, a missing key and text that does not parse all come back as
// null, so a test that must know whether the key itself is gone asks contains() instead.
Json stored(const char* key)
{
    if (auto rows = resQueueRowsOf(QString::fromLatin1(key)))
        return rows->empty() ? Json() : *rows;
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(key));
    return text ? json::parse(*text).value_or(Json()) : Json();
}
// Writes through the plain text setter for queue keys too, although stored() may read the same key
// back as rows.
void store(const char* key, const Json& v)
{
    PrefsStore::instance().setString(QString::fromLatin1(key), json::toQ(json::dump(v)));
}

// The stand-in's customer creation: the mobile given decides the answer.
ScriptedServer::Reply createReply(const ScriptedServer::Request& r)
{
    const Json body = json::parse(r.body).value_or(Json());
    const std::string mobile = body.value("mobile", "");
    ScriptedServer::Reply reply;
    // The mobile is the switch, so a test picks an outcome by picking a number. A number not
    // listed succeeds with 500 plus its last digit as the id: 9000000001 gives 501 and 9000000003
    // gives 503. It has to end in a digit for that sum to make sense.
    if (mobile == "9000000002")
        reply.drop = true;  // the network fails for this one
    else if (mobile == "9000000004")
        reply = ScriptedServer::Reply{
            422, R"({"success":false,"message":"A customer with this mobile number already exists."})"};
    else if (mobile == "9000000005")
        reply = ScriptedServer::Reply{404, "<html><body>Not Found</body></html>"};  // a proxy's page
    else if (mobile == "9000000006")
        reply = ScriptedServer::Reply{503, R"({"success":false,"message":"down for maintenance"})"};
    else
        reply = ScriptedServer::Reply{
            201,
            json::dump(
                Json{{"success", true},
                     {"customer", {{"id", 500 + (mobile.back() - '0')}, {"name", body["name"]}, {"mobile", mobile}}}})};
    return reply;
}

// Prepares the server and the shared offline state but does not build the model. A test first adds
// its own routes, then calls make(), and fills the queues after that.
struct UploadFixture : OrderFixture {
    UploadFixture()
    {
        // Both resets are static calls on state that the fixture does not own, so what an earlier
        // test left there would otherwise reach this one.
        OfflineSalesSync::resetForTest();
        OfflineVault::resetForTest();
        okPush();
        // A test can put another handler on this route, as patchReadsTheQueueFresh does to hold
        // the reply back and then call createReply itself.
        server.on("POST", "/api/pos/customer", createReply);
    }
    // This body runs before the OrderFixture base is torn down, so the vault is reset while the
    // server and model still exist.
    ~UploadFixture()
    {
        OfflineVault::resetForTest();
    }
};

// A customer as the till knows it before the upload: the id is null and the mobile is what the new
// id can be matched by.
Json local(const char* name, const char* mobile) { return Json{{"id", nullptr}, {"name", name}, {"mobile", mobile}}; }
// One 500.0 line with 200.0 paid. The customer id is stored as given, so null, 0 and a real id can
// each be tried. A null mobile leaves the customer_mobile key out instead of storing a null, which
// makes a sale with nothing to match by.
Json sale(const char* id, const char* table, const Json& customerId, const char* mobile)
{
    Json s{{"offline_id", id},
           {"table_name", table},
           {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", 500.0}}})},
           {"total_amount", 500.0},
           {"paid_amount", 200.0},
           {"customer_id", customerId}};
    if (mobile)
        s["customer_mobile"] = mobile;
    return s;
}
}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. A failed
// QVERIFY or QCOMPARE returns from the function at once, so later lines may rely on what was
// checked before them.
class OrderOfflineUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three queued customers, the network failing for the second: the first and
    // third are created and leave the queue, their ids reach everything that
    // held them, and the queued sales go up after that with those ids.
    void customersThenSales()
    {
        UploadFixture f;
        // Confirms exactly the sales it was sent by echoing their offline_id values, so the check
        // below that the queue is gone depends on all three having been in the request.
        f.server.on("POST", "/api/res/sync-sales", [&](const ScriptedServer::Request& r) {
            Json ids = Json::array();
            const Json body = json::parse(r.body).value_or(Json());
            for (const Json& s : body["sales"])
                ids.push_back(s["offline_id"]);
            return ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
        });
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(Json::object())});
        f.make();
        store("offline_customers", J(R"([{"name":"A","mobile":"9000000001"},{"name":"B","mobile":"9000000002"},
                                        {"name":"C","mobile":"9000000003"}])"));
        // Old already has the id 7 and stands at position 0, so the positions 1, 2 and 3 checked
        // below are A, B and C.
        f.s().shopData.setCustomersForTest(
            Json::array({J(R"({"id":7,"name":"Old","mobile":"9111111111"})"), local("A", "9000000001"),
                         local("B", "9000000002"), local("C", "9000000003")}));
        f.s().selectedTable.select(QStringLiteral("Delivery #1"));
        // A is now held in the customer list, in the selection and under its table. These are
        // separate copies, and each has to receive the id 501.
        f.s().selectedCustomer = local("A", "9000000001");
        f.s().tableCustomers = Json{{"Delivery #1", local("A", "9000000001")}, {"Pickup #2", local("B", "9000000002")}};
        // OFF-1 belongs to a customer that will be created, OFF-2 to the one whose request fails,
        // and OFF-3 already carries the id 7 without a mobile and must pass through unchanged.
        store("offline_sales",
              Json::array({sale("OFF-1", "Delivery #1", nullptr, "9000000001"),
                           sale("OFF-2", "Pickup #2", nullptr, "9000000002"), sale("OFF-3", "T-4", 7, nullptr)}));
        // Here the sale sits one level deeper, under payload, and its missing id is 0 where the
        // queued sales use null. Both have to count as having no id yet.
        store("pending_payment_sales",
              Json::array({Json{{"invoice", "INV-9"}, {"payload", sale("OFF-9", "Pickup #3", 0, "9000000003")}}}));
        // The screen keeps its own copy of this list, so the id must be written to the store and
        // to memory; both are compared below.
        f.s().pendingPayments = stored("pending_payment_sales");
        f.s().offlineQueuedTickets = {QStringLiteral("Delivery #1"), QStringLiteral("Pickup #2"),
                                      QStringLiteral("T-4")};
        // The poll started after the sales does not upload again.
        f.model->sync().setLastOfflineSyncForTest(Clock::now());
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);

        // A QCoro task begins to run when the function is called, not when it is awaited. The
        // first upload is therefore under way when the second call is made, and without the
        // running flag A and C could be posted twice.
        auto first = f.model->checkout().syncOfflineData();
        auto second = f.model->checkout().syncOfflineData();  // returns at once while the first runs
        QVERIFY(second.isReady());
        QCoro::waitFor(std::move(first));
        // The flag must be down again at the end, or each later call would return at once and
        // nothing more would be uploaded.
        QVERIFY(!f.model->checkout().syncingOffline());

        QMap<std::string, int> asked;  // a lost reply may be re-sent once by the client
        for (const auto& r : f.server.requests())
            if (r.path == "/api/pos/customer")
                ++asked[json::parse(r.body).value_or(Json()).value("mobile", "")];
        QCOMPARE(asked.value("9000000001"), 1);
        QCOMPARE(asked.value("9000000003"), 1);
        QVERIFY(asked.value("9000000002") >= 1);
        // B stays exactly as it was queued, so the next upload can try it again.
        QCOMPARE(stored("offline_customers"), J(R"([{"name":"B","mobile":"9000000002"}])"));
        QCOMPARE(f.s().shopData.customers()[1]["id"], Json(501));
        QCOMPARE(f.s().shopData.customers()[2]["id"], Json());
        QCOMPARE(f.s().shopData.customers()[3]["id"], Json(503));
        // The cached customer list has to change along with the live one; otherwise C would lose
        // its id again when the list is read from the cache.
        QCOMPARE(f.s().menuCache.value(MasterDataLoader::kCustomers)[3]["id"], Json(503));
        QCOMPARE(f.s().selectedCustomer["id"], Json(501));
        QCOMPARE(f.s().tableCustomers["Delivery #1"]["id"], Json(501));
        // The map is also saved under a key of its own, so this checks the written copy where the
        // line above checks memory.
        QCOMPARE(stored("pos_table_customers")["Delivery #1"]["id"], Json(501));
        QCOMPARE(f.s().tableCustomers["Pickup #2"]["id"], Json());
        QCOMPARE(stored("pending_payment_sales")[0]["payload"]["customer_id"], Json(503));
        QCOMPARE(f.s().pendingPayments[0]["payload"]["customer_id"], Json(503));

        // The sales went up after the customers, with the new id.
        const auto reqs = f.server.requests();
        // Searching from the first sales request to the end of the log proves the order of the two
        // steps, which counting requests would not.
        const auto syncAt =
            std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.path == "/api/res/sync-sales"; });
        QVERIFY(syncAt != reqs.end());
        QVERIFY(std::none_of(syncAt, reqs.end(), [](const auto& r) { return r.path == "/api/pos/customer"; }));
        const Json sent = json::parse(syncAt->body).value_or(Json())["sales"];
        QCOMPARE(sent[0]["customer_id"], Json(501));
        QCOMPARE(sent[1]["customer_id"], Json());  // B has no id yet
        QCOMPARE(sent[2]["customer_id"], Json(7));
        // A queue that is fully synced loses its key and is not kept as an empty list. On failure
        // the message prints what was left.
        QVERIFY2(!PrefsStore::instance().contains(QStringLiteral("offline_sales")),
                 PrefsStore::instance().getString(QStringLiteral("offline_sales")).value_or(QString()).toUtf8());
        QVERIFY(f.s().offlineQueuedTickets.isEmpty());
        QVERIFY(ui::waitUntil([&] { return messages.count() >= 1; }));
        // Other messages may be shown too, so the text is counted. One upload ran for the two
        // calls, which makes the expected count 1.
        int synced = 0;
        for (const auto& m : messages)
            synced += m.at(0).toString() == QStringLiteral("Offline sales synced!");
        QCOMPARE(synced, 1);
    }

    // Each row gives the queue before and after. An answer that settles the matter takes the
    // customer out, while a dropped connection or a 503 leaves the entry for a later upload.
    void refusalLeavesTheQueue_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("left");  // "" when the key is gone
        QTest::newRow("refused by the server") << R"([{"name":"D","mobile":"9000000004"}])"
                                               << "";
        QTest::newRow("a proxy's 404 page is a refusal") << R"([{"name":"E","mobile":"9000000005"}])"
                                                         << "";
        QTest::newRow("503 with a JSON body, not reached") << R"([{"name":"F","mobile":"9000000006"}])"
                                                           << R"([{"name":"F","mobile":"9000000006"}])";
        // There is nothing to send here, yet the key is still expected to go.
        QTest::newRow("empty array") << "[]"
                                     << "";
        // Both entries stay, in order and with their own names: sharing a mobile does not merge
        // them while no customer has been created.
        QTest::newRow("network, twice the same mobile")
            << R"([{"name":"B","mobile":"9000000002"},{"name":"B2","mobile":"9000000002"}])"
            << R"([{"name":"B","mobile":"9000000002"},{"name":"B2","mobile":"9000000002"}])";
    }
    // Runs the customer step alone, without the sales that follow it in a whole upload.
    void refusalLeavesTheQueue()
    {
        QFETCH(QString, queue);
        QFETCH(QString, left);
        UploadFixture f;
        // The refused customer is looked up in the server's list first: not there.
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData(J(R"({"customers":[]})"))});
        f.make();
        PrefsStore::instance().setString(QStringLiteral("offline_customers"), queue);
        QCoro::waitFor(offlineupload::_syncOfflineCustomers(f.s(), f.model->sync(), PrefsStore::instance()));
        // An empty expectation means that the key is missing. That has to be asked with
        // contains(), because stored() returns null for an empty list as well.
        if (left.isEmpty())
            QVERIFY(!PrefsStore::instance().contains(QStringLiteral("offline_customers")));
        else
            QCOMPARE(stored("offline_customers"), J(left.toStdString()));
    }

    // A queue value that is not a list is kept aside and never holds up the sales.
    void damagedCustomerQueueDoesNotBlockSales()
    {
        UploadFixture f;
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["OFF-1"]})"});
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(Json::object())});
        f.make();
        // This text is valid JSON but an object, so a test for parse errors alone would let it
        // through as a queue.
        PrefsStore::instance().setString(QStringLiteral("offline_customers"), QStringLiteral("{\"broken\":1}"));
        store("offline_sales", Json::array({sale("OFF-1", "T-1", nullptr, nullptr)}));
        QCoro::waitFor(offlineupload::syncOfflineData(f.s(), f.model->sync()));
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), 1);
        QCOMPARE(f.server.count("POST", "/api/pos/customer"), 0);
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("offline_customers")));
        // The damaged value is kept as a string inside an array and not as parsed JSON, so its
        // exact characters are preserved.
        QCOMPARE(PrefsStore::instance().value(QStringLiteral("offline_customers_unreadable")),
                 Json::array({"{\"broken\":1}"}));
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("offline_sales")));
    }

    // A sale queued while the customers went up is kept, and patched once its customer has an id.
    void patchReadsTheQueueFresh()
    {
        UploadFixture f;
        // The customer's reply waits until the sale is queued (or the test gives up).
        auto queued = std::make_shared<std::atomic<bool>>(false);
        // Sets the flag on every way out, so a check that fails early does not leave the handler
        // waiting. The guard is declared after the fixture and so runs before the fixture and its
        // server are destroyed.
        const auto release = qScopeGuard([queued] { *queued = true; });
        f.server.on("POST", "/api/pos/customer", [queued](const ScriptedServer::Request& r) {
            // Gives up after 2000 sleeps of 5 ms, about ten seconds. The flag is atomic because
            // the test sets it while this loop is reading it.
            for (int i = 0; i < 2000 && !*queued; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return createReply(r);
        });
        f.make();
        store("offline_customers", J(R"([{"name":"A","mobile":"9000000001"}])"));
        // Not awaited yet: the customer request goes out while the sales queue is still without
        // OFF-5.
        auto task = offlineupload::_syncOfflineCustomers(f.s(), f.model->sync(), PrefsStore::instance());
        // Once the server has the request, the sale is certain to be stored after the customer was
        // sent and before the reply is released.
        QVERIFY(f.server.waitForRequests(1));
        store("offline_sales", Json::array({sale("OFF-5", "Delivery #1", nullptr, "9000000001")}));
        *queued = true;
        QCoro::waitFor(std::move(task));
        // The id 501 can be here only if the queue was read after the reply. A copy taken when the
        // upload began would miss OFF-5, and writing it back would lose the sale.
        QCOMPARE(stored("offline_sales")[0]["customer_id"], Json(501));
        QCOMPARE(stored("offline_sales")[0]["offline_id"], Json("OFF-5"));
    }
};

POS_TEST_CLASS(OrderOfflineUploadTest)

#include "test_order_offline_upload.moc"
