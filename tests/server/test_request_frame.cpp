/*
 * Checks what leaves the till and what it makes of the reply, by running real API calls against a
 * scripted local server. Most tests store tokens or script a reply, run one call or all of them,
 * then read the requests the server recorded: headers, path, body. Others look at the result, the
 * log or the signals of RequestFrame. Base address, stored tokens, time-out scale and reach object
 * are reached through static or singleton access, so each test has to set what it depends on
 * before it starts a call.
 */
#include "api_calls_table.h"
#include "api_fixture.h"
#include "core/prefs_store.h"
#include "platform/secret_box.h"
#include "server/api_service.h"
#include "server/api_urls.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/test_runner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QSslConfiguration>
#include <QTest>

// Addresses, the token lookup and the header sets.
class RequestFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The peer check is in force before any request can leave: both
    // managers exist only once it is set.
    void peersAreVerifiedBeforeAnyRequest()
    {
        // Both accessors are called first, so both managers exist by the time the default
        // configuration is read below.
        QVERIFY(RequestFrame::network());
        QVERIFY(RequestFrame::moneyNetwork());
        // Qt's own default mode is AutoVerifyPeer, so an exact VerifyPeer shows that the mode was
        // set on purpose. The default configuration is process-wide and is taken up by requests
        // that bring no configuration of their own.
        QCOMPARE(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    }

    // Only a whole last segment "/api" is cut off, with or without a slash after it. "/v2" stays
    // because it is another segment, and "/myapi" stays although it ends in the same letters.
    void host_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("host");
        QTest::newRow("with prefix") << "https://bo.example/api"
                                     << "https://bo.example";
        QTest::newRow("trailing slash") << "https://bo.example/api/"
                                        << "https://bo.example";
        QTest::newRow("other prefix") << "https://bo.example/v2"
                                      << "https://bo.example/v2";
        QTest::newRow("prefix only inside a word") << "https://bo.example/myapi"
                                                   << "https://bo.example/myapi";
    }
    void host()
    {
        QFETCH(QString, base);
        QFETCH(QString, host);
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(base);
        QCOMPARE(ApiUrls::_host(), host);
        QCOMPARE(ApiUrls::kitchenStatus(), host + "/api/chef/kitchen-status");
    }

    // Which token each request carries, by what is stored.
    void tokenLookup_data()
    {
        // The rows fix the order of the lookup: auth_token first, then authToken, then token. Some
        // calls read auth_token alone and go out without a header when it is absent, even if an
        // older key holds a token.
        QTest::addColumn<QString>("authToken");     // sealed into auth_token; "-" = absent
        QTest::addColumn<QString>("legacyPlain");   // auth_token stored plain (an older install); "-" = absent
        QTest::addColumn<QString>("authTokenKey");  // authToken; "-" = absent
        QTest::addColumn<QString>("tokenKey");      // token; "-" = absent
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("expected");  // Authorization value; "-" = no header
        QTest::newRow("sealed token on a sale") << "tok-1"
                                                << "-"
                                                << "-"
                                                << "-"
                                                << "submitSale"
                                                << "Bearer tok-1";
        QTest::newRow("sealed token on a hold") << "tok-1"
                                                << "-"
                                                << "-"
                                                << "-"
                                                << "holdResCart"
                                                << "Bearer tok-1";
        QTest::newRow("plain legacy value still reads") << "-"
                                                        << "old-1"
                                                        << "-"
                                                        << "-"
                                                        << "fetchLiveTables"
                                                        << "Bearer old-1";
        QTest::newRow("authToken only: sale sends it") << "-"
                                                       << "-"
                                                       << "legacy"
                                                       << "-"
                                                       << "submitSale"
                                                       << "Bearer legacy";
        // The same store as in the row before, but with another result: a hold does not fall back
        // to authToken. The hold delete and the passcode check below follow the same narrow rule,
        // while the app order uses the full lookup again.
        QTest::newRow("authToken only: hold sends none") << "-"
                                                         << "-"
                                                         << "legacy"
                                                         << "-"
                                                         << "holdResCart"
                                                         << "-";
        QTest::newRow("authToken only: hold delete sends none") << "-"
                                                                << "-"
                                                                << "legacy"
                                                                << "-"
                                                                << "deleteHoldCart"
                                                                << "-";
        QTest::newRow("authToken only: passcode sends none") << "-"
                                                             << "-"
                                                             << "legacy"
                                                             << "-"
                                                             << "verifyDeletePasscode"
                                                             << "-";
        QTest::newRow("authToken only: app order uses the lookup") << "-"
                                                                   << "-"
                                                                   << "legacy"
                                                                   << "-"
                                                                   << "rejectAppOrder"
                                                                   << "Bearer legacy";
        QTest::newRow("token only") << "-"
                                    << "-"
                                    << "-"
                                    << "t3"
                                    << "fetchKitchenStatus"
                                    << "Bearer t3";
        // All three places matter here: "a" is sent although "b" and "c" are stored too. The next
        // row takes "a" away, and "b" must then win over "c".
        QTest::newRow("auth_token wins") << "a"
                                         << "-"
                                         << "b"
                                         << "c"
                                         << "deleteSale"
                                         << "Bearer a";
        QTest::newRow("authToken before token") << "-"
                                                << "-"
                                                << "b"
                                                << "c"
                                                << "postLogout"
                                                << "Bearer b";
        QTest::newRow("sign-in never sends one") << "a"
                                                 << "-"
                                                 << "-"
                                                 << "-"
                                                 << "login"
                                                 << "-";
    }
    void tokenLookup()
    {
        QFETCH(QString, authToken);
        QFETCH(QString, legacyPlain);
        QFETCH(QString, authTokenKey);
        QFETCH(QString, tokenKey);
        QFETCH(QString, call);
        QFETCH(QString, expected);
        ApiFixture f;
        auto& store = PrefsStore::instance();
        // A "-" skips the write, so the key is really absent and not stored as an empty text. The
        // plain value below goes to the same key as the sealed one, so a row may fill only one of
        // these two columns.
        if (authToken != "-")
            SessionKeys::writeToken(authToken);
        if (legacyPlain != "-")
            store.setString("auth_token", legacyPlain);
        if (authTokenKey != "-")
            store.setString("authToken", authTokenKey);
        if (tokenKey != "-")
            store.setString("token", tokenKey);
        // Only one endpoint gets a reply here. For the other calls the answer does not matter,
        // since the test reads nothing but the header of the request that arrived.
        f.server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        allApiCalls().at(call.toStdString()).run();
        // Must come before last(): there has to be a recorded request to look at.
        QVERIFY(f.server.waitForRequests(1));
        const auto r = f.server.last();
        if (expected == "-")
            QVERIFY(!r.hasHeader("authorization"));
        else
            QCOMPARE(QString::fromStdString(r.header("authorization")), expected);
    }

    // Without any token every request still goes out, and none carries "Authorization".
    void noTokenNoAuthorization()
    {
        ApiFixture f;
        // One copy of the table serves both loops and the size check, so the calls that were run
        // are the same ones that are counted.
        const auto calls = allApiCalls();
        for (const auto& [name, c] : calls)
            c.run();
        const auto reqs = f.server.requests();
        // The total must equal the number of calls. A total alone could hide one call that sent
        // twice and another that sent nothing, so the loop below also looks for each call's method
        // and path. It asks for at least one, because two calls sharing an address would be
        // counted together.
        QCOMPARE(reqs.size(), calls.size());
        for (const auto& r : reqs)
            QVERIFY2(!r.hasHeader("authorization"), r.path.c_str());
        for (const auto& [name, c] : calls)
            QVERIFY2(f.server.count(c.method, c.path) >= 1, name.c_str());
    }

    // Between them the rows cover the four combinations of the two headers: both, only Accept,
    // only Content-Type, and neither. A call that moves to another set changes what goes over the
    // wire and fails its row.
    void headerSets_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("contentType");  // "-" = none
        QTest::addColumn<QString>("accept");       // "-" = none
        QTest::newRow("J") << "submitSale"
                           << "application/json"
                           << "application/json";
        QTest::newRow("R") << "fetchDailyStats"
                           << "-"
                           << "application/json";
        QTest::newRow("H") << "holdResCart"
                           << "application/json"
                           << "-";
        QTest::newRow("A") << "deleteHoldCart"
                           << "-"
                           << "-";
        QTest::newRow("A printer") << "deleteResPrinter"
                                   << "-"
                                   << "-";
        QTest::newRow("F") << "login"
                           << "application/x-www-form-urlencoded; charset=utf-8"
                           << "application/json";
        QTest::newRow("J via the header lookup") << "markAppOrderReceived"
                                                 << "application/json"
                                                 << "application/json";
        QTest::newRow("R at the root") << "fetchKitchenStatus"
                                       << "-"
                                       << "application/json";
    }
    void headerSets()
    {
        QFETCH(QString, call);
        QFETCH(QString, contentType);
        QFETCH(QString, accept);
        ApiFixture f;
        SessionKeys::writeToken("tok");
        allApiCalls().at(call.toStdString()).run();
        QVERIFY(f.server.waitForRequests(1));
        const auto r = f.server.last();
        // "-" becomes QString(), which compares equal to the empty text expected for a header that
        // was not sent; QString's comparison does not tell null from empty.
        QCOMPARE(QString::fromStdString(r.header("content-type")), contentType == "-" ? QString() : contentType);
        QCOMPARE(QString::fromStdString(r.header("accept")), accept == "-" ? QString() : accept);
        // Sign-in is left out because it carries no token even when one is stored, as the last row
        // of tokenLookup_data() requires.
        if (call != "login")
            QCOMPARE(QString::fromStdString(r.header("authorization")), QStringLiteral("Bearer tok"));
    }

    // Every method has the time-out of its kind of work, or none. Time-outs
    // shrink 200-fold: a timed request gives up on a server that never
    // answers after its own time; an untimed one waits for a slow answer.
    void timeouts_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("timeoutMs");  // 0 = none
        // The name is also the key looked up in allApiCalls(), so it has to be spelled as it is
        // there. Nothing here compares the two tables: a call added to the other one is not
        // checked for its time-out until it gets a row.
        const std::pair<const char*, int> table[] = {{"login", 20000},
                                                     {"postLogout", 6000},
                                                     {"fetchPosData", 0},
                                                     {"submitSale", 20000},
                                                     {"submitDirectPayment", 20000},
                                                     {"submitCashOut", 20000},
                                                     {"fetchDailyStats", 0},
                                                     {"fetchSalesHistory", 0},
                                                     {"deleteSale", 0},
                                                     {"createCustomer", 6000},
                                                     {"fetchKitchenStatus", 6000},
                                                     {"postCustomerTransaction", 8000},
                                                     {"submitResSale", 6000},
                                                     {"submitResExpense", 6000},
                                                     {"setCustomerSuspicious", 8000},
                                                     {"syncOfflineResSales", 10000},
                                                     {"syncOfflineResExpenses", 10000},
                                                     {"fetchResSalesHistory", 6000},
                                                     {"fetchLiveTables", 6000},
                                                     {"fetchResPosData", 6000},
                                                     {"syncLiveResCart", 6000},
                                                     {"holdResCart", 0},
                                                     {"deleteHoldCart", 0},
                                                     {"deleteResSale", 0},
                                                     {"verifyDeletePasscode", 0},
                                                     {"fetchResPrinters", 0},
                                                     {"saveResPrinter", 0},
                                                     {"deleteResPrinter", 0},
                                                     {"fetchAggregatorChannels", 8000},
                                                     {"createResTable", 0},
                                                     {"updateResTable", 12000},
                                                     {"renameResFloor", 12000},
                                                     {"confirmAppDinePayment", 10000},
                                                     {"rejectAppOrder", 0},
                                                     {"markAppOrderReady", 0},
                                                     {"markAppOrderReceived", 0}};
        for (const auto& [name, ms] : table)
            QTest::newRow(name) << QString::fromLatin1(name) << ms;
    }
    void timeouts()
    {
        QFETCH(QString, call);
        QFETCH(int, timeoutMs);
        ApiFixture f;
        // Has to be set before the call runs. At 0.005 a time-out of 20000 ms becomes 100 ms and
        // one of 6000 ms becomes 30 ms, which keeps the whole table quick.
        RequestFrame::setTimeoutScaleForTest(0.005);
        const auto c = allApiCalls().at(call.toStdString());
        // The delay for untimed calls. It is longer than 6 to 12 seconds scaled down (30 to 60
        // ms), so an untimed call that was given such a time-out would end before its answer came.
        const int slowMs = 100;
        ScriptedServer::Reply reply{200, "{}", "application/json", slowMs};
        // A timed call gets no answer at all, so nothing but its time-out can end it. An untimed
        // call gets "{}" after slowMs; without that answer it would wait for ever.
        reply.never = timeoutMs > 0;
        f.server.on(c.method, c.path, reply);
        // Static because a Qt message handler is a plain function pointer: the lambda below cannot
        // capture, but it may use a static local. The list survives from row to row, so it is
        // cleared each time.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        QElapsedTimer t;
        t.start();
        // The timing relies on run() coming back only when the call is over.
        c.run();
        const qint64 took = t.elapsed();
        // Put back before the first check. A failed QVERIFY2 returns from the function at once and
        // would leave the handler installed for the tests that follow.
        qInstallMessageHandler(previous);
        // The division by 200 repeats the scale of 0.005 set above; the two must be changed
        // together.
        const qint64 expected = timeoutMs > 0 ? timeoutMs / 200 : slowMs;
        // Only a lower limit, with slack for coarse timers: 30 ms expected passes from 22 ms (27 -
        // 5), 100 ms from 85 ms. There is no upper limit, as a busy machine may be late; the exact
        // time-out is read from the log below.
        QVERIFY2(took >= expected * 9 / 10 - 5, qPrintable(QString::number(took)));
        // The request ended by its own time-out, the one set for this call (the server never answers).
        // (A connection that was not free in time ends by the same time-out, unsent.)
        const QString ended = QStringLiteral(" %1 ms").arg(RequestFrame::effectiveTimeoutMs(timeoutMs));
        auto isTimeOut = [](const QString& l) { return l.contains(QLatin1String("timed out")); };
        const bool timedOut = std::any_of(logged.cbegin(), logged.cend(), isTimeOut);
        // The line must both speak of a time-out and end with this call's own time. The blank at
        // the start of `ended` matters: " 30 ms" does not match a line ending in "130 ms". An
        // untimed call must have logged no time-out.
        if (timeoutMs > 0)
            QVERIFY2(std::any_of(logged.cbegin(), logged.cend(),
                                 [&](const QString& l) { return isTimeOut(l) && l.endsWith(ended); }),
                     qPrintable(logged.join(QLatin1Char('\n'))));
        else
            QVERIFY(!timedOut);
    }

    // Unescaped, a "/" would split the name into two segments, "?" would start a query and "#" a
    // fragment, which is not sent at all. Dots need no escape in a URL, so ".." comes back
    // unchanged.
    void pathSegments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank and hash") << "Delivery #3"
                                        << "Delivery%20%233";
        QTest::newRow("slash") << "T/1"
                               << "T%2F1";
        QTest::newRow("blank") << "a b"
                               << "a%20b";
        QTest::newRow("dots stay one segment") << ".."
                                               << "..";
        QTest::newRow("query marks") << "x?y=1&z"
                                     << "x%3Fy%3D1%26z";
        // Letters outside ASCII are escaped byte by byte in UTF-8: four code points of three bytes
        // give twelve escapes, followed by %20 for the blank and a plain 1.
        QTest::newRow("unicode") << "मेज़ 1"
                                 << "%E0%A4%AE%E0%A5%87%E0%A4%9C%E0%A4%BC%201";
    }
    // Names placed in a path stay one segment on the wire, whichever request carries them.
    void pathSegments()
    {
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QCOMPARE(pathSegment(name), encoded);
        ApiFixture f;
        ApiService api;
        // Each call is awaited before the next starts, so the requests arrive in this order and
        // can be checked by index below. Their results are not used.
        await(api.deleteHoldCart(name));
        await(api.deleteSale(name));
        await(api.deleteResPrinter(name));
        const auto reqs = f.server.requests();
        // Checked before the list is indexed. It also holds for "..", where all three requests
        // must still go out.
        QCOMPARE(reqs.size(), size_t(3));
        if (name == "..")
            return;  // the HTTP client folds dot segments; the server never sees a name there
        QCOMPARE(QString::fromStdString(reqs[0].target), "/api/res/hold-cart/" + encoded);
        QCOMPARE(QString::fromStdString(reqs[1].target), "/api/pos/sale/" + encoded);
        QCOMPARE(QString::fromStdString(reqs[2].target), "/api/res/printers/" + encoded);
    }

    // Reply text is decoded by its declared charset; JSON without one is UTF-8.
    // A body of megabytes, taken as it arrives, comes whole and in order.
    void replyCharset_data()
    {
        // The letter é is the two bytes C3 A9 in UTF-8 and the single byte E9 in Latin-1. E9
        // followed by a quote is not valid UTF-8, so the Latin-1 rows pass only if the declared
        // charset is followed.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("pad");
        QTest::newRow("utf-8 by default")
            << QByteArray("{\"status\":true,\"n\":\"caf\xC3\xA9\"}") << "application/json" << 0;
        QTest::newRow("latin-1 declared")
            << QByteArray("{\"status\":true,\"n\":\"caf\xE9\"}") << "application/json; charset=ISO-8859-1" << 0;
        QTest::newRow("utf-8, megabytes")
            << QByteArray("{\"status\":true,\"n\":\"caf\xC3\xA9\"}") << "application/json" << 6 * 1024 * 1024;
        QTest::newRow("latin-1 declared, megabytes") << QByteArray("{\"status\":true,\"n\":\"caf\xE9\"}")
                                                     << "application/json; charset=ISO-8859-1" << 3 * 1024 * 1024;
    }
    void replyCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(int, pad);
        // Distinct bytes all along, so a piece lost, doubled or out of order shows.
        QByteArray filler;
        // Gives "0 1 2 3 " and so on until at least `pad` bytes are there. With a pad of 0 the
        // loop does not run and the filler stays empty.
        for (int i = 0; filler.size() < pad; ++i)
            filler += QByteArray::number(i) + ' ';
        // Position 1 is just behind the opening brace, and the comma at the end keeps the object
        // valid: {"pad":"0 1 ","status":true, and so on.
        body.insert(1, "\"pad\":\"" + filler + "\",");
        ApiFixture f;
        // A list's read: megabytes are within its cap (an answer to a sale has far less room).
        f.reply("GET", "/res/sales-history", 200, body.toStdString(), contentType.toStdString());
        // An empty previous body means there is nothing to compare with, so the reply is read in
        // full.
        const ApiService::BodyRead read = await(ApiService().fetchResSalesHistoryUnlessSame(QByteArray()));
        QVERIFY(read.received);
        // If the body does not parse, an empty object takes its place and the comparisons below
        // fail.
        Json r = json::parse(read.body).value_or(Json::object());
        QCOMPARE(json::textOf(r["n"]), QStringLiteral("café"));
        // The filler holds only digits and blanks, so turning it back into Latin-1 loses nothing
        // and the bytes can be compared directly.
        QVERIFY(json::textOf(r["pad"]).toLatin1() == filler);
    }

    // A poll's reply is compared with its last body as it arrives: whatever
    // the two hold, the body read is the reply's, and unchanged only when
    // they are the same bytes.
    void pollComparedWithItsLastBody_data()
    {
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("unchanged");
        // Distinct bytes all along, in several pieces of the read.
        QByteArray big("{\"pad\":\"");
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
            big += QByteArray::number(i) + ' ';
        big += "\"}";
        QByteArray lastByte = big;
        // The last two bytes are the closing quote and brace, so the third from the end is the
        // filler's last blank. Writing through the index detaches the copy, and `big` keeps its
        // bytes.
        lastByte[lastByte.size() - 3] = 'x';
        QByteArray firstPiece = big;
        // The filler starts at index 8, behind {"pad":", and its single digits sit two apart, so
        // index 20 is the 6. The change falls at the very start of the body, while all the
        // megabytes after it are equal.
        firstPiece[20] = 'x';
        const QByteArray small(R"({"tables":[1,2]})");
        QTest::newRow("the same, small") << small << small << true;
        QTest::newRow("the same, megabytes") << big << big << true;
        QTest::newRow("no last body") << QByteArray() << big << false;
        QTest::newRow("one byte differs at the end") << big << lastByte << false;
        QTest::newRow("one byte differs at the start") << big << firstPiece << false;
        // The two agree for their first 14 bytes; then one closes the list where the other goes
        // on, and the reply ends up 18 bytes long against 16.
        QTest::newRow("longer than the last") << small << QByteArray(R"({"tables":[1,2,3]})") << false;
        // Drops the closing quote but keeps a brace at the end, so the reply is one byte shorter
        // and differs only in its last byte. It is no longer valid JSON, which must not matter to
        // a comparison of bytes.
        QTest::newRow("the last body cut short") << big << big.left(big.size() - 2) + "}" << false;
        // Every byte that arrives matches the last body, so only the length tells the two apart.
        // Calling the reply unchanged as long as no byte differed would be wrong here, and the
        // caller would keep a body the server no longer sends.
        QTest::newRow("what the last body starts with") << big << big.left(1024 * 1024) << false;
    }
    void pollComparedWithItsLastBody()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, reply);
        QFETCH(bool, unchanged);
        ApiFixture f;
        f.reply("GET", "/res/sales-history", 200, reply.toStdString());
        const ApiService::BodyRead read = await(ApiService().fetchResSalesHistoryUnlessSame(previous));
        QVERIFY(read.received);
        QCOMPARE(read.unchanged, unchanged);
        // Checked for unchanged replies too: the caller gets the full body either way and need not
        // go back to its own copy.
        QVERIFY(read.body == reply);
    }

    // A 401 to a request that carried the till's token tells the session it
    // has ended only when the server says it no longer knows the token; a
    // wrong passcode's 401, a proxy's page, a 401 without a token (a sign-in)
    // and any other refusal do not.
    void sessionRejectedOnlyWhenTheTokenIsUnknown_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("rejected");
        // The same body is used with 403, 422, 419 and 200 below, so those rows show that the
        // message alone does not end the session. The 401 rows with other bodies show that the
        // status alone does not either.
        const QString unknown = QStringLiteral(R"({"message":"Unauthenticated."})");
        QTest::newRow("401 with the token") << true << 401 << unknown << true;
        QTest::newRow("401 without a token") << false << 401 << unknown << false;
        QTest::newRow("wrong passcode: 401 with the token")
            << true << 401 << QStringLiteral(R"({"success":false,"message":"Invalid Passcode"})") << false;
        QTest::newRow("401 without a message") << true << 401 << QStringLiteral(R"({"success":false})") << false;
        QTest::newRow("401 page") << true << 401 << QStringLiteral("<html>Unauthorized</html>") << false;
        QTest::newRow("403 with the token") << true << 403 << unknown << false;
        QTest::newRow("422 with the token") << true << 422 << unknown << false;
        QTest::newRow("419 with the token") << true << 419 << unknown << false;
        QTest::newRow("200 with the token") << true << 200 << unknown << false;
    }
    void sessionRejectedOnlyWhenTheTokenIsUnknown()
    {
        QFETCH(bool, token);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, rejected);
        ApiFixture f;
        f.reply("GET", "/res/live-tables", status, body.toStdString());
        int told = 0;
        // Ties the connection to this function. The lambda holds a reference to the local `told`,
        // while the sender is not owned by the test; when `ctx` is destroyed, the connection goes
        // with it. It is declared after `told`, so it is destroyed first.
        QObject ctx;
        QObject::connect(RequestFrame::reach(), &ServerReach::sessionRejected, &ctx, [&] { ++told; });
        ApiRequest r;
        r.verb = "GET";
        r.url = f.server.url(QStringLiteral("/api/res/live-tables"));
        // The request is built by hand, so the token comes from the row and not from the store. An
        // empty optional stands for a request without one.
        r.headers = headersFor(HeaderSet::JsonReply,
                               token ? std::optional<QString>(QStringLiteral("tok")) : std::optional<QString>());
        const HttpOutcome o = await(RequestFrame::send(r));
        QCOMPARE(o.status, status);
        // Nothing runs the event loop after the await, so the signal must have been raised by the
        // time send() finished. It must come exactly once, not once for each stage of the reply.
        QCOMPARE(told, rejected ? 1 : 0);
    }

    // Request bodies keep their key order and number kinds.
    void bodiesKeepOrderAndKinds()
    {
        ApiFixture f;
        ApiService api;
        // The keys are out of alphabetical order on purpose of the check: a container that sorts
        // them would send a, total, z. The 2.0 and 1.0 must likewise not shrink to 2 and 1.
        const Json sale = parsed(R"({"z":1,"total":2.0,"a":[{"qty":1.0}]})");
        await(api.submitSale(sale));
        QCOMPARE(QString::fromStdString(f.server.last().body),
                 QStringLiteral(R"({"z":1,"total":2.0,"a":[{"qty":1.0}]})"));
        // The arguments are source, remarks, id and amount, but the body begins with the id and
        // the amount. The text is compared as a whole, so a change of order or of 250.0 to 250
        // fails.
        await(api.submitCashOut("cash", "float", "id-9", 250.0));
        QCOMPARE(QString::fromStdString(f.server.last().body),
                 QStringLiteral(R"({"offline_id":"id-9","amount":250.0,"source":"cash","remarks":"float"})"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output has to be included below, after the
// class; without it the meta-object code would be missing at link time.
POS_TEST_CLASS(RequestFrameTest)

#include "test_request_frame.moc"
