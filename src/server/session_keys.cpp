/*
 * Reads and writes the sign-in state in the preference store and keeps no copy of its own. Tokens
 * go through SecretBox, sealed on writing and unsealed on reading, while the other values are
 * stored as given. Writing or removing a whole session happens in one batch. revision() lets a
 * caller that caches these values notice when to read them again.
 */
#include "server/session_keys.h"

#include "core/prefs_store.h"
#include "platform/secret_box.h"
#include "server/server_log.h"

#include <algorithm>

namespace {

// A missing key is silent and one that cannot be opened is logged, but both give nothing, so
// token() goes on to the next key.
std::optional<QString> readTokenKey(const char* key)
{
    const auto stored = PrefsStore::instance().getString(QLatin1String(key));
    if (!stored)
        return std::nullopt;
    auto plain = SecretBox::unseal(*stored);
    if (!plain)
        qCWarning(lcServer) << "the stored session token cannot be opened on this account; ignoring it";
    return plain;
}

}  // namespace

QStringList SessionKeys::sessionKeys()
{
    return {QLatin1String(kAuthToken),   QLatin1String(kLegacyAuthToken), QLatin1String(kLegacyToken),
            QLatin1String(kUserName),    QLatin1String(kUserRole),        QLatin1String(kLoginAt),
            QLatin1String(kAccountEmail)};
}

bool SessionKeys::writeToken(const QString& token)
{
    const QString sealed = SecretBox::seal(token);
    // An empty result counts as failure and returns before the store is touched, so a token stored
    // earlier stays in place.
    if (sealed.isEmpty()) {
        qCWarning(lcServer) << "the session token could not be sealed; it is not stored";
        return false;
    }
    return PrefsStore::instance().setString(QLatin1String(kAuthToken), sealed);
}

bool SessionKeys::writeAll(const Values& v)
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    // The token goes first because the other values are of no use without it.
    if (!writeToken(v.token))
        return false;
    bool ok = true;
    // Each write stands to the left of `&& ok`, so it still runs after an earlier one failed; the
    // other way round the first failure would skip the rest.
    ok = store.setString(QLatin1String(kUserName), v.userName) && ok;
    ok = store.setString(QLatin1String(kLoginAt), v.loginAt) && ok;
    ok = store.setString(QLatin1String(kAccountEmail), v.accountEmail) && ok;
    ok = store.setString(QLatin1String(kUserRole), v.userRole) && ok;
    ok = store.setInt(QLatin1String(kRestaurantMode), v.restaurantMode) && ok;
    // commit() is on the left for the same reason: it must run even when `ok` is already false.
    return batch.commit() && ok;
}

bool SessionKeys::removeAll()
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    for (const QString& key : sessionKeys())
        store.remove(key);
    return batch.commit();
}

std::optional<QString> SessionKeys::token()
{
    // The list order is the precedence. An opened but empty text ends the search, because an
    // optional holding an empty string still tests true.
    for (const char* key : {kAuthToken, kLegacyAuthToken, kLegacyToken})
        if (auto t = readTokenKey(key))
            return t;
    return std::nullopt;
}

std::optional<QString> SessionKeys::authTokenOnly() { return readTokenKey(kAuthToken); }

std::optional<QString> SessionKeys::storedUserName()
{
    return PrefsStore::instance().getString(QString::fromLatin1(kUserName));
}

QString SessionKeys::userName() { return storedUserName().value_or(QString()); }

bool SessionKeys::authTokenStored()
{
    // Looks at the stored text without unsealing it, so a token that cannot be opened gives true
    // here but nothing from authTokenOnly().
    return !PrefsStore::instance().getString(QLatin1String(kAuthToken)).value_or(QString()).isEmpty();
}

QString SessionKeys::accountEmail()
{
    return PrefsStore::instance().getString(QString::fromLatin1(kAccountEmail)).value_or(QString());
}

quint64 SessionKeys::revision()
{
    quint64 r = 0;
    // The result is the maximum: key revisions of 4, 9 and 7 give 9. A change therefore shows only
    // when the changed key's revision passes the highest so far. login_at is not consulted.
    for (const char* k : {kAuthToken, kLegacyAuthToken, kLegacyToken, kUserName, kAccountEmail, kUserRole, kRestaurantMode})
        r = std::max(r, PrefsStore::instance().revisionOf(QString::fromLatin1(k)));
    return r;
}

std::optional<QString> SessionKeys::userRole() { return PrefsStore::instance().getString(QString::fromLatin1(kUserRole)); }

qint64 SessionKeys::restaurantMode() { return json::intOr(PrefsStore::instance().value(QString::fromLatin1(kRestaurantMode))); }

// Leaves the token, login_at and account_email as they are stored.
void SessionKeys::writeUser(const QString& name, const QString& role, qint64 restaurantMode)
{
    auto& store = PrefsStore::instance();
    store.setString(QLatin1String(kUserName), name);
    store.setString(QLatin1String(kUserRole), role);
    store.setInt(QLatin1String(kRestaurantMode), restaurantMode);
}

void SessionKeys::setAccountEmail(const QString& email)
{
    PrefsStore::instance().setString(QLatin1String(kAccountEmail), email);
}

QString SessionKeys::loginAt() { return PrefsStore::instance().getString(QLatin1String(kLoginAt)).value_or(QString()); }

bool SessionKeys::setLoginAt(const QString& at) { return PrefsStore::instance().setString(QLatin1String(kLoginAt), at); }
