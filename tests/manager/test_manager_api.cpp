/*
 * Tests the ManagerApi client in two ways: status and body pairs go straight into `_decode`, and
 * whole calls run against a scripted server whose last request is then inspected. `init` builds a
 * fresh fixture, clears the pass code and business name that ManagerApi holds between calls, and
 * stores the token "tok-9". A test scripts its replies first, awaits the call, then reads the
 * recorded request or the held values. Failures are turned from exceptions into plain values, so
 * their text and flags can be compared like data.
 */
#include "manager/manager_api.h"
#include "server/api_fixture.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"
#include "support/test_runner.h"

#include <QTest>
#include <memory>

namespace {

// Holds what a ManagerApiException said after its catch block has ended. `thrown` separates a call
// that succeeded, which leaves the defaults, from one that failed with an empty message and no
// rejection.
struct Failure {
    QString message;
    bool rejected = false;
    bool thrown = false;
};

// Runs the decoder directly, with no server or event loop. Only ManagerApiException is turned into
// a value; another exception type would pass through to the test.
Failure decodeFailure(int status, const QByteArray& body)
{
    try {
        ManagerApi::_decode(status, body);
    } catch (const ManagerApiException& e) {
        return {e.message, e.rejected, true};
    }
    return {};
}

// The failure a call ends in (the exception is caught inside a coroutine:
// one escaping QCoro::waitFor would leave its event loop running).
template <typename T> Failure failureOf(QCoro::Task<T>&& task)
{
    // The task is a by-value parameter, so it is moved into the coroutine's own frame and stays
    // alive across the suspension without relying on a capture in the temporary lambda.
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<Failure> {
        Failure f;
        try {
            co_await std::move(t);
        } catch (const ManagerApiException& e) {
            f = Failure{e.message, e.rejected, true};
        }
        co_return f;
    }(std::move(task)));
}

}  // namespace

// The manager client: reply decoding, headers per call, the overview query,
// the unlock's held values and the transport failures.
class ManagerApiTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiFixture> _f;
    // No shop session at hand: the stored session keys' token.
    const ManagerApi::Session _api = ManagerApi::Session::of(nullptr);

    // `path` is the part after the manager prefix: "/products" here answers
    // /api/retail-manager/products, the full path that transportFailures registers on the server
    // itself.
    void replyMgr(const std::string& method, const std::string& path, int status, const std::string& body)
    {
        _f->reply(method, "/retail-manager" + path, status, body);
    }

private Q_SLOTS:
    // The pass code and business name outlive a single test, so they are cleared here. A QVERIFY
    // that fails in `init` makes QtTest skip the test function.
    void init()
    {
        _f = std::make_unique<ApiFixture>();
        ManagerApi::passcode.reset();
        ManagerApi::businessName.clear();
        QVERIFY(SessionKeys::writeToken(QStringLiteral("tok-9")));
    }
    void cleanup()
    {
        ManagerApi::passcode.reset();
        _f.reset();
    }

    // The rows fix which text wins. Field errors come first for a 422, then the server's
    // `message`, then a generic text with the status. 403 and 429 have texts of their own.
    void decodeFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rejected");
        // Lists and bare strings are both accepted as field errors: "a" gives A and B, "b" gives
        // C, joined by line breaks in that order.
        QTest::newRow("422 errors flattened")
            << 422 << QByteArray(R"({"errors":{"a":["A","B"],"b":"C"}})") << "A\nB\nC" << false;
        QTest::newRow("422 empty errors") << 422 << QByteArray(R"({"errors":{}})") << "Please check the form." << false;
        // A list under `errors` is not read as field errors, so "x" never shows. The next row
        // proves that `message` is still used in that case.
        QTest::newRow("422 errors not an object")
            << 422 << QByteArray(R"({"errors":["x"]})") << "Server error (422)." << false;
        QTest::newRow("422 errors list, message")
            << 422 << QByteArray(R"({"errors":["x"],"message":"Bad"})") << "Bad" << false;
        // A body that is not JSON fails even with status 200. It gets the longer text ending in
        // "Please try again.", while a JSON object without a message gets the short one, as in the
        // 401 row.
        QTest::newRow("200 empty body") << 200 << QByteArray() << "Server error (200). Please try again." << false;
        QTest::newRow("502 html page") << 502 << QByteArray("<html>Bad gateway</html>")
                                       << "Server error (502). Please try again." << false;
        // The 403 rows are the ones with `rejected` set. A null message counts as missing and
        // gives the default text, while the number 42 in the next row is shown as "42".
        QTest::newRow("403 null message")
            << 403 << QByteArray(R"({"message":null})") << "Wrong manager passcode." << true;
        QTest::newRow("403 number message") << 403 << QByteArray(R"({"message":42})") << "42" << true;
        QTest::newRow("403 own message") << 403 << QByteArray(R"({"message":"Code changed"})") << "Code changed"
                                         << true;
        // The server's "slow down" is dropped: a 429 shows the client's own text.
        QTest::newRow("429") << 429 << QByteArray(R"({"message":"slow down"})")
                             << "Too many tries. Wait a minute and try again." << false;
        QTest::newRow("401 without message") << 401 << QByteArray("{}") << "Server error (401)." << false;
        QTest::newRow("500 with message") << 500 << QByteArray(R"({"message":"Down"})") << "Down" << false;
    }
    void decodeFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, rejected);
        const Failure f = decodeFailure(status, body);
        // Checked first, so a body that decodes normally is reported as such and not as a message
        // that differs.
        QVERIFY(f.thrown);
        QCOMPARE(f.message, message);
        QCOMPARE(f.rejected, rejected);
    }

    // Callers read replies by key, so a list or null is placed under "data": [1,2] becomes
    // {"data":[1,2]}. An object comes back as it is, for 201 as well as 200.
    void decodeSuccessWrapsNonObjects()
    {
        QCOMPARE(ManagerApi::_decode(200, R"([1,2])"), parsed(R"({"data":[1,2]})"));
        QCOMPARE(ManagerApi::_decode(201, R"({"b":1,"a":2})"), parsed(R"({"b":1,"a":2})"));
        QCOMPARE(ManagerApi::_decode(200, "null"), parsed(R"({"data":null})"));
    }

    // Which headers each call sends: a JSON content type only with a body, the
    // pass code while one is held (the unlock carries the one still held).
    void headersPerCall()
    {
        replyMgr("POST", "/unlock", 200, R"({"business":"Shah"})");
        replyMgr("POST", "/products/7/toggle-pos", 200, R"({"is_active":false})");
        replyMgr("GET", "/products", 200, R"({"products":[]})");
        replyMgr("PATCH", "/products/7", 200, R"({"product":{}})");
        replyMgr("DELETE", "/combos/3", 200, R"({"message":"ok"})");

        // No pass code is held yet, since `init` cleared it, so this call shows the plain set of
        // headers. "tok-9" comes from the stored keys, because `_api` was made from a null shop
        // session.
        await(ManagerApi::products(_api));
        auto r = _f->server.last();
        QCOMPARE(r.header("authorization"), std::string("Bearer tok-9"));
        QCOMPARE(r.header("accept"), std::string("application/json"));
        QVERIFY(!r.hasHeader("x-manager-passcode"));
        QVERIFY(!r.hasHeader("content-type"));

        ManagerApi::passcode = QStringLiteral("1111");  // still held from an earlier unlock
        await(ManagerApi::unlock(_api, QStringLiteral("2468")));
        r = _f->server.last();
        // The header has the code held before the call and the body has the new one. Only after
        // the reply is accepted does "2468" replace "1111" as the held code.
        QCOMPARE(r.header("x-manager-passcode"), std::string("1111"));
        QCOMPARE(r.header("content-type"), std::string("application/json"));
        QCOMPARE(parsed(r.body), parsed(R"({"passcode":"2468"})"));
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("2468"));
        QCOMPARE(ManagerApi::businessName, QStringLiteral("Shah"));

        // A POST without a body: the content type depends on the body, not on the method.
        await(ManagerApi::togglePos(_api, 7));
        r = _f->server.last();
        QCOMPARE(r.header("x-manager-passcode"), std::string("2468"));
        QVERIFY(!r.hasHeader("content-type"));
        QVERIFY(r.body.empty());

        await(ManagerApi::updateProduct(_api, 7, parsed(R"({"name":"Rice","selling_price":"12.50"})")));
        r = _f->server.last();
        QCOMPARE(r.header("content-type"), std::string("application/json"));
        // Compared as raw text, so the price must go out as the string "12.50" and not as a number
        // that could lose its last zero.
        QCOMPARE(r.body, std::string(R"({"name":"Rice","selling_price":"12.50"})"));

        await(ManagerApi::removeCombo(_api, 3));
        r = _f->server.last();
        QVERIFY(!r.hasHeader("content-type"));
        QCOMPARE(r.header("x-manager-passcode"), std::string("2468"));

        // Without any stored token there is no Authorization header.
        QVERIFY(SessionKeys::removeAll());
        // `_api` is older than the removal of the keys, yet the header is gone: the token is
        // looked up for each request and not copied when the session is made.
        await(ManagerApi::products(_api));
        QVERIFY(!_f->server.last().hasHeader("authorization"));
    }

    // Requests carry the token of the session they are handed, whatever
    // session is current.
    void tokenOfTheHandedSession_data()
    {
        QTest::addColumn<QString>("handed");  // "shop", "ended shop", "token", "none"
        QTest::addColumn<QString>("authorization");
        QTest::newRow("a live shop") << "shop"
                                     << "Bearer tok-9";
        QTest::newRow("a shop signed out meanwhile: the stored keys") << "ended shop"
                                                                      << "Bearer tok-9";
        QTest::newRow("its own token, another session current") << "token"
                                                                << "Bearer tok-h";
        QTest::newRow("no token, another session current") << "none"
                                                           << "";
    }
    void tokenOfTheHandedSession()
    {
        QFETCH(QString, handed);
        QFETCH(QString, authorization);
        replyMgr("GET", "/products", 200, R"({"products":[]})");
        // A second session is made current only to show that it is not consulted: the "token" row
        // must send tok-h and the "none" row nothing.
        auto current = std::make_unique<ShopSession>();
        ShopSession::setCurrent(current.get());
        auto shop = std::make_unique<ShopSession>();
        // Stays as constructed in the "none" row, which expects no Authorization header although
        // the stored keys still have tok-9.
        ManagerApi::Session session;
        if (handed == QLatin1String("shop") || handed == QLatin1String("ended shop"))
            session = ManagerApi::Session::of(shop.get());
        else if (handed == QLatin1String("token"))
            session.token = [] { return std::optional<QString>(QStringLiteral("tok-h")); };
        // The shop is destroyed after the session was made from it and before the request is sent,
        // so the session has to cope with a shop that is gone and fall back to the stored keys.
        if (handed == QLatin1String("ended shop"))
            shop.reset();
        await(ManagerApi::products(session));
        const auto r = _f->server.last();
        // An empty expectation means the header is absent, not sent with an empty value.
        if (authorization.isEmpty())
            QVERIFY(!r.hasHeader("authorization"));
        else
            QCOMPARE(r.header("authorization"), authorization.toStdString());
    }

    void overviewQuery_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("target");
        // Empty dates and a search that trims to nothing are left out of the query, while range
        // and page are still sent.
        QTest::newRow("no dates, blank search") << ""
                                                << ""
                                                << "   " << 1 << "/api/retail-manager/overview?range=today&page=1";
        // "  rice " is trimmed to "rice". The whole target is compared, so the order of the
        // parameters is fixed too.
        QTest::newRow("dates and a word")
            << "2026-12-01"
            << "2026-12-14"
            << "  rice " << 2 << "/api/retail-manager/overview?range=today&from=2026-12-01&to=2026-12-14&q=rice&page=2";
        // A bare + may be read as a space by the receiver, and a bare & would start a new
        // parameter, so they must travel as %2B and %26.
        QTest::newRow("plus and space encoded")
            << ""
            << ""
            << "d+e f&g" << 1 << "/api/retail-manager/overview?range=today&q=d%2Be%20f%26g&page=1";
    }
    void overviewQuery()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, q);
        QFETCH(int, page);
        QFETCH(QString, target);
        replyMgr("GET", "/overview", 200, R"({"kpi":{}})");
        await(ManagerApi::overview(_api, QStringLiteral("today"), from, to, q, page));
        QCOMPARE(QString::fromStdString(_f->server.last().target), target);
        // Reads the search back as the server decoded it. Limited to the row with a plus, since
        // the blank search sends no "q" to look up.
        if (q.contains(QLatin1Char('+')))
            QCOMPARE(QString::fromStdString(_f->server.last().params.at("q")), q.trimmed());
    }

    // A refused unlock keeps what was held; an accepted one without a name clears it.
    void unlockHeldValues()
    {
        ManagerApi::passcode = QStringLiteral("1357");
        ManagerApi::businessName = QStringLiteral("Old");
        replyMgr("POST", "/unlock", 403, R"({"message":"Wrong manager passcode."})");
        const Failure f = failureOf(ManagerApi::unlock(_api, QStringLiteral("0000")));
        QVERIFY(f.rejected);
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("1357"));
        QCOMPARE(ManagerApi::businessName, QStringLiteral("Old"));

        // A null business counts as no name. "Old" must not stay beside the new code, or the
        // console could show the wrong shop.
        replyMgr("POST", "/unlock", 200, R"({"success":true,"business":null})");
        await(ManagerApi::unlock(_api, QStringLiteral("2468")));
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("2468"));
        QCOMPARE(ManagerApi::businessName, QString());
    }

    // A large reply is decoded on a worker, with the same answers as a small one.
    void largeRepliesDecodeTheSame_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("message");  // "" = the map comes back
        QTest::addColumn<bool>("rejected");
        QTest::newRow("200 list") << 200 << false << "" << false;
        QTest::newRow("403") << 403 << false << "big" << true;
        QTest::newRow("500 html page") << 500 << true << "Server error (500). Please try again." << false;
    }
    void largeRepliesDecodeTheSame()
    {
        QFETCH(int, status);
        QFETCH(bool, html);
        QFETCH(QString, message);
        QFETCH(bool, rejected);
        // The padding alone has the threshold's length, so each body built around it is larger
        // than that.
        const std::string padding(ManagerApi::kWorkerDecodeFrom, 'x');
        // The 200 row carries "message" too, which must not turn a successful reply into a
        // failure.
        const std::string body = html ? "<html>" + padding + "</html>"
                                      : "{\"message\":\"big\",\"products\":[{\"id\":1,\"name\":\"" + padding + "\"}]}";
        replyMgr("GET", "/products", status, body);
        if (message.isEmpty()) {
            const Json reply = await(ManagerApi::products(_api));
            // Comparing the length shows that the long name came through whole, without printing
            // it when the check fails.
            QCOMPARE(reply["products"][0]["name"].get_ref<const std::string&>().size(), padding.size());
            return;
        }
        const Failure f = failureOf(ManagerApi::products(_api));
        QVERIFY(f.thrown);
        QCOMPARE(f.message, message);
        QCOMPARE(f.rejected, rejected);
    }

    void transportFailures()
    {
        // A server that never answers: the 20 s limit (scaled down) gives the slow text.
        RequestFrame::setTimeoutScaleForTest(0.01);
        // At a scale of 0.01 the 20 s limit becomes 200 ms.
        _f->server.on("GET", "/api/retail-manager/products",
                      ScriptedServer::Reply{200, "{}", "application/json", 0, true});
        Failure f = failureOf(ManagerApi::products(_api));
        QCOMPARE(f.message, QStringLiteral("The server is taking too long. Check the internet and try again."));
        QVERIFY(!f.rejected);

        // Nothing listening.
        Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:1/api"));
        // Back to full length, so the next failure comes from the refused connection and not from
        // a shortened limit.
        RequestFrame::setTimeoutScaleForTest(1.0);
        f = failureOf(ManagerApi::products(_api));
        QCOMPARE(f.message, QStringLiteral("No internet connection. The Manager section needs to be online."));
        QVERIFY(!f.rejected);
    }
};

POS_TEST_CLASS(ManagerApiTest)
#include "test_manager_api.moc"
