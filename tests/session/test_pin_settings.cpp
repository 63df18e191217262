/*
 * Checks that stored settings are read back with the right value, or a fallback when they are
 * missing, damaged or of another type. Each row names a store key, the raw bytes to put under it
 * and the text the getter should yield; the test body stores the bytes in a fresh app directory,
 * picks the getter by key and compares. A second test goes the other way: it writes through the
 * setters, reopens the store and looks under the literal keys.
 */
#include "core/prefs_store.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_settings.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

namespace {

// Starts from an empty array so that an empty list shows as "[]", the text the rows for missing
// and damaged lists expect.
QString shown(const QList<Json>& list)
{
    Json out = Json::array();
    for (const Json& e : list)
        out.push_back(e);
    return json::toQ(json::dump(out));
}
// "-" marks an absent value, which keeps it apart from a stored empty string.
QString shown(const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); }
}  // namespace

// The PIN sign-in's and the signed-in user's settings, read back from a file
// an earlier build left.
class PinSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedValues_data()
    {
        storedsettings::columns();
        const auto row = &storedsettings::row;
        // The list must come out the same whether it was stored as text or as a JSON list.
        row("profiles as text", "pin_profiles", asText(R"([{"name":"Asha"}])"), R"([{"name":"Asha"}])");
        row("profiles as a list", "pin_profiles", R"([{"name":"Asha"}])", R"([{"name":"Asha"}])");
        row("profiles missing", "pin_profiles", "", "[]");
        row("profiles damaged", "pin_profiles", asText("[{"), "[]");
        // One entry that is not an object discards the whole list: Asha is not returned on her
        // own.
        row("profiles with a text entry", "pin_profiles", asText(R"([{"name":"Asha"},"Ravi"])"), "[]");
        row("profiles a map", "pin_profiles", R"({"name":"Asha"})", "[]");
        row("known users", "known_users", asText(R"([{"name":"Ravi"}])"), R"([{"name":"Ravi"}])");
        row("known users a number", "known_users", "3", "[]");
        row("admin hash", "admin_pin_hash", R"("s|h")", "s|h");
        row("admin hash missing", "admin_pin_hash", "", "-");
        // A value of the wrong type counts as absent, so the number 12 reads like a missing hash.
        row("admin hash a number", "admin_pin_hash", "12", "-");
        row("role", "user_role", R"("admin")", "admin");
        row("role missing", "user_role", "", "-");
        row("role a flag", "user_role", "true", "-");
        row("mode", "restaurant_mode", "1", "1");
        // Text that holds a number is accepted and gives 1, while a word such as "yes" falls back
        // to 0.
        row("mode as text", "restaurant_mode", R"("1")", "1");
        row("mode missing", "restaurant_mode", "", "0");
        row("mode a word", "restaurant_mode", R"("yes")", "0");
        row("name", "user_name", R"("Asha")", "Asha");
        row("name missing", "user_name", "", "");
        row("name a number", "user_name", "7", "");
        row("email", "account_email", R"("asha@shop")", "asha@shop");
        row("email missing", "account_email", "", "");
        row("email a list", "account_email", R"(["asha@shop"])", "");
        row("token stored", "auth_token", R"("sealed")", "yes");
        // An empty token counts as no token, the same as one of the wrong type.
        row("token empty", "auth_token", R"("")", "no");
        row("token a number", "auth_token", "5", "no");
        row("business name", "business_name", R"("Asha Cafe")", "Asha Cafe");
        row("business name a number", "business_name", "7", "");
    }
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        storeAsBefore(dir, key, stored);
        QString read;
        // The rows spell their keys out, while this chain compares with the constants. A constant
        // whose value changes therefore matches no row and ends in QFAIL, which protects the names
        // used in existing files.
        if (key == QLatin1String(PinSettings::kProfiles))
            read = shown(PinSettings::profiles());
        else if (key == QLatin1String(PinSettings::kKnownUsers))
            read = shown(PinSettings::knownUsers());
        else if (key == QLatin1String(PinSettings::kAdminPinHash))
            read = shown(PinSettings::adminPinHash());
        else if (key == QLatin1String(SessionKeys::kUserRole))
            read = shown(SessionKeys::userRole());
        else if (key == QLatin1String(SessionKeys::kRestaurantMode))
            read = QString::number(SessionKeys::restaurantMode());
        else if (key == QLatin1String(SessionKeys::kUserName))
            read = SessionKeys::userName();
        else if (key == QLatin1String(SessionKeys::kAccountEmail))
            read = SessionKeys::accountEmail();
        else if (key == QLatin1String(SessionKeys::kAuthToken))
            read = SessionKeys::authTokenStored() ? QStringLiteral("yes") : QStringLiteral("no");
        else if (key == QLatin1String(BusinessInfo::kNameKey))
            read = BusinessInfo::storedDetails().name;
        else
            QFAIL("no getter for this key");
        // QTEST takes the expected text from the row's "read" column.
        QTEST(read, "read");
    }

    // Written values read back after a restart, under the keys an earlier build used.
    void keepsAcrossARestart()
    {
        TempAppDir dir;
        // This reference is used again after reopenStore(), so the reopen must leave the same
        // store object in use.
        auto& store = PrefsStore::instance();
        QVERIFY(PinSettings::setProfiles({Json{{"name", "Asha"}}}));
        PinSettings::setAdminPinHash(QStringLiteral("s|h"));
        SessionKeys::writeUser(QStringLiteral("Asha"), QStringLiteral("admin"), 1);
        QVERIFY(dir.reopenStore());
        // The expected value is a JSON string, not a parsed list: setProfiles() stores the
        // profiles as text.
        QCOMPARE(store.value(QStringLiteral("pin_profiles")), Json(R"([{"name":"Asha"}])"));
        QCOMPARE(store.value(QStringLiteral("user_role")), Json("admin"));
        QCOMPARE(store.getInt(QStringLiteral("restaurant_mode")), std::optional<qint64>(1));
        QVERIFY(PinSettings::hasAdminPinHash());
        PinSettings::forgetAdminPinHash();
        // Forgetting the hash must remove the key itself, not leave an empty value behind.
        QVERIFY(!store.contains(QStringLiteral("admin_pin_hash")));
        // Nothing has written the known users yet, so there is no text at all. After the restore
        // the text is "[]", which shows that an absent list and an empty one are kept apart.
        const auto text = PinSettings::knownUsersText();
        QVERIFY(!text);
        PinSettings::restoreKnownUsersText(QStringLiteral("[]"));
        QCOMPARE(PinSettings::knownUsersText(), std::optional<QString>(QStringLiteral("[]")));
    }
};

POS_TEST_CLASS(PinSettingsTest)
#include "test_pin_settings.moc"
