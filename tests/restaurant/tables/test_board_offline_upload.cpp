/*
 * Runs the tables board against a scripted HTTP server and checks how a sale and a customer queued
 * offline reach it. The Uploading fixture seeds the stored queues, scripts most replies and
 * records the board's notices. Each test scripts the upload's reply itself, then triggers an
 * upload by board start, poll or direct call. The results are read from the stored queue, the
 * server's request log and the notices, so the checks do not lean on the board's memory alone.
 */
#include "board_fixture.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "restaurant/model/offline_upload.h"
#include "server/request_frame.h"
#include "support/res_queue_rows.h"
#include "support/test_runner.h"

#include <QSignalSpy>
#include <atomic>

using namespace boardtest;

namespace {
// Rows from resQueueRowsOf win when it returns any for this name; otherwise the preference is
// parsed. A missing, unparsable or non-array value comes back as an empty array, so callers can
// loop over the result without a check.
Json storedList(const char* k)
{
    if (auto rows = resQueueRowsOf(QString::fromLatin1(k)))
        return *rows;
    const auto raw = PrefsStore::instance().getString(key(k));
    if (!raw)
        return Json::array();
    const auto parsed = json::parse(raw->toStdString());
    return parsed && parsed->is_array() ? *parsed : Json::array();
}
// Writes to the preferences, while storedList asks resQueueRowsOf first; the two are not a plain
// write and read pair.
void storeList(const char* k, const Json& list)
{
    PrefsStore::instance().setString(key(k), json::toQ(json::dump(list)));
}
// The figures agree with each other: qty 2 at 100.0 gives the total of 200.0. The offline_id is
// the thread the tests follow from the queue to the request and back through synced_ids.
Json queuedSale(const char* id, const char* table)
{
    return Json{{"offline_id", id},
                {"table_name", table},
                {"cart", Json::array({Json{{"id", 1}, {"qty", 2}, {"price", 100.0}}})},
                {"total_amount", 200.0},
                {"customer_id", nullptr}};
}
// Keeps the stored order and any duplicates, so comparing with an expected list checks both.
QStringList queuedIds()
{
    QStringList out;
    for (const Json& s : storedList("offline_sales"))
        out << json::textOf(json::member(s, "offline_id"));
    return out;
}
// The upload accepts every sale it is sent.
ScriptedServer::Reply acceptAll(const ScriptedServer::Request& r)
{
    // Starts as an array, so a request without sales is answered with an empty list instead of
    // null.
    Json ids = Json::array();
    const Json body = json::parse(r.body).value_or(Json());
    for (const Json& s : json::member(body, "sales"))
        ids.push_back(s["offline_id"]);
    return ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
}

struct Uploading : BoardFixture {
    QList<QPair<QString, quint32>> notices;
    Uploading()
    {
        server.on("POST", "/api/pos/customer", ScriptedServer::Reply{201, R"({"success":true,
                  "customer":{"id":77,"name":"Asha","mobile":"9000000001"}})"});
        server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, R"({"status":true,"data":{}})"});
        live(Json::array({table("T4", Json::array({line(1, 2, 2)})), table("T5", Json::array())}));
        // Stored before start() makes the board, so the queue is already there when
        // _loadPendingOfflineTables reads it.
        storeList("offline_sales", Json::array({queuedSale("OFF-1", "T4")}));
        storeList("offline_customers", J(R"([{"name":"Asha","mobile":"9000000001"}])"));
    }
    // The pending tables are loaded directly and not through initState, which leaves each test
    // free to choose what triggers the upload. The notice recorder is connected first so that it
    // misses nothing.
    ResTableManagementScreenState& start()
    {
        make();
        QObject::connect(board.get(), &ResTableManagementScreenState::notice, board.get(),
                         [this](const QString& t, quint32 c) {
                             notices.append({t, c});
                         });
        board->_loadPendingOfflineTables();
        return *board;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& n : notices)
            out << n.first;
        return out;
    }
    // Counts requests received whatever the reply was, so refused and dropped uploads count too.
    int uploads() const { return server.count("POST", "/api/res/sync-sales"); }
};
}  // namespace

// The board's upload of what was queued offline: at its start and when a
// load or poll reaches the server again; one upload at a time; a sale leaves
// the queue only when the server confirmed it.
class BoardOfflineUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // keptQueued shrinks the request timeouts for the whole process. Qt Test runs cleanup after
    // each test and data row, so the scale returns to 1 even when a failed check left the test
    // early.
    void cleanup() { RequestFrame::setTimeoutScaleForTest(1); }

    void uploadsOnceAndReloads_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("board start") << true;
        QTest::newRow("poll back in reach") << false;
    }
    void uploadsOnceAndReloads()
    {
        QFETCH(bool, atStart);
        Uploading f;
        f.server.on("POST", "/api/res/sync-sales", acceptAll);
        auto& b = f.start();
        QVERIFY(b._pendingOfflineTables.contains(QStringLiteral("T4")));
        if (atStart) {
            b.initState();
        } else {
            // The 500 takes the board offline, and the zero upload count shows that a failed load
            // sends nothing. Scripting the live tables again lets the next poll find the server
            // back.
            f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{500, "{}"});
            f.load();
            QVERIFY(!b._isOnline);
            QCOMPARE(f.uploads(), 0);
            f.live(Json::array({table("T4", Json::array({line(1, 2, 2)}))}));
            f.poll();
        }
        // The upload goes on after initState or poll has returned, so its notice is awaited; the
        // plain checks below depend on that wait.
        QTRY_COMPARE(f.texts(), QStringList{QStringLiteral("Offline sales synced!")});
        QCOMPARE(f.notices[0].second, 0xFF43A047u);
        QCOMPARE(f.uploads(), 1);
        QCOMPARE(queuedIds(), QStringList());
        QVERIFY(!PrefsStore::instance().contains(key("offline_customers")));
        QVERIFY(!b._pendingOfflineTables.contains(QStringLiteral("T4")));

        // The customer went first; the sale carries the id it got; the board reloaded after.
        const QStringList calls = f.calls();
        const qsizetype customerAt = calls.indexOf(QStringLiteral("POST /api/pos/customer"));
        const qsizetype uploadAt = calls.indexOf(QStringLiteral("POST /api/res/sync-sales"));
        // indexOf gives -1 for a call that was not made, and -1 would pass the order comparison by
        // itself, hence the first condition.
        QVERIFY(customerAt >= 0 && customerAt < uploadAt);
        QCOMPARE(calls.count(QStringLiteral("POST /api/pos/customer")), 1);
        // Earlier loads may be in the log as well, so the last one is compared with the upload's
        // position.
        QTRY_VERIFY(f.calls().lastIndexOf(QStringLiteral("GET /api/res/live-tables")) > uploadAt);
        QTRY_COMPARE(f.shown().first(), QStringLiteral("T4=") + cart::signature(Json::array({line(1, 2, 2)})));

        // Online polls upload nothing more.
        f.poll();
        f.poll();
        QCOMPARE(f.uploads(), 1);
        QCOMPARE(f.notices.size(), 1);
    }

    // A reply that may not have reached the server keeps the sale queued and
    // the table free; a refused sale leaves the queue, kept as refused, and
    // the cashier reads why.
    void keptQueued_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("notice");
        const QString ok = QStringLiteral(R"({"status":true,"synced_ids":["OFF-1"]})");
        // The reply would confirm OFF-1, but its 3000 ms delay is far beyond the scaled 500 ms
        // timeout, so the board gives up before it arrives.
        QTest::newRow("slow server") << 200 << ok << 3000 << false << QString();
        QTest::newRow("dropped reply") << 200 << ok << 0 << true << QString();
        QTest::newRow("503 page") << 503 << QStringLiteral("<html><body>Bad gateway</body></html>") << 0 << false
                                  << QString();
        // The body confirms the sale while the status says 500: the status decides, and the sale
        // stays queued.
        QTest::newRow("500 json") << 500 << QStringLiteral(R"({"status":true,"synced_ids":["OFF-1"]})") << 0 << false
                                  << QString();
        QTest::newRow("refused") << 422 << QStringLiteral(R"({"status":false,"message":"Table T4 is closed"})") << 0
                                 << false
                                 << QStringLiteral(
                                        "The server refused a queued sale (Table T4 is closed). It is kept on this "
                                        "terminal as refused and is not sent again.");
    }
    void keptQueued()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(QString, notice);
        Uploading f;
        RequestFrame::setTimeoutScaleForTest(0.05);  // the upload's 10 s: 500 ms
        ScriptedServer::Reply r{status, body.toStdString()};
        r.delayMs = delayMs;
        r.drop = drop;
        f.server.on("POST", "/api/res/sync-sales", r);
        auto& b = f.start();
        QCoro::waitFor(b.syncOfflineData());
        // At least one and not exactly one: this test does not fix how often a failed upload is
        // tried.
        QVERIFY(f.uploads() >= 1);
        // The refusal is the one row with a notice, so the notice text also tells which outcome to
        // expect.
        const bool refused = !notice.isEmpty();
        QCOMPARE(queuedIds(), refused ? QStringList() : QStringList{QStringLiteral("OFF-1")});
        if (!refused)
            QVERIFY(b._pendingOfflineTables.contains(QStringLiteral("T4")));
        const auto row = MoneyJournal::find(QStringLiteral("res_sale"), QStringLiteral("OFF-1"));
        // A missing journal row and a row in another state both compare as not refused.
        QCOMPARE(row && row->state == MoneyJournal::State::Refused, refused);
        QCOMPARE(f.texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), 0);  // no reload
    }

    // A second call while the board uploads runs once after it (for what was
    // queued meanwhile); another upload in the process is refused while it runs.
    void neverTwoAtOnce()
    {
        Uploading f;
        std::atomic<int> inFlight{0}, most{0};
        f.server.on("POST", "/api/res/sync-sales", [&](const ScriptedServer::Request& req) {
            // Keeps the highest number of requests seen in progress together. The 300 ms sleep
            // holds each one open long enough for an overlapping upload to show.
            most = std::max(most.load(), ++inFlight);
            QThread::msleep(300);
            --inFlight;
            return acceptAll(req);
        });
        auto& b = f.start();
        auto first = b.syncOfflineData();
        QVERIFY(f.server.waitForRequests(1));  // the customer is on its way
        auto second = b.syncOfflineData();
        // Ready at once because the call leaves its work to the running upload, which is why
        // awaiting the first task is enough further down.
        QVERIFY(second.isReady());
        // Goes past the board, so the refusal has to come from offlineupload itself; an empty
        // result stands for it.
        auto other = offlineupload::uploadQueued(ApiService(), {});
        QVERIFY(other.isReady());
        QVERIFY(!QCoro::waitFor(std::move(other)).has_value());
        QTRY_COMPARE(f.uploads(), 1);
        // Queued once the server has counted the first upload, so OFF-2 cannot be in that body and
        // needs the second run.
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, queuedSale("OFF-2", "T5"))));
        QCoro::waitFor(std::move(first));

        QCOMPARE(f.uploads(), 2);
        QCOMPARE(most.load(), 1);
        // The first run already delivered the customer, so the second must not send it again.
        QCOMPARE(f.server.count("POST", "/api/pos/customer"), 1);
        QStringList sent;
        for (const auto& req : f.server.requests())
            if (req.path == "/api/res/sync-sales") {
                const Json body = json::parse(req.body).value_or(Json());
                for (const Json& s : json::member(body, "sales"))
                    sent << json::textOf(json::member(s, "offline_id"));
            }
        // Taken over both uploads together: OFF-1 was confirmed in the first and is not repeated
        // in the second.
        QCOMPARE(sent, (QStringList{QStringLiteral("OFF-1"), QStringLiteral("OFF-2")}));
        QCOMPARE(queuedIds(), QStringList());
        QVERIFY(!offlineupload::isUploading());
    }
};

POS_TEST_CLASS(BoardOfflineUploadTest)
#include "test_board_offline_upload.moc"
