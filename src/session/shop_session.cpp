/*
 * Holds the signed-in account for as long as the session object lives, and can build that account
 * from the stored preferences.
 */
#include "session/shop_session.h"

#include "core/prefs_store.h"
#include "server/session_keys.h"

ShopSession::ShopSession(Account account, QObject* parent) : QObject(parent), _account(std::move(account)) {}

ShopSession::Account ShopSession::storedAccount()
{
    const auto& store = PrefsStore::instance();
    Account a;
    // A missing key reads as empty text, or as non-restaurant for the mode.
    a.email = store.getString(QString::fromLatin1(SessionKeys::kAccountEmail)).value_or(QString());
    a.userName = store.getString(QString::fromLatin1(SessionKeys::kUserName)).value_or(QString());
    a.restaurant = store.getInt(QString::fromLatin1(SessionKeys::kRestaurantMode)).value_or(0) == 1;
    return a;
}
