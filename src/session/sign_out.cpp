/*
 * Signs out by one of two routes: with any PIN profile present it ends the PIN session and returns
 * early, otherwise it goes on to empty the store.
 */
#include "session/sign_out.h"

#include "core/prefs_store.h"
#include "offline/offline_vault.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "printing/kot_settings.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"

QCoro::Task<> SignOut::logout()
{
    RetailCartStore::clear();

    const auto token = SessionKeys::token();
    const bool userHasPin = co_await PinAuth::currentUserHasPin();
    const bool anyProfile = co_await PinAuth::hasAnyProfile();

    if (token && !userHasPin)
        co_await ApiService().postLogout();  // outcome ignored

    if (anyProfile) {
        co_await PinAuth::endSession();
        co_return;
    }

    co_await OfflineVault::parkCurrent();
    // Read before clear() empties the store and written back after it, or the remembered users
    // would be lost.
    const auto knownUsers = co_await PinAuth::knownUsersRaw();
    PrefsStore::instance().clear();
    co_await RetailCatalogCache::clear();
    co_await PinAuth::restoreKnownUsers(knownUsers);
    co_await KotSettings::persist();
    co_await BusinessInfo::clear();
}
