/*
 * Tests PIN sign-in, the admin PIN check and the lockouts of PinLock against a PrefsStore in a
 * temporary folder. The store, the clock, the hash cost and the admin time limit are shared by the
 * whole process, so init makes a new folder for each run and cleanup sets the changed cost and
 * limit again. signInAs writes a session, setPinForCurrentUser turns it into an entry of
 * pin_profiles, and loginWithPin later rebuilds the session from that entry. In the admin tests a
 * scripted server's answer decides whether the cached admin_pin_hash is written, consulted or
 * removed.
 */
#include "core/deployment.h"
#include "core/files.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>
#include <memory>

// Makes the enum known to Qt's meta-type system, which addColumn and QFETCH need for the column of
// expected results.
Q_DECLARE_METATYPE(AdminPinResult)

namespace {

PrefsStore& pinAuthStore() { return PrefsStore::instance(); }

// A missing key reads as a marker text and not as an empty string, so a comparison can tell an
// absent key from a stored blank. The marker isn't JSON either, so storedNames and storedProfile
// treat a missing list as empty.
QString pinAuthGet(const char* key)
{
    return pinAuthStore().getString(QLatin1String(key)).value_or(QStringLiteral("<none>"));
}

// Writes the session keys directly, with no server or hooks involved. It makes no profile and
// remembers no user, so a test has to call setPinForCurrentUser or rememberCurrentUser itself. An
// empty name or token is written as it is, which gives settingPinNeedsASession its incomplete
// sessions.
void signInAs(const QString& name, const QString& token, qint64 mode = 0)
{
    SessionKeys::writeAll({token, name, QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("owner@shop.in"),
                           QStringLiteral("manager"), mode});
}

// Gives the names in stored order and with their stored spelling and spaces, because several tests
// check an entry's place in the list. A missing or unreadable list gives no names.
QStringList storedNames(const char* key)
{
    QStringList names;
    const auto list = json::parse(pinAuthGet(key));
    if (list && list->is_array())
        for (const Json& e : *list)
            names << json::textOf(e["name"]);
    return names;
}

// The cache can have two forms. A slow hash carries its own salt, so the salt argument is empty;
// the older form is "salt|hash", split here and passed hash first. Both are accepted because a
// test can seed the older form and then expect it to stay.
bool cacheMatches(const QString& pin)
{
    const QString stored = pinAuthGet("admin_pin_hash");
    if (PinAuth::_isSlow(stored))
        return PinAuth::_matches(stored, QString(), pin);
    const QStringList parts = stored.split(QLatin1Char('|'));
    return parts.size() == 2 && PinAuth::_matches(parts[1], parts[0], pin);
}

// A profile of `name` holding the older one-SHA-256 hash of `pin`.
Json olderProfile(const QString& name, const QString& pin)
{
    // The same salt goes into the hash and into the profile beside it; without it, the PIN could
    // not be checked again.
    const QString salt = PinAuth::_newSalt();
    return PinProfile{name, QStringLiteral("salesman"), 1, QStringLiteral("tok"), Json::object(),
                      salt, PinAuth::_hash(salt, pin)}
        .toJson();
}

// Reads the last entry, since that is where setPinForCurrentUser puts the profile it has written.
// With no readable list the result is a default profile, whose empty hash fails the checks made on
// it.
PinProfile storedProfile()
{
    const auto list = json::parse(pinAuthGet("pin_profiles"));
    return list && list->is_array() && !list->empty() ? PinProfile::fromJson(list->back()) : PinProfile{};
}

}  // namespace

class PinAuthTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // QTest runs init and cleanup around each test function and around each data row, so no row
    // sees profiles stored by the one before it.
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        // Argon2 is costly by design, and these tests hash many PINs, so they ask for the least
        // cost.
        PinAuth::setHashCostForTest(PinHashCost::least());
    }
    void cleanup()
    {
        // The cost is static and would otherwise carry over to whatever runs next in the same
        // process.
        PinAuth::setHashCostForTest(PinHashCost::counter());
        _dir.reset();
    }

    // A PIN set here is stored as a slow hash that carries its own salt; the
    // PIN's one-SHA-256 hash is nowhere in the file.
    void setPinStoresASlowHash()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("tok"));
        // waitFor spins an event loop until the coroutine has finished, so an ordinary test slot
        // can use its result on the spot.
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        const PinProfile p = storedProfile();
        QVERIFY2(p.hash.startsWith(QLatin1String("$argon2id$")), qPrintable(p.hash));
        QVERIFY(p.salt.isEmpty());
        QVERIFY(PinAuth::_matches(p.hash, QString(), QStringLiteral("1234")));
        QVERIFY(!PinAuth::_matches(p.hash, QString(), QStringLiteral("1235")));
        // Two PINs alike hash apart.
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        // p still holds the first hash, while storedProfile() reads the list again. A new salt for
        // each hash keeps equal PINs from being recognised by equal text in the store.
        QVERIFY(storedProfile().hash != p.hash);
    }

    // An older one-SHA-256 hash still lets its PIN in, and gives way to a slow
    // hash the first time its PIN is found right; a wrong PIN changes nothing.
    void olderHashIsReadThenReplaced_data()
    {
        QTest::addColumn<QString>("check");  // "sign-in" or "staff PIN"
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("right");
        QTest::newRow("sign-in, right PIN") << "sign-in"
                                            << "2468" << true;
        QTest::newRow("sign-in, wrong PIN") << "sign-in"
                                            << "2469" << false;
        QTest::newRow("staff PIN, right") << "staff PIN"
                                          << "2468" << true;
        QTest::newRow("staff PIN, wrong") << "staff PIN"
                                          << "0000" << false;
    }
    void olderHashIsReadThenReplaced()
    {
        QFETCH(QString, check);
        QFETCH(QString, pin);
        QFETCH(bool, right);
        // verifyCurrentUserPin takes its name from this session, so it must match the profile.
        // loginWithPin gets the name as an argument, in lower case, and has to find the same
        // profile.
        signInAs(QStringLiteral("Ravi"), QStringLiteral("tok"));
        // Written straight into the store, because setPinForCurrentUser would make a slow hash and
        // leave nothing to upgrade.
        pinAuthStore().setString(
            QStringLiteral("pin_profiles"),
            json::toQ(json::dump(Json::array({olderProfile(QStringLiteral("Ravi"), QStringLiteral("2468"))}))));
        const PinProfile before = storedProfile();
        const bool answer = check == QLatin1String("sign-in")
            ? QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("ravi"), pin))
            : QCoro::waitFor(PinAuth::verifyCurrentUserPin(pin));
        QCOMPARE(answer, right);
        const PinProfile after = storedProfile();
        if (right) {
            QVERIFY2(PinAuth::_isSlow(after.hash), qPrintable(after.hash));
            QVERIFY(after.salt.isEmpty());
            // Signs in again, now against the replacement. A slow hash made from the wrong text
            // would pass the two checks above and still shut the user out next time.
            QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("ravi"), pin)));
        } else {
            QCOMPARE(after.hash, before.hash);
            QCOMPARE(after.salt, before.salt);
        }
    }

    // Twelve base64 characters ending in one equals sign carry eight bytes. The pattern allows
    // minus and underscore, the URL-safe alphabet, and no vertical bar, so the bar can separate
    // salt from hash in the older admin cache.
    void saltAndHashForms()
    {
        const QString salt = PinAuth::_newSalt();
        QCOMPARE(salt.size(), 12);
        QVERIFY(salt.endsWith(QLatin1Char('=')));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{11}=$")).match(salt).hasMatch());
        QVERIFY(PinAuth::_newSalt() != salt);
        // Fixed input ties the older hash to a known text. If _hash gave anything else, profiles
        // and admin caches already stored in that form would stop matching their PINs.
        QCOMPARE(PinAuth::_hash(QStringLiteral("AAECAwQFBgc="), QStringLiteral("1234")),
                 QStringLiteral("845df4191d842c39a0a8f56aadecf01680de1a66dfdf4d922d1e02a44984bdcb"));
    }

    void pinSignInRestoresTheProfileSession()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("tok-ravi"), 1);
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Ravi Stores"), QStringLiteral("MG Road"),
                                          QStringLiteral("98"), QStringLiteral("GST1")));
        // This address differs from the one signInAs writes. Finding it in account_email at the
        // end shows that it came from the remembered user and not from the earlier session, and
        // that its outer spaces were trimmed.
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral(" ravi@shop.in ")));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        // removeAll leaves restaurant_mode and the business details behind, so the next two lines
        // overwrite and clear them. Otherwise the old values would still be there and the checks
        // below would pass without anything being restored.
        SessionKeys::removeAll();
        pinAuthStore().setInt(QStringLiteral("restaurant_mode"), 0);
        QCoro::waitFor(BusinessInfo::clear());
        Clock::set(QDateTime(QDate(2025, 3, 7), QTime(14, 3, 5, 123)));

        // The typed name is matched without regard to case or outer spaces, but user_name gets the
        // profile's own spelling.
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("  RAVI "), QStringLiteral("1234"))));
        QCOMPARE(SessionKeys::authTokenOnly(), std::optional<QString>(QStringLiteral("tok-ravi")));
        QCOMPARE(pinAuthGet("user_name"), QStringLiteral("Ravi"));
        QCOMPARE(pinAuthGet("user_role"), QStringLiteral("manager"));
        QCOMPARE(pinAuthStore().getInt(QStringLiteral("restaurant_mode")), std::optional<qint64>(1));
        // The login time is that of the PIN sign-in, taken from the clock, and not the 2025-01-01
        // of the session the profile was made from.
        QCOMPARE(pinAuthGet("login_at"), QStringLiteral("2025-03-07T14:03:05.123"));
        QCOMPARE(pinAuthGet("account_email"), QStringLiteral("ravi@shop.in"));
        QCOMPARE(pinAuthGet("business_name"), QStringLiteral("Ravi Stores"));
        QCOMPARE(pinAuthGet("business_gst"), QStringLiteral("GST1"));
    }

    // Each row has exactly one thing wrong: the PIN, the name or the token. In the last row the
    // PIN is right, so only the empty token can cause the refusal.
    void pinSignInRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("token");  // of the stored profile
        QTest::newRow("wrong PIN") << "Ravi"
                                   << "9999"
                                   << "tok";
        QTest::newRow("unknown user") << "Asha"
                                      << "1234"
                                      << "tok";
        QTest::newRow("profile without token") << "ravi"
                                               << "1234"
                                               << "";
    }
    void pinSignInRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, pin);
        QFETCH(QString, token);
        // The profile is built by hand because setPinForCurrentUser refuses a session without a
        // token and so could not produce the last row.
        const QString salt = PinAuth::_newSalt();
        PinProfile p{QStringLiteral("Ravi"),
                     QStringLiteral("salesman"),
                     1,
                     token,
                     Json::object(),
                     salt,
                     PinAuth::_hash(salt, QStringLiteral("1234"))};
        pinAuthStore().setString(QStringLiteral("pin_profiles"), json::toQ(json::dump(Json::array({p.toJson()}))));
        // The whole store is compared, so a refusal may not touch the profile either. In the row
        // without a token the PIN is right, yet its older hash must not be replaced.
        const Json before = pinAuthStore().all();
        QVERIFY(!QCoro::waitFor(PinAuth::loginWithPin(name, pin)));
        QVERIFY(pinAuthStore().all() == before);
    }

    void pinSignInReadsModeTextAndKeepsUnknownEmail()
    {
        const QString salt = PinAuth::_newSalt();
        // The mode is the text "1" and is accepted as the number 1, although a server sign-in
        // refuses the same text. There is no business member and no remembered user, so the
        // profile has to do without them.
        const Json profile = {{"name", "Asha"},
                              {"role", "salesman"},
                              {"restaurant_mode", "1"},
                              {"token", "plain"},
                              {"salt", json::toStd(salt)},
                              {"hash", json::toStd(PinAuth::_hash(salt, QStringLiteral("0000")))}};
        pinAuthStore().setString(QStringLiteral("pin_profiles"), json::toQ(json::dump(Json::array({profile}))));
        // Nothing stored gives an address for this user, so the sign-in must leave the existing
        // one alone and not blank it.
        pinAuthStore().setString(QStringLiteral("account_email"), QStringLiteral("earlier@shop.in"));
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("asha"), QStringLiteral("0000"))));
        QCOMPARE(pinAuthStore().getInt(QStringLiteral("restaurant_mode")), std::optional<qint64>(1));
        QCOMPARE(pinAuthGet("account_email"), QStringLiteral("earlier@shop.in"));
        // A plain token of an older profile still signs in, and is stored sealed.
        QCOMPARE(SessionKeys::authTokenOnly(), std::optional<QString>(QStringLiteral("plain")));
        QVERIFY(pinAuthGet("auth_token") != QStringLiteral("plain"));
    }

    void secretsAreSealedInTheStoreFile()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("SECRET-TOKEN-123"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        // Reads the bytes on disk and not the store's own view, because a value can be readable
        // through the API and still be sealed in the file.
        const QByteArray file = files::readAll(PrefsStore::defaultPath()).value_or(QByteArray());
        // Guards the two checks below: a missing or empty file would contain no secrets either and
        // would let them pass.
        QVERIFY(file.contains("pin_profiles"));
        QVERIFY(!file.contains("SECRET-TOKEN-123"));
        // Searched for with its quotes, as a JSON value would appear; the bare digits could turn
        // up by chance inside a hash or a sealed text.
        QVERIFY(!file.contains("\"1234\""));
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("Ravi"), QStringLiteral("1234"))));
    }

    void settingPinTwiceKeepsOneProfileLast()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("t1"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1111"))));
        signInAs(QStringLiteral("Asha"), QStringLiteral("t2"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("2222"))));
        // Differs from the first user only in case and spaces, so it counts as the same person.
        // The first entry is removed and the new one added at the end, with the name exactly as
        // the session has it.
        signInAs(QStringLiteral(" ravi "), QStringLiteral("t3"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("3333"))));
        QCOMPARE(storedNames("pin_profiles"), (QStringList{QStringLiteral("Asha"), QStringLiteral(" ravi ")}));
        // The replaced PIN must be dead; if the old entry had stayed in the list, it could still
        // match here.
        QVERIFY(!QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("ravi"), QStringLiteral("1111"))));
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("ravi"), QStringLiteral("3333"))));
        QCOMPARE(SessionKeys::authTokenOnly(), std::optional<QString>(QStringLiteral("t3")));
    }

    void settingPinNeedsASession_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("token");
        QTest::newRow("no user") << ""
                                 << "tok";
        QTest::newRow("no token") << "Ravi"
                                  << "";
    }
    // A profile made from either session would be of no use later: it would have no name to look
    // up or no token to sign in with. Nothing is stored, not even an empty list.
    void settingPinNeedsASession()
    {
        QFETCH(QString, name);
        QFETCH(QString, token);
        signInAs(name, token);
        QVERIFY(!QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        QVERIFY(!pinAuthStore().contains(QStringLiteral("pin_profiles")));
    }

    void refreshKeepsPinAndPlace()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("old"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        signInAs(QStringLiteral("Asha"), QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("5555"))));
        // The same user signs in again with another spelling, a new token and mode 1, and no PIN
        // is given.
        signInAs(QStringLiteral("RAVI"), QStringLiteral("new"), 1);
        // Unlike setting a PIN, a refresh updates the entry where it stands, so this user stays
        // ahead of the second one. Name, token and mode are taken from the session, while the hash
        // is kept and 1234 still works.
        QCoro::waitFor(PinAuth::refreshCurrentUserProfile());
        QCOMPARE(storedNames("pin_profiles"), (QStringList{QStringLiteral("RAVI"), QStringLiteral("Asha")}));
        // Takes the session's token away, so the one found after the PIN sign-in can only have
        // come from the refreshed profile.
        SessionKeys::removeAll();
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("ravi"), QStringLiteral("1234"))));
        QCOMPARE(SessionKeys::authTokenOnly(), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(pinAuthStore().getInt(QStringLiteral("restaurant_mode")), std::optional<qint64>(1));
    }

    void savedUsersListsRememberedFirst()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("t"));
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral("ravi@shop.in")));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        signInAs(QStringLiteral("Asha"), QStringLiteral("t"));
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral("asha@shop.in")));
        signInAs(QStringLiteral("Kiran"), QStringLiteral("t"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("9999"))));
        // The first user is remembered a second time with a leading space and a new address. That
        // must update the existing entry and not add another, and the space must not reach the
        // list of saved users.
        signInAs(QStringLiteral(" ravi"), QStringLiteral("t"));
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral("ravi@new.in")));

        const QList<SavedUser> users = QCoro::waitFor(PinAuth::savedUsers());
        // Remembered users come first, then profiles whose user was never remembered, with an
        // empty address. The last field tells whether a PIN is set: true for the first user
        // through the profile made earlier under another spelling, false for the second, who has
        // none.
        const QList<SavedUser> expected{{QStringLiteral("ravi"), QStringLiteral("ravi@new.in"), true},
                                        {QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), false},
                                        {QStringLiteral("Kiran"), QString(), true}};
        QCOMPARE(users, expected);
        // Lists the profiles alone, so the second user is missing and the first keeps the spelling
        // used when the PIN was set.
        QCOMPARE(QCoro::waitFor(PinAuth::profileNames()),
                 (QStringList{QStringLiteral("Ravi"), QStringLiteral("Kiran")}));
    }

    void currentUserPinChecks()
    {
        QVERIFY(!QCoro::waitFor(PinAuth::currentUserHasPin()));
        QVERIFY(!QCoro::waitFor(PinAuth::hasAnyProfile()));
        signInAs(QStringLiteral("Ravi"), QStringLiteral("t"));
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        QVERIFY(QCoro::waitFor(PinAuth::currentUserHasPin()));
        QVERIFY(QCoro::waitFor(PinAuth::verifyCurrentUserPin(QStringLiteral("1234"))));
        QVERIFY(!QCoro::waitFor(PinAuth::verifyCurrentUserPin(QStringLiteral("4321"))));
        // Switching user separates the two questions: this user has no PIN although a profile
        // exists. The other user's correct PIN must fail too, because a PIN holds only for the
        // name it was set under.
        signInAs(QStringLiteral("Asha"), QStringLiteral("t"));
        QVERIFY(!QCoro::waitFor(PinAuth::currentUserHasPin()));
        QVERIFY(QCoro::waitFor(PinAuth::hasAnyProfile()));
        QVERIFY(!QCoro::waitFor(PinAuth::verifyCurrentUserPin(QStringLiteral("1234"))));
    }

    void damagedListsReadEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("object") << R"({"name":"Ravi"})";
        // One bad element discards the whole list, so the well-formed entry before it is not
        // returned either.
        QTest::newRow("non-object element") << R"([{"name":"Ravi"},1])";
    }
    void damagedListsReadEmpty()
    {
        QFETCH(QString, stored);
        pinAuthStore().setString(QStringLiteral("pin_profiles"), stored);
        pinAuthStore().setString(QStringLiteral("known_users"), stored);
        QVERIFY(PinAuth::_readProfiles().isEmpty());
        QVERIFY(PinAuth::_readKnown().isEmpty());
        QVERIFY(QCoro::waitFor(PinAuth::savedUsers()).isEmpty());
        // The damaged text must not block later writes: remembering a user starts a new list
        // holding just that user.
        signInAs(QStringLiteral("Ravi"), QStringLiteral("t"));
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral("r@s.in")));
        QCOMPARE(storedNames("known_users"), QStringList{QStringLiteral("Ravi")});
    }

    void endSessionKeepsEverythingButTheSessionKeys()
    {
        signInAs(QStringLiteral("Ravi"), QStringLiteral("t"), 1);
        pinAuthStore().setString(QStringLiteral("authToken"), QStringLiteral("x"));
        pinAuthStore().setString(QStringLiteral("token"), QStringLiteral("y"));
        pinAuthStore().setString(QStringLiteral("offline_sales"), QStringLiteral("[1]"));
        QCoro::waitFor(PinAuth::endSession());
        // The list isn't sorted here, so the check relies on keys() giving them in the order they
        // were first written: restaurant_mode from signInAs, then offline_sales. The two other
        // token names are gone along with the session keys.
        QCOMPARE(pinAuthStore().keys(),
                 (QStringList{QStringLiteral("restaurant_mode"), QStringLiteral("offline_sales")}));
    }

    void knownUsersRawRoundTrip()
    {
        QCOMPARE(QCoro::waitFor(PinAuth::knownUsersRaw()), std::nullopt);
        // The uneven spacing matters: parsing the list and writing it out again would lose it, so
        // an equal result shows that the text is carried over untouched.
        const QString raw = QStringLiteral(R"([ {"name":"A", "email":""} ])");
        pinAuthStore().setString(QStringLiteral("known_users"), raw);
        const auto got = QCoro::waitFor(PinAuth::knownUsersRaw());
        QCOMPARE(got, std::optional<QString>(raw));
        pinAuthStore().clear();
        // Restoring an absent value must leave the key absent, so that a later read gives nullopt
        // again and not an empty text.
        QCoro::waitFor(PinAuth::restoreKnownUsers(std::nullopt));
        QVERIFY(!pinAuthStore().contains(QStringLiteral("known_users")));
        QCoro::waitFor(PinAuth::restoreKnownUsers(got));
        QCOMPARE(pinAuthGet("known_users"), raw);
    }
};
POS_TEST_CLASS(PinAuthTest)

class AdminPinTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        // The "slow" row delays its reply by 1200, four times this limit, so the check gives up
        // long before the answer is due.
        PinAuth::setAdminPinTimeoutForTest(300);
        PinAuth::setHashCostForTest(PinHashCost::least());
    }
    void cleanup()
    {
        PinAuth::setAdminPinTimeoutForTest(0);
        PinAuth::setHashCostForTest(PinHashCost::counter());
        _dir.reset();
    }

    // The admin PIN checked against the cached hash while the server is away
    // has the staff PIN's try limit: the fifth wrong one locks the check, and
    // while it holds even the right PIN is not checked and nothing is sent.
    void offlineAdminCheckHasATryLimit()
    {
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        // The server's yes is what fills the cache; without this step the later checks would have
        // no hash to fall back on.
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::ok);
        QVERIFY(PinAuth::_isSlow(pinAuthGet("admin_pin_hash")));
        // An HTML page with 503 counts as the server being away, so from here on the cached hash
        // decides.
        backOffice.on("POST", "/api/res/verify-passcode",
                      ScriptedServer::Reply{503, "<html><body>Bad Gateway</body></html>", "text/html"});
        // Sends 1001, 1002 and so on, stopping one short of the limit, so the check after the loop
        // can show that no lock exists yet.
        for (int i = 1; i < PinLock::kMaxWrongPins; ++i)
            QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("%1").arg(1000 + i))),
                     AdminPinResult::invalid);
        QVERIFY(!PinLock::lockedUntil(PinLock::kAccountPasscode));
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("0000"))), AdminPinResult::invalid);
        QVERIFY(PinLock::lockedUntil(PinLock::kAccountPasscode));
        // Taken before the locked attempt. An unchanged count afterwards shows that the lock is
        // looked at before the request is made.
        const int asked = backOffice.count("POST", "/api/res/verify-passcode");
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::locked);
        QCOMPARE(backOffice.count("POST", "/api/res/verify-passcode"), asked);
        // Once the lock has passed, the right PIN opens and the count starts afresh.
        Clock::set(Clock::now().addSecs(PinLock::kLockSeconds + 1));
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::ok);
        QCOMPARE(PinLock::wrongCount(PinLock::kAccountPasscode), 0);
    }

    void verifyAdminPin_data()
    {
        QTest::addColumn<QString>("cachedPin");  // "" = no cache
        QTest::addColumn<QString>("server");     // "up", "down" or "slow"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<AdminPinResult>("expected");
        QTest::addColumn<QString>("cacheAfter");  // "" = no cache; else the PIN it holds

        const QByteArray yes = R"({"success":true,"message":"ok"})";
        const QByteArray no = R"({"success":false,"message":"Invalid Passcode"})";
        const QByteArray html = "<html><body>401 Unauthorized</body></html>";
        using R = AdminPinResult;
        QTest::newRow("online accept caches") << ""
                                              << "up" << 200 << yes << "4321" << R::ok << "4321";
        QTest::newRow("online accept replaces cache") << "1111"
                                                      << "up" << 200 << yes << "2222" << R::ok << "2222";
        QTest::newRow("offline without cache") << ""
                                               << "down" << 0 << QByteArray() << "4321" << R::offlineUnverified << "";
        QTest::newRow("offline, cached PIN") << "4321"
                                             << "down" << 0 << QByteArray() << "4321" << R::ok << "4321";
        QTest::newRow("offline, other PIN") << "4321"
                                            << "down" << 0 << QByteArray() << "1111" << R::invalid << "4321";
        QTest::newRow("slower than the limit is offline") << "4321"
                                                          << "slow" << 200 << yes << "4321" << R::ok << "4321";
        // A refusal of the very PIN the cache holds means the cache is out of date, so it goes. In
        // the next row the server refuses 1111, which says nothing about the saved 4321, so that
        // stays.
        QTest::newRow("refusal removes the cache") << "4321"
                                                   << "up" << 401 << no << "4321" << R::invalid << "";
        QTest::newRow("refusal of another PIN keeps it") << "4321"
                                                         << "up" << 401 << no << "1111" << R::invalid << "4321";
        QTest::newRow("200 refusal") << "4321"
                                     << "up" << 200 << no << "4321" << R::invalid << "";
        // A 401 is taken as a refusal even when the body can't be read as JSON. The same kind of
        // page under 200, 502 or 503 further down counts as the server not being reached.
        QTest::newRow("HTML 401 is a refusal") << "4321"
                                               << "up" << 401 << html << "4321" << R::invalid << "";
        // A gateway's page or a 5xx means the server was not reached: the saved PIN decides and stays.
        const QByteArray gateway = "<html><body>502 Bad Gateway</body></html>";
        QTest::newRow("gateway 502 page, saved PIN") << "4321"
                                                     << "up" << 502 << gateway << "4321" << R::ok << "4321";
        QTest::newRow("gateway 503 page, saved PIN") << "4321"
                                                     << "up" << 503 << gateway << "4321" << R::ok << "4321";
        QTest::newRow("gateway 502 page, other PIN") << "4321"
                                                     << "up" << 502 << gateway << "1111" << R::invalid << "4321";
        // The body is a readable refusal, but under a 5xx it is disregarded: the saved PIN is
        // accepted and its cache survives.
        QTest::newRow("500 JSON no, saved PIN") << "4321"
                                                << "up" << 500 << no << "4321" << R::ok << "4321";
        // A 200 alone is no answer. With a page in place of JSON, the result comes from the saved
        // PIN.
        QTest::newRow("portal page with 200, saved PIN") << "4321"
                                                         << "up" << 200 << gateway << "4321" << R::ok << "4321";
        // With neither an answer nor a saved PIN there is nothing to judge by, so the result is
        // offlineUnverified and not invalid, which would claim that the PIN was wrong.
        QTest::newRow("gateway page, no saved PIN") << ""
                                                    << "up" << 503 << gateway << "4321" << R::offlineUnverified << "";
        QTest::newRow("422 refusal removes it") << "4321"
                                                << "up" << 422 << no << "4321" << R::invalid << "";
        QTest::newRow("refusal, no cache") << ""
                                           << "up" << 403 << no << "4321" << R::invalid << "";
    }
    void verifyAdminPin()
    {
        QFETCH(QString, cachedPin);
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, pin);
        QFETCH(AdminPinResult, expected);
        QFETCH(QString, cacheAfter);

        ScriptedServer backOffice;
        if (server != QLatin1String("down")) {
            Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
            // The content type follows from the body's first character, so a row only has to give
            // the body.
            const bool html = body.startsWith('<');
            backOffice.on("POST", "/api/res/verify-passcode",
                          ScriptedServer::Reply{status, body.toStdString(), html ? "text/html" : "application/json",
                                                server == QLatin1String("slow") ? 1200 : 0});
        }
        // Seeds the cache in the older "salt|hash" form, so the rows that fall back on it also
        // show that this form is still read.
        if (!cachedPin.isEmpty()) {
            const QString salt = PinAuth::_newSalt();
            pinAuthStore().setString(QStringLiteral("admin_pin_hash"),
                                     salt + QLatin1Char('|') + PinAuth::_hash(salt, cachedPin));
        }

        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(pin)), expected);

        if (cacheAfter.isEmpty()) {
            QVERIFY(!pinAuthStore().contains(QStringLiteral("admin_pin_hash")));
        } else {
            QVERIFY(cacheMatches(cacheAfter));
        }
        // The server must have been asked exactly once, with the typed PIN, even in the rows where
        // the cache could have answered. The slow server is left out, since the check ends before
        // its reply comes.
        if (server == QLatin1String("up")) {
            QCOMPARE(backOffice.count("POST", "/api/res/verify-passcode"), 1);
            QCOMPARE(json::textOf(json::parse(backOffice.last().body).value_or(Json())["passcode"]), pin);
        }
    }

    // Goes through a PIN that is accepted, then withdrawn, then tried offline. The refusal has to
    // drop the cached hash; if it stayed, a PIN changed on the server would go on opening the
    // check whenever the connection was down.
    void afterARefusalOfflineIsUnverified()
    {
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::ok);
        backOffice.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{401, R"({"success":false})"});
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::invalid);
        Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        QCOMPARE(QCoro::waitFor(PinAuth::verifyAdminPin(QStringLiteral("4321"))), AdminPinResult::offlineUnverified);
    }
};
POS_TEST_CLASS(AdminPinTest)

// Locks that follow one another without a right PIN grow longer.
class PinLockTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

    // Gives no lock name, so it counts against PinLock's default lock and leaves kAccountPasscode
    // alone. The number comes from kMaxWrongPins, so it is just enough to start one lock.
    static void fiveWrong()
    {
        for (int i = 0; i < PinLock::kMaxWrongPins; ++i)
            PinLock::recordWrong();
    }

private Q_SLOTS:
    void init() { _dir = std::make_unique<TempAppDir>(); }
    void cleanup() { _dir.reset(); }

    void repeatedLockoutsGrowLonger_data()
    {
        QTest::addColumn<int>("locksBefore");  // locks waited out before this one
        QTest::addColumn<bool>("rightPinBetween");
        QTest::addColumn<int>("seconds");
        // Each lock in a row lasts twice as long as the one before: 30, 60, 120, 240, 480, 960
        // seconds. After five earlier locks that is 30 doubled five times, or 960, which is 16
        // minutes. After eight it would be 7680, so the cap applies.
        QTest::newRow("first lock") << 0 << false << 30;
        QTest::newRow("second in a row") << 1 << false << 60;
        QTest::newRow("third in a row") << 2 << false << 120;
        QTest::newRow("sixth in a row") << 5 << false << 960;
        QTest::newRow("no longer than 16 minutes") << 8 << false << PinLock::kMaxLockSeconds;
        // After three locks the next would last 240 seconds; the right PIN in between brings it
        // back to 30.
        QTest::newRow("a right PIN starts afresh") << 3 << true << 30;
    }
    void repeatedLockoutsGrowLonger()
    {
        QFETCH(int, locksBefore);
        QFETCH(bool, rightPinBetween);
        QFETCH(int, seconds);
        for (int i = 0; i < locksBefore; ++i) {
            fiveWrong();
            QVERIFY(PinLock::lockedUntil());
            // Moves past the longest lock there can be, so the loop needn't work out how long the
            // current one is. Waiting a lock out is not a right PIN, so the series goes on
            // growing.
            Clock::set(Clock::now().addSecs(PinLock::kMaxLockSeconds + 1));
            QVERIFY(!PinLock::lockedUntil());
        }
        if (rightPinBetween)
            PinLock::recordRight();
        // A lock that has passed must also have reset the wrong count, or fewer than kMaxWrongPins
        // tries would start the next one and the check below would fail.
        for (int i = 1; i < PinLock::kMaxWrongPins; ++i)
            PinLock::recordWrong();
        QVERIFY(!PinLock::lockedUntil());
        PinLock::recordWrong();
        QCOMPARE(PinLock::secondsLeft(), seconds);
        // The other lock counts apart.
        QVERIFY(!PinLock::lockedUntil(PinLock::kAccountPasscode));
        // A lock's end stored far ahead (a clock set back) holds no longer than this lock.
        PrefsStore::instance().setInt(QString::fromLatin1(PinLock::kLockedUntilKey),
                                      Clock::now().addDays(3).toMSecsSinceEpoch());
        // Cutting the time down on each read would not be enough: the stored end would still be
        // days ahead after the wait below, and the lock would not open.
        QCOMPARE(PinLock::secondsLeft(), seconds);
        // Tests both sides of the end. For a 30-second lock, it still holds after 29 seconds and
        // is open at 30, so the end itself is no longer locked.
        Clock::set(Clock::now().addSecs(seconds - 1));
        QVERIFY(PinLock::lockedUntil());
        Clock::set(Clock::now().addSecs(1));
        QVERIFY(!PinLock::lockedUntil());
    }
};
POS_TEST_CLASS(PinLockTest)

#include "test_pin_auth.moc"
