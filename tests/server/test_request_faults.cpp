#include "api_calls_table.h"
#include "api_fixture.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/test_runner.h"
#include "support/widgets.h"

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
