#include "api_calls_table.h"
#include "api_fixture.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Starts a request without waiting for it; it ends by itself and counts in `ended`.
void launch(QCoro::Task<std::optional<Json>> task, std::shared_ptr<int> ended = {})
{
    [](QCoro::Task<std::optional<Json>> t, std::shared_ptr<int> n) -> QCoro::Task<> {
        co_await std::move(t);
        if (n)
            ++*n;
    }(std::move(task), std::move(ended));
}

// The process's peak resident memory in bytes (VmHWM), after `reset` the current one.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the peak afresh from what is resident now (Linux).
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace

// What the request frame does when the back office is slow, stalls, drops a
// connection or redirects.
class RequestFaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Polls that the server holds fill their pool; a sale does not wait
    // behind them and reaches the server once.
    void moneyNeverWaitsBehindPolls()
    {
        ApiFixture f;
        SessionKeys::writeToken(QStringLiteral("tok"));
        ScriptedServer::Reply held;
        held.never = true;
        f.server.on("GET", "/api/res/live-tables", held);
        f.server.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true})"});
        static const ApiService polls;  // outlives the requests left running
        auto pollsEnded = std::make_shared<int>(0);
        for (int i = 0; i < 8; ++i)
            launch(polls.fetchLiveTables(), pollsEnded);
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/live-tables") == 6; }));

        const ServerAnswer a = await(ApiService().postRetailCommand(ApiService::RetailCommand::Sale,
                                                                    Json{{"offline_id", "s-1"}, {"total", 5.0}}));
        // Answered while every poll was still held: it never waited for a pool's slot.
        QCOMPARE(*pollsEnded, 0);
        QCOMPARE(int(a.kind), int(ServerAnswer::Accepted));
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 1);
    }

    // An endpoint that never answers, or trickles a reply that never ends,
    // holds no connection past its time: the next request gets through.
    void stalledEndpointFreesItsConnections_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("never answers") << false;
        QTest::newRow("trickles a byte at a time") << true;
    }
    void stalledEndpointFreesItsConnections()
    {
        QFETCH(bool, trickle);
        ApiFixture f;
        RequestFrame::setTimeoutScaleForTest(0.05);  // polls: 300 ms
        ScriptedServer::Reply stalled;
        stalled.never = !trickle;
        stalled.trickle = trickle;
        f.server.on("GET", "/api/res/live-tables", stalled);
        f.server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        for (int i = 0; i < 6; ++i)
            QVERIFY(!await(ApiService().fetchLiveTables()).has_value());
        // Had the stalled requests kept their connections, this one would time out too.
        const auto orders = await(ApiService().fetchKitchenStatus());
        QVERIFY(orders.has_value());
    }

    // A reply without end, or one that says it is huge, is cut off at the
    // request's cap and counts as not reached; memory never follows it. A
    // reply that streams slower than the cap still ends at the time-out.
    void endlessOrHugeReplyIsCutOff_data()
    {
        QTest::addColumn<int>("chunk");        // bytes a piece of an endless reply; 0: not endless
        QTest::addColumn<int>("pauseMs");      // between the pieces
        QTest::addColumn<qint64>("declared");  // a Content-Length; -1: none
        QTest::addColumn<QString>("ending");   // "too large", "timed out", "read"
        constexpr qint64 cap = qint64(4) << 20;
        QTest::newRow("endless at full speed") << 256 * 1024 << 1 << qint64(-1) << "too large";
        QTest::newRow("says 8 GB") << 0 << 0 << (qint64(8) << 30) << "too large";
        QTest::newRow("endless, slowly: the time-out ends it") << 1024 << 20 << qint64(-1) << "timed out";
        QTest::newRow("exactly the cap is read") << 0 << 0 << cap << "read";
    }
    void endlessOrHugeReplyIsCutOff()
    {
        QFETCH(int, chunk);
        QFETCH(int, pauseMs);
        QFETCH(qint64, declared);
        QFETCH(QString, ending);
        constexpr qint64 cap = qint64(4) << 20;
        ApiFixture f;
        ScriptedServer::Reply r;
        r.floodChunk = size_t(chunk);
        r.floodPauseMs = pauseMs;
        r.declaredLength = declared;
        f.server.on("GET", "/api/res/live-tables", r);
        ApiRequest request;
        request.verb = "GET";
        request.url = f.server.url(QStringLiteral("/api/res/live-tables"));
        request.timeoutMs = 3000;
        if (ending == QLatin1String("timed out"))
            request.timeoutMs = 300;
        request.replyCap = cap;

        QVERIFY(resetPeakResident());
        const qint64 before = peakResidentBytes();
        const HttpOutcome o = await(RequestFrame::send(request));
        const qint64 grown = peakResidentBytes() - before;

        QCOMPARE(o.tooLarge, ending == QLatin1String("too large"));
        QCOMPARE(o.timedOut, ending == QLatin1String("timed out"));
        QCOMPARE(o.reached, ending == QLatin1String("read"));
        QCOMPARE(qint64(o.body.size()), ending == QLatin1String("read") ? cap : qint64(0));
        // The cap and the pieces in flight, never what the server kept sending.
        QVERIFY2(grown < 8 * cap + (qint64(32) << 20), qPrintable(QString::number(grown)));
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), 1);
        // The connection was let go: the next request gets its answer.
        f.server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        QVERIFY(await(ApiService().fetchKitchenStatus()).has_value());
    }

    // Each kind of request has the room it can need: an answer past its few
    // megabytes is cut off where the shop's data of the same size is read.
    void replyCapFollowsTheRequestKind()
    {
        ApiFixture f;
        SessionKeys::writeToken(QStringLiteral("tok"));
        ScriptedServer::Reply big;
        big.declaredLength = qint64(6) << 20;  // past an answer's cap, within a catalogue's
        f.server.on("POST", "/api/login", big);
        f.server.on("GET", "/api/pos/data", big);
        const Json signIn = await(ApiService().login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QVERIFY2(json::textOr(signIn["message"]).contains(QStringLiteral("larger than 4 MB")),
                 qPrintable(json::textOr(signIn["message"])));
        // Read whole: six megabytes of spaces are not JSON, which is another failure.
        const Json data = await(ApiService().fetchPosData());
        QVERIFY(!json::textOr(data["message"]).contains(QStringLiteral("larger than")));
    }

    // Sign-in no longer waits for ever.
    void signInHasATimeOut()
    {
        ApiFixture f;
        RequestFrame::setTimeoutScaleForTest(0.01);  // 20 s -> 200 ms
        ScriptedServer::Reply held;
        held.never = true;
        f.server.on("POST", "/api/login", held);
        // The server holds the request until it stops: only the till's own time-out ends it.
        const Json r = await(ApiService().login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QCOMPARE(r["success"], Json(false));
        QCOMPARE(f.server.count("POST", "/api/login"), 1);
        QVERIFY(!SessionKeys::authTokenOnly());
    }

    // A connection closed before the reply: Qt may send the request once
    // more by itself; every copy carries the same client id, so the back
    // office can book it once (the stand-in's test shows it does).
    void closedConnectionResendsTheSameClientId()
    {
        ApiFixture f;
        std::atomic<int> calls{0};
        f.server.on("POST", "/api/pos/direct-payment", ScriptedServer::Handler([&](const ScriptedServer::Request&) {
                        ScriptedServer::Reply r{200, R"({"success":true})"};
                        r.drop = calls++ == 0;
                        return r;
                    }));
        const Json body{{"offline_id", "p-1"}, {"amount", 10.0}};
        const ServerAnswer a = await(ApiService().postRetailCommand(ApiService::RetailCommand::DirectPayment, body));
        const auto requests = f.server.requests();
        QVERIFY(!requests.empty() && requests.size() <= 2);
        for (const auto& r : requests)
            QCOMPARE(json::textOr(json::member(parsed(r.body), "offline_id")), QStringLiteral("p-1"));
        // Either the resend was answered, or the attempt failed in transport: never a refusal.
        QVERIFY(a.kind == ServerAnswer::Accepted ? requests.size() == 2 : a.kind == ServerAnswer::NotReached);
    }

    // A redirect is the server's answer with its status: the body is never
    // sent to the new address, the token never leaves, and it is never a success.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(int, status);
        ApiFixture f;
        SessionKeys::writeToken(QStringLiteral("secret-tok"));
        ScriptedServer elsewhere;
        elsewhere.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true})"});
        elsewhere.on("GET", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true})"});
        ScriptedServer::Reply r{status, ""};
        r.location = elsewhere.url(QStringLiteral("/api/pos/sale")).toStdString();
        f.server.on("POST", "/api/pos/sale", r);

        const Json legacy = await(ApiService().submitSale(Json{{"offline_id", "s-9"}}));
        QCOMPARE(legacy["success"], Json(false));
        QCOMPARE(legacy["network_error"], Json(false));
        QCOMPARE(legacy["message"], Json("Server error: " + std::to_string(status)));
        const ServerAnswer a =
            await(ApiService().postRetailCommand(ApiService::RetailCommand::Sale, Json{{"offline_id", "s-9"}}));
        QCOMPARE(int(a.kind), int(ServerAnswer::Refused));
        QCOMPARE(a.status, status);
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 2);
        QVERIFY(elsewhere.requests().empty());
    }

    // After a failure, the first request that gets through says so.
    void reconnectionIsReported()
    {
        ApiFixture f;
        QSignalSpy spy(RequestFrame::reach(), &ServerReach::reconnected);
        const QString good = Deployment::apiBaseUrl();
        Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        f.server.on("GET", "/api/pos/daily-stats", ScriptedServer::Reply{200, R"({"success":true})"});
        await(ApiService().fetchDailyStats());
        QCOMPARE(spy.count(), 0);
        Deployment::overrideApiBaseUrl(good);
        await(ApiService().fetchDailyStats());
        QCOMPARE(spy.count(), 1);
        await(ApiService().fetchDailyStats());
        QCOMPARE(spy.count(), 1);
    }
};

POS_TEST_CLASS(RequestFaultsTest)
#include "test_request_faults.moc"
