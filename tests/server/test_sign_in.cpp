/*
 * Sends ApiService calls to a scripted server and checks the request that went out, the Json
 * handed back and what is left in PrefsStore. A request test builds its ApiFixture first, scripts
 * a reply, awaits the call and then reads the server's last request or the store. Sign-in and
 * POS-data tests also install hooks into ApiService; these are static state, so they are reset
 * before the next test can meet them. Table-driven slots take their rows from the slot of the same
 * name ending in _data, and a status of 0 there means that the call goes to an address where no
 * server answers.
 */
#include "api_fixture.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/secret_box.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "support/test_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// The mobile is a JSON number and the GST an empty string, the two cases
// writesExactlyTheSessionKeys follows into the store. The unsealable-token test reuses this reply
// so that nothing in the reply itself can be the reason for the failure.
const char* kGoodReply = R"({"status":true,"message":"Welcome","data":{"token":"tok-9","user":{
  "name":"Ravi Kumar","role":"manager","restaurant_mode":1,"business_name":"Spice Hut",
  "business_address":"12 MG Road","mobile_number":9876543210,"gst_number":""}}})";

// The session steps the application installs, recording what they were given.
struct RecordingHooks {
    // Stays empty when a sign-in is refused, which is how the refusal tests tell that the
    // after-sign-in step did not run.
    std::vector<SignedInAccount> signIns;
    std::vector<Json> businessPayloads;

    // Both lambdas capture this, so the object must outlive any call made through ApiService. The
    // tests keep to that by declaring it as a local before they await the sign-in.
    RecordingHooks()
    {
        ApiHooks h;
        // The account is taken by value because a coroutine keeps its own copy of a value
        // parameter across co_await, where a reference could outlive its argument.
        h.afterSignIn = [this](SignedInAccount a) -> QCoro::Task<> {
            signIns.push_back(a);
            // Absent optionals are passed as empty strings, so a field the reply leaves out and a
            // blank one look alike to BusinessInfo::save.
            co_await BusinessInfo::save(a.businessName.value_or(QString()), a.businessAddress.value_or(QString()),
                                        a.businessMobile.value_or(QString()), a.businessGst.value_or(QString()));
        };
        h.saveBusinessDetails = [this](Json business) -> QCoro::Task<> {
            businessPayloads.push_back(business);
            co_await BusinessInfo::saveFromPayload(business);
        };
        ApiService::installHooks(std::move(h));
    }
    // The destructor body runs before the two vectors are destroyed, so the hooks are gone by the
    // time the memory they write to is.
    ~RecordingHooks() { ApiService::resetHooksForTest(); }
};

// Sorted because callers compare the whole list: one key too many fails just as one missing does,
// and the order of writing plays no part.
QStringList storedKeys()
{
    QStringList keys = PrefsStore::instance().keys();
    keys.sort();
    return keys;
}

}  // namespace

// Password sign-in: what it sends, what it writes, and what it refuses.
class SignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void writesExactlyTheSessionKeys()
    {
        ApiFixture f;
        RecordingHooks hooks;
        // A fixed time makes login_at predictable; the 123 milliseconds must show up as .123 at
        // its end.
        Clock::set(QDateTime(QDate(2025, 3, 7), QTime(14, 3, 5, 123)));
        // Stored before the sign-in so that the blank gst_number in the reply has something it
        // could wrongly overwrite.
        PrefsStore::instance().setString("business_gst", "29ABCDE1234F1Z5");
        f.reply("POST", "/login", 200, kGoodReply);

        // The address has two spaces before it and one after. They go out as typed, but
        // account_email and the hook's email hold the trimmed form.
        const Json r = await(ApiService().login("  ravi@demo.test ", "p&ss word"));
        QCOMPARE(jsonText(r), QStringLiteral(R"({"success":true,"message":"Welcome"})"));

        const auto req = f.server.last();
        // Spaces travel as %20 and not as a plus sign, and the ampersand in the password becomes
        // %26; left bare, it would end the field and start a new one.
        QCOMPARE(QString::fromStdString(req.body),
                 QStringLiteral("email=%20%20ravi%40demo.test%20&password=p%26ss%20word&device_name=Salesman_Device"));
        QCOMPARE(QString::fromStdString(req.params.at("password")), QStringLiteral("p&ss word"));

        auto& store = PrefsStore::instance();
        QCOMPARE(storedKeys(),
                 (QStringList{"account_email", "auth_token", "business_address", "business_gst", "business_mobile",
                              "business_name", "login_at", "restaurant_mode", "user_name", "user_role"}));
        // The store may hold the token in sealed form only, while SessionKeys::token() has to give
        // the clear text back.
        const QString sealed = *store.getString("auth_token");
        QVERIFY(SecretBox::isSealed(sealed));
        QVERIFY(!sealed.contains("tok-9"));
        QCOMPARE(SessionKeys::token(), std::optional<QString>("tok-9"));
        QCOMPARE(*store.getString("user_name"), QStringLiteral("Ravi Kumar"));
        QCOMPARE(*store.getString("login_at"), QStringLiteral("2025-03-07T14:03:05.123"));
        QCOMPARE(*store.getString("account_email"), QStringLiteral("ravi@demo.test"));
        QCOMPARE(*store.getString("user_role"), QStringLiteral("manager"));
        QCOMPARE(*store.getInt("restaurant_mode"), 1);
        // A mobile sent as a number is kept as its digits; a blank GST keeps the stored one.
        QCOMPARE(*store.getString("business_mobile"), QStringLiteral("9876543210"));
        QCOMPARE(*store.getString("business_gst"), QStringLiteral("29ABCDE1234F1Z5"));
        QCOMPARE(BusinessInfo::stored().headerName(), QStringLiteral("SPICE HUT"));
        QCOMPARE(hooks.signIns.size(), size_t(1));
        QCOMPARE(hooks.signIns[0].email, QStringLiteral("ravi@demo.test"));
        QCOMPARE(hooks.signIns[0].userName, QStringLiteral("Ravi Kumar"));
    }

    // The reply has neither message, role nor restaurant_mode. The message comes back as JSON null
    // instead of an invented text, while role and mode are stored with defaults, so later readers
    // find both keys.
    void defaultsForMissingRoleAndMode()
    {
        ApiFixture f;
        f.reply("POST", "/login", 200, R"({"status":true,"data":{"token":"t","user":{"name":"Asha"}}})");
        const Json r = await(ApiService().login("a@b.c", "x"));
        QCOMPARE(jsonText(r), QStringLiteral(R"({"success":true,"message":null})"));
        QCOMPARE(*PrefsStore::instance().getString("user_role"), QStringLiteral("salesman"));
        QCOMPARE(*PrefsStore::instance().getInt("restaurant_mode"), 0);
    }

    // Refusals and broken replies return a message and leave no session behind.
    void refusals_data()
    {
        QTest::addColumn<int>("status");  // 0 = no connection
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");  // "…" ending = prefix
        QTest::newRow("status false without message") << 200 << R"({"status":false})"
                                                      << "Login Failed";
        QTest::newRow("401 with message") << 401 << R"({"status":false,"message":"Invalid credentials"})"
                                          << "Invalid credentials";
        // The HTTP status and the status member must both say yes; a body claiming success under
        // 401 is still refused.
        QTest::newRow("status true under 401") << 401 << R"({"status":true})"
                                               << "Login Failed";
        // A plain sentence: the decoder's own words go to the log only.
        QTest::newRow("502 HTML page") << 502 << "<html>Bad gateway</html>"
                                       << "Server error: the server's reply could not be read";
        QTest::newRow("a list") << 200 << "[]"
                                << "Server error: …";
        QTest::newRow("no connection") << 0 << ""
                                       << "Server error: …";
        // From here down the replies are valid JSON that claims success under 200, but a part is
        // missing or has the wrong type. An absent role gets a default, whereas a role of 3 breaks
        // the reply.
        QTest::newRow("no data") << 200 << R"({"status":true})"
                                 << "Server error: …";
        QTest::newRow("no user") << 200 << R"({"status":true,"data":{"token":"t"}})"
                                 << "Server error: …";
        QTest::newRow("token a number") << 200 << R"({"status":true,"data":{"token":5,"user":{"name":"A"}}})"
                                        << "Server error: …";
        QTest::newRow("name missing") << 200 << R"({"status":true,"data":{"token":"t","user":{}}})"
                                      << "Server error: …";
        QTest::newRow("role a number") << 200 << R"({"status":true,"data":{"token":"t","user":{"name":"A","role":3}}})"
                                       << "Server error: …";
        QTest::newRow("mode as text")
            << 200 << R"({"status":true,"data":{"token":"t","user":{"name":"A","restaurant_mode":"1"}}})"
            << "Server error: …";
        // A JSON parser reads 1.0 as a floating-point number, so it is refused even though its
        // value is whole.
        QTest::newRow("mode a double")
            << 200 << R"({"status":true,"data":{"token":"t","user":{"name":"A","restaurant_mode":1.0}}})"
            << "Server error: …";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        ApiFixture f;
        RecordingHooks hooks;
        // Port 9 on the loopback host is expected to have no listener, so the connection fails at
        // once and the reply scripted below is not used.
        if (status == 0)
            Deployment::overrideApiBaseUrl("http://127.0.0.1:9/api");
        f.reply("POST", "/login", status, body.toStdString(), status == 502 ? "text/html" : "application/json");
        const Json r = await(ApiService().login("a@b.c", "x"));
        const Json expected{{"success", false}, {"message", message.toStdString()}};
        QVERIFY2(matchesPattern(r, expected), qPrintable(jsonText(r)));
        // The store has to be empty, not just lacking a token. In the row with a numeric role the
        // token and name are good, so writing keys before the whole reply is checked would leave a
        // half session here.
        QVERIFY2(storedKeys().isEmpty(), qPrintable(storedKeys().join(',')));
        QVERIFY(hooks.signIns.empty());
    }

    // A token that cannot be sealed is no session: the sign-in fails and
    // stores nothing (no bare "Bearer " afterwards).
    void unsealableTokenFailsTheSignIn()
    {
        ApiFixture f;
        RecordingHooks hooks;
        f.reply("POST", "/login", 200, kGoodReply);
        // An ordinary file stands where a folder would be needed, so making "keys" beneath it
        // fails whatever rights the user running the test has.
        QFile blocker(f.dir.file("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SecretBox::setKeyDirOverride(f.dir.file("blocker") + "/keys");  // a folder that cannot be made
        const Json r = await(ApiService().login("a@b.c", "x"));
        // Set before the checks, because a failing QCOMPARE or QVERIFY returns from the function
        // at once and would leave the unusable folder in force for later tests.
        SecretBox::setKeyDirOverride(f.dir.path());
        QCOMPARE(r["success"], Json(false));
        QVERIFY2(json::textOr(r["message"]).startsWith("Sign-in failed"), qPrintable(jsonText(r)));
        QVERIFY2(storedKeys().isEmpty(), qPrintable(storedKeys().join(',')));
        QVERIFY(hooks.signIns.empty());
        QVERIFY(!SessionKeys::token());
    }

    // A damaged key file is replaced by a new key: sealing works again and
    // what the old key sealed reads as absent.
    void damagedKeyIsReplaced_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("10 bytes") << 10;
    }
    void damagedKeyIsReplaced()
    {
        QFETCH(int, size);
        TempAppDir dir;
        // Sealing once creates the first key, and its result is kept to show later that the
        // replacement key can't open it.
        const QString sealedBefore = SecretBox::seal("old");
        QFile key(dir.file("secret.key"));
        // Truncate throws the real key away first; the row then leaves the file empty or puts ten
        // identical bytes in it.
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write(QByteArray(size, 'k'));
        key.close();

        const QString sealed = SecretBox::seal("tok-1");
        QVERIFY(SecretBox::isSealed(sealed));
        QCOMPARE(SecretBox::unseal(sealed), std::optional<QString>("tok-1"));
        // The file ends at 32 bytes from either starting size; a key appended to the ten damaged
        // bytes would have made 42.
        QCOMPARE(QFileInfo(dir.file("secret.key")).size(), 32);
        QVERIFY(!SecretBox::unseal(sealedBefore).has_value());
    }

    // restaurant_mode is written by writeAll but outlives removeAll, as the business name does.
    // The store names authToken and token are cleared along with auth_token, so that no token is
    // left under another name.
    void sessionKeysRemoveAll()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        // The fields are positional: token, user name, login time, email, role and mode.
        SessionKeys::writeAll({"t", "Asha", "2025-01-01T10:00:00.000", "a@b.c", "salesman", 1});
        store.setString("authToken", "old");
        store.setString("token", "older");
        store.setString("business_name", "Shop");
        SessionKeys::removeAll();
        QCOMPARE(storedKeys(), (QStringList{"business_name", "restaurant_mode"}));
        QCOMPARE(SessionKeys::token(), std::nullopt);
    }

    void signOutRequest()
    {
        ApiFixture f;
        SessionKeys::writeToken("tok");
        // The server fails with a plain-text 500, yet postLogout still has to finish; the test
        // then looks only at what was sent.
        f.reply("POST", "/logout", 500, "oops", "text/plain");
        await(ApiService().postLogout());
        const auto r = f.server.last();
        QCOMPARE(QString::fromStdString(r.path), QStringLiteral("/api/logout"));
        QCOMPARE(QString::fromStdString(r.header("authorization")), QStringLiteral("Bearer tok"));
        QVERIFY(r.body.empty());
    }
};

// The retail catalogue, customers and the kitchen status.
class RetailRequestsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void posData_data()
    {
        QTest::addColumn<int>("status");  // 0 = no connection
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("businessSaved");
        QTest::newRow("loaded")
            << 200
            << R"({"success":true,"products":[],"customers":[],"business":{"name":"Shah Store","mobile":9822001122}})"
            << R"({"success":true,"products":[],"customers":[],"business":{"name":"Shah Store","mobile":9822001122}})"
            << true;
        // The refusal carries a business block too, which must neither appear in the result nor
        // reach the store.
        QTest::newRow("refused with message")
            << 200 << R"({"success":false,"message":"Suspended","business":{"name":"X"}})"
            << R"({"success":false,"message":"Suspended"})" << false;
        QTest::newRow("refused without message") << 200 << R"({"success":false})"
                                                 << R"({"success":false,"message":"Failed to load POS data"})" << false;
        // The HTTP status outranks the body: success true under 404 is still an error.
        QTest::newRow("error status") << 404 << R"({"success":true})"
                                      << R"({"success":false,"message":"Server returned error: 404"})" << false;
        QTest::newRow("not JSON") << 200 << "<html/>"
                                  << R"({"success":false,"message":"Network error: …"})" << false;
        QTest::newRow("no connection") << 0 << ""
                                       << R"({"success":false,"message":"Network error: …"})" << false;
    }
    void posData()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QFETCH(bool, businessSaved);
        ApiFixture f;
        ApiHooks h;
        // Saves through BusinessInfo, so whether the hook ran can be read from business_name in
        // the store.
        h.saveBusinessDetails = [](Json b) { return BusinessInfo::saveFromPayload(std::move(b)); };
        ApiService::installHooks(h);
        if (status == 0)
            Deployment::overrideApiBaseUrl("http://127.0.0.1:9/api");
        f.reply("GET", "/pos/data", status, body.toStdString());
        const Json r = await(ApiService().fetchPosData());
        // Comes before the checks, since a failing one returns at once and would leave this hook
        // installed for the next test.
        ApiService::resetHooksForTest();
        QVERIFY2(matchesPattern(r, parsed(expected.toStdString())), qPrintable(jsonText(r)));
        QCOMPARE(PrefsStore::instance().contains("business_name"), businessSaved);
        if (businessSaved)
            QCOMPARE(*PrefsStore::instance().getString("business_mobile"), QStringLiteral("9822001122"));
    }

    void createCustomer_data()
    {
        QTest::addColumn<QString>("address");  // "-" = not given
        QTest::addColumn<int>("status");       // 0 = no connection
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("expected");
        // The test serves this same body with every status it scripts, so differences in the
        // expected result come from the status alone.
        const QString reply = R"({"success":true,"customer":{"id":41}})";
        QTest::newRow("created 201") << "-" << 201 << R"({"name":"Asha","mobile":"98"})" << reply;
        QTest::newRow("blank address left out") << "   " << 200 << R"({"name":"Asha","mobile":"98"})" << reply;
        QTest::newRow("address trimmed") << " Main St " << 200 << R"({"name":"Asha","mobile":"98","address":"Main St"})"
                                         << reply;
        // A 422 hands the server's own JSON to the caller unchanged, unlike the 404 and 500 below,
        // which replace it.
        QTest::newRow("422 passes through") << "-" << 422 << R"({"name":"Asha","mobile":"98"})" << reply;
        // With "reached" false, a 500 is treated like a lost connection. The 404 row has no such
        // member, so it counts as an answer from the server.
        QTest::newRow("server error") << "-" << 500 << R"({"name":"Asha","mobile":"98"})"
                                      << R"({"success":false,"message":"Server error: 500","reached":false})";
        QTest::newRow("404 page, refused") << "-" << 404 << R"({"name":"Asha","mobile":"98"})"
                                           << R"({"success":false,"message":"Server error: 404"})";
        QTest::newRow("no connection")
            << "-" << 0 << ""
            << R"({"success":false,"message":"Failed to create customer: …","reached":false})";
    }
    void createCustomer()
    {
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(QString, sent);
        QFETCH(QString, expected);
        ApiFixture f;
        if (status == 0)
            Deployment::overrideApiBaseUrl("http://127.0.0.1:9/api");
        f.reply("POST", "/pos/customer", status, R"({"success":true,"customer":{"id":41}})");
        // The dash stands for an address not given, which keeps it apart from the blank one; both
        // must leave the member out of the request.
        const auto addr = address == "-" ? std::nullopt : std::optional<QString>(address);
        const Json r = await(ApiService().createCustomer("Asha", "98", addr));
        QVERIFY2(matchesPattern(r, parsed(expected.toStdString())), qPrintable(jsonText(r)));
        // Without a connection the scripted server has received nothing, so there is no last
        // request to compare.
        if (status)
            QCOMPARE(QString::fromStdString(f.server.last().body), sent);
    }

    void kitchenStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // The word null here means an empty optional, not a JSON null returned by the call.
        QTest::addColumn<QString>("expected");
        QTest::newRow("orders") << 200 << R"({"orders":[{"id":1}]})"
                                << R"([{"id":1}])";
        QTest::newRow("no orders member") << 200 << R"({"status":true})"
                                          << "null";
        QTest::newRow("orders not a list") << 200 << R"({"orders":{}})"
                                           << "null";
        // The body holds a usable empty list, but the 503 makes the result absent, so a failing
        // server is not mistaken for a kitchen without orders.
        QTest::newRow("error status") << 503 << R"({"orders":[]})"
                                      << "null";
        QTest::newRow("a list reply") << 200 << R"([])"
                                      << "null";
    }
    void kitchenStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        ApiFixture f;
        // Registered on the server itself, so the path is written in full with its /api prefix,
        // which f.reply is not given elsewhere.
        f.server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{status, body.toStdString()});
        const auto r = await(ApiService().fetchKitchenStatus());
        QCOMPARE(r ? jsonText(*r) : QStringLiteral("null"), expected);
    }
};

POS_TEST_CLASS(SignInTest)
POS_TEST_CLASS(RetailRequestsTest)

#include "test_sign_in.moc"
