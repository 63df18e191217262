/*
 * Runs the offline uploads against a scripted server and checks what is sent, what leaves the
 * queues and what stays. Sales go in batches, expenses as one list, and both go again one by one
 * when the server refuses them; the sync cycle decides whether either upload runs at all. A test
 * fills the queues through the settings keys or ResQueue, runs an upload or a cycle, then reads
 * back the queues, the journal and the server's request log. Those queues and the running state
 * belong to the process, so the tests build a Fixture first. The last class checks how created
 * customers are taken out of their queue.
 */
#include "core/deployment.h"
#include "core/files.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/outbox.h"
#include "platform/clock.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"
#include "support/res_queue_rows.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"
#include "support/write_gate.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <atomic>

namespace {

const QString kSales = QStringLiteral("offline_sales");
const QString kExpenses = QStringLiteral("offline_expenses");
const QString kCustomers = QStringLiteral("offline_customers");

// Both ends are included: sales(1, 3) gives s1 to s3 for tables T1 to T3. Id and table share the
// number, so a test can work out from the confirmed ids which tables must come back. With `from`
// above `to` the list is empty.
Json sales(int from, int to)
{
    Json list = Json::array();
    for (int i = from; i <= to; ++i)
        list.push_back({{"offline_id", "s" + std::to_string(i)},
                        {"table_name", "T" + std::to_string(i)},
                        {"cart", Json::array({Json{{"id", i}, {"qty", 1}, {"price", 100.0}}})},
                        {"total_amount", 100.0}});
    return list;
}

// Stores the list as JSON text under the settings key, replacing what was there. Tests that add a
// row while an upload is running use ResQueue::enqueue instead, since this would overwrite the
// queue.
void put(const QString& key, const Json& list) { PrefsStore::instance().setString(key, json::toQ(json::dump(list))); }

Json stored(const QString& key)
{
    // Where resQueueRowsOf has rows for the key, those are used and the settings text is not read.
    // No rows become null, the same answer as for a missing or unreadable text, so callers can
    // test for empty in one way.
    if (auto rows = resQueueRowsOf(key))
        return rows->empty() ? Json() : *rows;
    const auto text = PrefsStore::instance().getString(key);
    return text ? json::parse(*text).value_or(Json()) : Json();
}

// Anything but a list gives no ids, so the null that stored() returns for an empty queue compares
// equal to an empty QStringList.
QStringList idsOf(const Json& list, const char* member = "offline_id")
{
    QStringList out;
    if (list.is_array())
        for (const Json& e : list)
            out << json::textOf(json::member(e, member));
    return out;
}

// The ids of the sales in a sync-sales request body.
Json bodyIds(const ScriptedServer::Request& r)
{
    Json ids = Json::array();
    const auto body = json::parse(r.body).value_or(Json());
    for (const Json& e : json::member(body, "sales"))
        ids.push_back(json::member(e, "offline_id"));
    return ids;
}

// Answers the n-th sync-sales request as `modes[n]`: "all" confirms every
// sale of the batch, "none" answers status true without ids, "refuse"
// answers status false, "500" fails.
ScriptedServer::Handler batchReplies(QStringList modes)
{
    // The count is held by pointer so that copies of the handler go on with the same count instead
    // of starting at zero.
    auto n = std::make_shared<std::atomic<int>>(0);
    return [modes, n](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
        const int i = (*n)++;
        // Requests past the end of `modes` are confirmed. With just "refuse", the first request is
        // refused and the ones after it succeed.
        const QString mode = i < modes.size() ? modes.at(i) : QStringLiteral("all");
        if (mode == QLatin1String("500"))
            return {500, R"({"message":"boom"})"};
        if (mode == QLatin1String("refuse"))
            return {200, R"({"status":false,"message":"no"})"};
        // "none" reaches this point too and leaves without synced_ids: the server accepts the
        // request but confirms no sale.
        Json reply{{"status", true}};
        if (mode == QLatin1String("all"))
            reply["synced_ids"] = bodyIds(r);
        return {200, json::dump(reply)};
    };
}

// Sizes are in the order of the requests and count single resends as 1, so the list shows how a
// run was cut up.
QList<int> batchSizes(const ScriptedServer& server)
{
    QList<int> sizes;
    for (const auto& r : server.requests())
        if (r.path == "/api/res/sync-sales")
            sizes << int(bodyIds(r).size());
    return sizes;
}

// Members are destroyed in reverse order, so the upload service goes before the session it refers
// to, and both go before the server and the directory.
struct Fixture {
    TempAppDir dir;
    ScriptedServer server;
    ShopSession session;
    OfflineSyncService uploads{session};
    // The members are built by the time the body runs, so the server can already give its address.
    // The resets clear what an earlier test left in the process.
    Fixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        OfflineSalesSync::resetForTest();
        expensequeue::resetForTest();
        OfflineVault::resetForTest();
        MoneyJournal::resetForTest();
    }
    // A destructor's body runs before the members are destroyed, so the vault is reset while its
    // directory still exists.
    ~Fixture()
    {
        OfflineVault::resetForTest();
    }
    // A cycle needs both the token and restaurant mode before it uploads. Mode 1 is the
    // restaurant; the cycle test uses 0 for retail.
    void signIn(int restaurantMode = 1)
    {
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setInt(QStringLiteral("restaurant_mode"), restaurantMode);
    }
};

// tables(1, 0) is the empty set, which lets a data row say with confirmedTo 0 that no table comes
// back.
QSet<QString> tables(int from, int to)
{
    QSet<QString> out;
    for (int i = from; i <= to; ++i)
        out.insert(QStringLiteral("T%1").arg(i));
    return out;
}

}  // namespace

// The sizes column passes through Qt's metatype system, which has to know the type.
Q_DECLARE_METATYPE(QList<int>)

class OfflineSalesUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void batches_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("firstKept");  // id of the first sale still queued, 0 for none
        QTest::addColumn<int>("keptCount");
        QTest::addColumn<int>("confirmedTo");  // tables of sales 1..n come back
        // No scripted replies means that each batch is confirmed: 10 + 10 + 3 = 23, and nothing
        // stays queued.
        QTest::newRow("23 sales go as 10, 10, 3") << 23 << QStringList{} << QList<int>{10, 10, 3} << 0 << 0 << 23;
        // The first batch confirms s1 to s10. The second fails, so s11 to s23 stay, 13 sales, and
        // the last three are not tried in this run.
        QTest::newRow("500 stops the run") << 23 << QStringList{"all", "500"} << QList<int>{10, 10} << 11 << 13 << 10;
        // The refused ten go again as ten single requests, then come 10 and 3: 13 requests in all.
        // The replies after the first confirm what they get, so the queue ends empty.
        QTest::newRow("a refused batch goes again sale by sale")
            << 23 << QStringList{"refuse"} << QList<int>{10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 3} << 0 << 0 << 23;
        // s1 to s10 are accepted but not confirmed, so they stay queued, while s11 to s23 go in
        // the next two batches. The -1 marks this result, as the tables do not start at T1.
        QTest::newRow("nothing confirmed, next batch still sent")
            << 23 << QStringList{"none"} << QList<int>{10, 10, 3} << 1 << 10 << -1;
        // A full batch that empties the queue must not be followed by an empty one.
        QTest::newRow("exactly one batch") << 10 << QStringList{} << QList<int>{10} << 0 << 0 << 10;
        QTest::newRow("empty queue sends nothing") << 0 << QStringList{} << QList<int>{} << 0 << 0 << 0;
    }
    void batches()
    {
        QFETCH(int, queued);
        QFETCH(QStringList, replies);
        QFETCH(QList<int>, sizes);
        QFETCH(int, firstKept);
        QFETCH(int, keptCount);
        QFETCH(int, confirmedTo);
        Fixture f;
        f.server.on("POST", "/api/res/sync-sales", batchReplies(replies));
        // For a count of 0 the key is not written at all, so that row covers a missing queue and
        // not an empty list.
        if (queued)
            put(kSales, sales(1, queued));

        const auto result = QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        QVERIFY(result.has_value());
        QCOMPARE(batchSizes(f.server), sizes);
        const Json left = stored(kSales);
        if (keptCount == 0) {
            // A queue sent to the end leaves no key behind, not even an empty list.
            QVERIFY(!PrefsStore::instance().contains(kSales));
        } else {
            QCOMPARE(int(left.size()), keptCount);
            // The rows left keep their order, so the first one shows where the run stopped: s11
            // after the failed second batch.
            QCOMPARE(idsOf(left).first(), QStringLiteral("s%1").arg(firstKept));
        }
        // "none" confirms sales 11..23 through later batches.
        const QSet<QString> expected = confirmedTo < 0 ? tables(11, 23) : tables(1, confirmedTo);
        QCOMPARE(*result, expected);
        // The running mark must be cleared after a failed run too, or later runs would be turned
        // away.
        QVERIFY(!OfflineSalesSync::isRunning());
    }

    // One sale the server refuses (here with a proxy's page) never holds back the
    // others; it leaves the queue for the journal as refused, once, and is
    // never sent again.
    void refusedSaleNeverHoldsBackTheRest()
    {
        Fixture f;
        // Any request that holds s3 is refused, the full batch as well as s3 alone. The run
        // therefore has to split the batch to get the other sales through.
        f.server.on("POST", "/api/res/sync-sales", [](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            const Json ids = bodyIds(r);
            if (std::find(ids.begin(), ids.end(), Json("s3")) != ids.end())
                return {400, "<html><body>Bad Request</body></html>", "text/html"};
            return {200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
        });
        put(kSales, sales(1, 12));
        QStringList refusals;
        const auto result = QCoro::waitFor(OfflineSalesSync::run(ApiService(), &refusals));
        QVERIFY(result.has_value());
        // s1 to s10 are refused together and go singly, where nine pass; s11 and s12 follow as the
        // next batch. That makes 9 + 2 = 11 tables.
        QCOMPARE(result->size(), 11);
        QCOMPARE(refusals.size(), 1);
        QVERIFY(stored(kSales).empty());
        // The refused sale is kept with its body, so it can still be looked up after it has left
        // the queue.
        const auto refused = MoneyJournal::entries(MoneyJournal::State::Refused, QStringLiteral("res_sale"));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().clientId, QStringLiteral("s3"));
        QCOMPARE(json::textOf(json::member(refused.first().body, "offline_id")), QStringLiteral("s3"));
        QCOMPARE(MoneyJournal::takeRefusalsToShow(QStringLiteral("res_sale")).size(), 1);
        QVERIFY(MoneyJournal::takeRefusalsToShow(QStringLiteral("res_sale")).isEmpty());  // shown once
        for (int run = 0; run < 3; ++run)
            QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        // Counts the requests that carry s3 alone. The first batch held it too, but with ten ids
        // it does not count here, so the expected number is 1 even after three more runs.
        int posts = 0;
        for (const auto& r : f.server.requests())
            posts += bodyIds(r).size() == 1 && bodyIds(r)[0] == Json("s3");
        QCOMPARE(posts, 1);
    }

    // A sale the server refused, its till killed before the refusal was
    // written: the next start queues it again with its id; the upload's
    // refusal keeps it as refused, told once, never queued or sent again.
    void refusedAfterAKillIsKeptAsRefused()
    {
        Fixture f;
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{403, R"({"status":false,"message":"Account blocked"})"});
        // Writing the in-flight record directly gives the state a killed till leaves: s1 is on its
        // way, with nothing in the queue.
        PrefsStore::instance().setValue(QString::fromLatin1(OfflineSalesSync::kInFlightKey), sales(1, 1));
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 1);
        QCOMPARE(idsOf(stored(kSales)), QStringList{"s1"});
        QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        QVERIFY(stored(kSales).empty());
        // The server's own message is what is handed out to be shown.
        QCOMPARE(MoneyJournal::takeRefusalsToShow(QStringLiteral("res_sale")), QStringList{"Account blocked"});
        // The refusal must also have cleared the in-flight record, or this start would queue the
        // sale again.
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 0);
        QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        // A batch of one is already a single sale, so its refusal is not followed by a resend. The
        // run after it finds an empty queue, so the total stays at one request.
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), 1);
        QVERIFY(MoneyJournal::idsIn(QStringLiteral("res_sale"), MoneyJournal::State::Refused).contains("s1"));
    }

    void secondRunGetsNothing()
    {
        Fixture f;
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["s1"]})", "application/json", 200});
        put(kSales, sales(1, 1));
        auto first = OfflineSalesSync::run(ApiService());
        // The task starts as soon as run() is called, before anything waits for it, so the mark is
        // already set here.
        QVERIFY(OfflineSalesSync::isRunning());
        // No value means that the run was turned away. That differs from an empty set, which a run
        // with nothing to send returns.
        QVERIFY(!QCoro::waitFor(OfflineSalesSync::run(ApiService())).has_value());
        QCOMPARE(*QCoro::waitFor(first), QSet<QString>{"T1"});
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), 1);
    }

    // A run must remove the confirmed rows by id from the queue as it is at that moment. Writing
    // back the list it started with would drop s3, which came in between.
    void salesQueuedDuringTheRunStay()
    {
        Fixture f;
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["s1","s2"]})", "application/json", 200});
        put(kSales, sales(1, 2));
        auto run = OfflineSalesSync::run(ApiService());
        QVERIFY(QCoro::waitFor(
            ResQueue::enqueue(ResQueue::Sales, sales(3, 3)[0])));  // the order screen queues s3 meanwhile
        QCoro::waitFor(run);
        QCOMPARE(idsOf(stored(kSales)), QStringList{"s3"});
        // One request: the run does not go on to send the sale that was queued while it was under
        // way.
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), 1);
    }

    void brokenQueueCountsAsEmpty()
    {
        Fixture f;
        PrefsStore::instance().setString(kSales, QStringLiteral("{not json"));
        QCOMPARE(OfflineSyncService::_count(kSales), 0);
        const auto result = QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        // The run takes place and returns an empty set, since a queue that cannot be read is not
        // an error for the caller.
        QVERIFY(result && result->isEmpty());
        QCOMPARE(f.server.requests().size(), size_t(0));
    }
};

class OfflineSyncCycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The counts are the requests expected from one cycle. The queues start the same in each row,
    // with two sales and one expense, plus one customer where customerQueued is set.
    void cycle_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("customerQueued");
        QTest::addColumn<int>("salesRequests");
        QTest::addColumn<int>("expenseRequests");
        QTest::addColumn<bool>("lastSyncSet");
        QTest::newRow("restaurant session uploads both") << true << 1 << false << 1 << 1 << true;
        // Sales wait while a customer is still queued, but expenses go as usual. The last sync
        // time stays unset because the cycle did not send everything.
        QTest::newRow("queued customer holds sales back") << true << 1 << true << 0 << 1 << false;
        QTest::newRow("retail skin sends nothing") << true << 0 << false << 0 << 0 << false;
        QTest::newRow("nobody signed in sends nothing") << false << 1 << false << 0 << 0 << false;
    }
    void cycle()
    {
        QFETCH(bool, token);
        QFETCH(int, mode);
        QFETCH(bool, customerQueued);
        QFETCH(int, salesRequests);
        QFETCH(int, expenseRequests);
        QFETCH(bool, lastSyncSet);
        Fixture f;
        const QDateTime now(QDate(2025, 3, 7), QTime(12, 30));
        // With the clock fixed, the last sync time can be compared exactly instead of within a
        // range.
        Clock::set(now);
        f.server.on("POST", "/api/res/sync-sales", batchReplies({}));
        f.server.on("POST", "/api/res/sync-expenses",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["e1"]})"});
        // Without a token the mode is still written, so in that row the missing token alone keeps
        // the cycle from sending.
        if (token)
            f.signIn(mode);
        else
            PrefsStore::instance().setInt(QStringLiteral("restaurant_mode"), mode);
        put(kSales, sales(1, 2));
        // The outer braces are the list and the inner ones a single object: pairs that begin with
        // a string become its members.
        put(kExpenses, Json::array({{{"offline_id", "e1"}, {"amount", 50}}}));
        if (customerQueued)
            put(kCustomers, Json::array({{{"name", "Asha"}, {"mobile", "98"}}}));

        QCoro::waitFor(f.uploads.syncNow());
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), salesRequests);
        QCOMPARE(f.server.count("POST", "/api/res/sync-expenses"), expenseRequests);
        const OfflineSyncStatus s = f.uploads.status().value();
        // The status has to be counted after the uploads: a queue that was sent shows 0, one held
        // back still shows what was put in.
        QCOMPARE(s.sales, salesRequests ? 0 : 2);
        QCOMPARE(s.expenses, expenseRequests ? 0 : 1);
        QCOMPARE(s.customers, customerQueued ? 1 : 0);
        QCOMPARE(s.lastSync.has_value(), lastSyncSet);
        if (lastSyncSet)
            QCOMPARE(*s.lastSync, now);
        QVERIFY(!s.syncing);
        // Every cycle mirrors the queues, uploads or not.
        QVERIFY(QFile::exists(f.dir.file(QStringLiteral("offline_vault/live.json"))));
    }

    void countsAllFourQueues()
    {
        Fixture f;
        put(kSales, sales(1, 2));
        // Empty objects are enough here: pending payments are counted by the length of the list,
        // without looking at the rows.
        put(QStringLiteral("pending_payment_sales"), Json::array({Json::object(), Json::object(), Json::object()}));
        // This is valid JSON but a text and not a list, so it has to count as 0 and not as 1.
        PrefsStore::instance().setString(kExpenses, QStringLiteral("\"not a list\""));
        // The queues were filled behind the service's back, so the status is refreshed by hand
        // before it is read.
        f.uploads.refreshStatus();
        const OfflineSyncStatus s = f.uploads.status().value();
        QCOMPARE(s.sales, 2);
        QCOMPARE(s.pendingPayments, 3);
        QCOMPARE(s.expenses, 0);
        QCOMPARE(s.customers, 0);
    }

    void syncingShowsWhileTheCycleRuns()
    {
        Fixture f;
        f.signIn();
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["s1"]})", "application/json", 200});
        f.server.on("POST", "/api/res/sync-expenses", ScriptedServer::Reply{200, R"({"status":true})"});
        put(kSales, sales(1, 1));
        auto cycle = f.uploads.syncNow();
        // The mark is set before syncNow() first gives way, so it is already seen here although
        // nothing has waited for the cycle yet.
        QVERIFY(f.uploads.status().value().syncing);
        QCoro::waitFor(f.uploads.syncNow());  // overlapping cycle does nothing
        QCoro::waitFor(cycle);
        QVERIFY(!f.uploads.status().value().syncing);
        // One request in total shows that the overlapping cycle sent nothing of its own.
        QCOMPARE(f.server.count("POST", "/api/res/sync-sales"), 1);
    }

    void timerRunsCycles()
    {
        Fixture f;
        f.signIn();
        // Not reached: the sale stays queued and each cycle sends it again.
        f.server.on("POST", "/api/res/sync-sales", ScriptedServer::Reply{503, R"({"status":false})"});
        f.server.on("POST", "/api/res/sync-expenses", ScriptedServer::Reply{503, R"({"status":false})"});
        put(kSales, sales(1, 1));
        f.uploads.setIntervalForTest(30);
        f.uploads.start();
        QVERIFY(f.uploads.isTimerActive());
        // A second request can come from a later cycle alone, so waiting for two proves that the
        // timer goes on after its first turn.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/sync-sales") >= 2; }, 3000));
        f.uploads.setIntervalForTest(0);
    }
};

class OfflineExpenseUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prune_data()
    {
        QTest::addColumn<QString>("queue");  // stored text, "" for no key
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("kept");
        // The third id is the text "3", while the reply below confirms the number 3. Ids therefore
        // have to be compared as text.
        const QString three =
            R"([{"offline_id":"e1","amount":10},{"offline_id":"e2","amount":20},{"offline_id":"3","amount":30}])";
        QTest::newRow("two of three confirmed")
            << three << R"({"status":true,"synced_ids":["e1",3]})" << 1 << QStringList{"e2"};
        // A refused queue goes again entry by entry (1 + 3 requests); each entry
        // refused alone leaves the queue, kept as refused in the journal.
        QTest::newRow("status false refuses all")
            << three << R"({"status":false,"synced_ids":["e1"]})" << 4 << QStringList{};
        // Just the JSON value true counts as success. The text "true" is handled as a refusal,
        // with the same 1 + 3 requests.
        QTest::newRow("status as text is not true")
            << three << R"({"status":"true","synced_ids":["e1"]})" << 4 << QStringList{};
        // Success without ids is no refusal, so there is no second round of single requests; the
        // entries stay queued for a later upload.
        QTest::newRow("no synced_ids removes nothing")
            << three << R"({"status":true})" << 1 << QStringList{"e1", "e2", "3"};
        QTest::newRow("empty queue sends nothing") << "[]"
                                                   << R"({"status":true})" << 0 << QStringList{};
        QTest::newRow("no key sends nothing") << ""
                                              << R"({"status":true})" << 0 << QStringList{};
    }
    void prune()
    {
        QFETCH(QString, queue);
        QFETCH(QString, reply);
        QFETCH(int, requests);
        QFETCH(QStringList, kept);
        Fixture f;
        // The same reply answers each request, so after a refused list the single entries are
        // refused as well.
        f.server.on("POST", "/api/res/sync-expenses", ScriptedServer::Reply{200, reply.toStdString()});
        if (!queue.isEmpty())
            PrefsStore::instance().setString(kExpenses, queue);
        QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
        QCOMPARE(f.server.count("POST", "/api/res/sync-expenses"), requests);
        QCOMPARE(idsOf(stored(kExpenses)), kept);
        if (requests)
            QCOMPARE(json::parse(f.server.requests().front().body)->dump(),
                     R"({"expenses":)" + queue.toStdString() + "}");
    }

    void entryAddedDuringTheRequestSurvives()
    {
        Fixture f;
        f.server.on("POST", "/api/res/sync-expenses",
                    ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["e1"]})", "application/json", 200});
        put(kExpenses, Json::array({{{"offline_id", "e1"}, {"amount", 10}}}));
        // The run has started with e1 when e2 is queued. The reply names e1, so pruning the
        // current queue by id leaves e2 in place.
        auto run = syncOfflinePosExpenses(ApiService());
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, Json{{"offline_id", "e2"}, {"amount", 20}})));
        QCoro::waitFor(run);
        QCOMPARE(idsOf(stored(kExpenses)), QStringList{"e2"});
    }

    // What a stopped till left in flight is queued (an entry queued already
    // stays one row, in its place), leaving alone what is on its way in this
    // process, and the store is written once for all of it.
    void leftInFlightIsQueuedInOneWrite()
    {
        Fixture f;
        auto& store = PrefsStore::instance();
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, Json{{"offline_id", "e0"}, {"amount", 5}})));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, Json{{"offline_id", "e1"}, {"amount", 10}})));
        // e1 is both queued and in flight, with amounts 10 and 11, so the checks below can tell
        // which of the two rows was kept.
        store.setValue(QString::fromLatin1(expensequeue::kInFlightKey),
                       Json::array({{{"offline_id", "e1"}, {"amount", 11}},
                                    {{"offline_id", "e2"}, {"amount", 20}},
                                    {{"offline_id", "e3"}, {"amount", 30}}}));
        // e4 is marked as on its way by this process, unlike the three records above, which were
        // written straight into the store as if left by another one.
        expensequeue::beginInFlight(store, Json{{"offline_id", "e4"}, {"amount", 40}});
        WriteGate gate(store);
        // The result counts what was taken out of the in-flight list. e1 is among the 3 although
        // it was queued already and adds no row.
        QCOMPARE(expensequeue::recoverInFlight(store), 3);
        QCOMPARE(gate.onInterfaceThread(), 1);
        QCOMPARE(idsOf(stored(kExpenses)), (QStringList{"e0", "e1", "e2", "e3"}));
        // The queued row wins over the one in flight, so the amount is still 10 and not 11.
        QCOMPARE(stored(kExpenses)[1]["amount"], Json(10));
        QCOMPARE(idsOf(store.value(QString::fromLatin1(expensequeue::kInFlightKey))), QStringList{"e4"});
        // On disk as in memory: the record in the offline database, none in the settings file.
        auto reading = DatabaseHelper::onDiskThread([](QSqlDatabase& db) {
            // A Qt database connection may be used only from the thread that opened it, so the
            // query runs inside the task handed to the disk thread.
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT value FROM till_records WHERE name = ?"));
            q.addBindValue(QString::fromLatin1(expensequeue::kInFlightKey));
            return q.exec() && q.next() ? q.value(0).toString() : QString();
        });
        const QString onDisk = DatabaseHelper::waitFor(std::move(reading)).value.value_or(QString());
        QCOMPARE(json::parse(onDisk.toStdString()), std::optional<Json>(store.value(QString::fromLatin1(expensequeue::kInFlightKey))));
        // The settings file is read as raw bytes, so a record left there under either in-flight
        // key would be found.
        QVERIFY(!files::readAll(store.path())->contains("in_flight"));
        // e4 is still listed but belongs to this process, so nothing is recovered. The write count
        // stays at 1, as a call without work must not write.
        QCOMPARE(expensequeue::recoverInFlight(store), 0);
        QCOMPARE(gate.onInterfaceThread(), 1);
        expensequeue::endInFlight(store, QStringLiteral("e4"));
    }
};

class CustomerWriteBackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `sent` is what the upload took from the queue and `remaining` what it could not create; the
    // difference was created and has to go. `queue` is the store's content by then, which may have
    // changed since.
    void keying_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("after");  // stored text, "" when the key is removed
        const QString two = R"([{"name":"Asha","mobile":"98"},{"name":"Ravi"}])";
        // Asha was sent and does not remain, so she is removed. Ravi has no mobile and is matched
        // by name.
        QTest::newRow("mobile sent, name-only remains") << two << two << R"([{"name":"Ravi"}])"
                                                        << R"([{"name":"Ravi"}])";
        QTest::newRow("both created") << two << two << "[]"
                                      << "";
        // The customer sent has mobile 98, so the queued row with 98 goes although its name
        // differs. The row with the same name but mobile 77 is someone else and stays.
        QTest::newRow("keyed by mobile, not name")
            << R"([{"name":"Asha","mobile":"98"},{"name":"Asha B","mobile":"77"}])"
            << R"([{"name":"Asha B","mobile":"98"}])"
            << "[]"
            << R"([{"name":"Asha B","mobile":"77"}])";
        // A row that was not in `sent` is not touched, whatever has become of the others.
        QTest::newRow("customer queued meanwhile stays")
            << R"([{"name":"Asha","mobile":"98"},{"name":"New","mobile":"11"}])"
            << R"([{"name":"Asha","mobile":"98"}])"
            << "[]"
            << R"([{"name":"New","mobile":"11"}])";
        QTest::newRow("broken queue text is removed") << "{oops" << two << "[]"
                                                      << "";
    }
    void keying()
    {
        QFETCH(QString, queue);
        QFETCH(QString, sent);
        QFETCH(QString, remaining);
        QFETCH(QString, after);
        Fixture f;
        auto& store = PrefsStore::instance();
        store.setString(kCustomers, queue);
        QCoro::waitFor(writeBackCustomerQueue(store, *json::parse(sent), *json::parse(remaining)));
        // A removed key and an empty text look the same here; the data rows use "" for the removed
        // key.
        QCOMPARE(store.getString(kCustomers).value_or(QString()), after);
    }
};

// QtTest runs the slots of one object at a time, so a new test class in this file needs a line of
// its own here.
POS_TEST_CLASS(OfflineSalesUploadTest)
POS_TEST_CLASS(OfflineSyncCycleTest)
POS_TEST_CLASS(OfflineExpenseUploadTest)
POS_TEST_CLASS(CustomerWriteBackTest)
#include "test_offline_upload.moc"
