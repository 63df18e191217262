/*
 * Fills the shared screen state `s` with the shop's menu, tables, customers, tax, business details
 * and live tickets. A server reply is checked and stored by `applyReply`, then written to the
 * cache; when it is missing, has no products or cannot be used, the cached copy is read instead
 * and the screen goes offline. Ticket edits still unpushed are sent only after the server's live
 * carts have been merged. The replies arrive later, so each callback checks `s.mounted` before it
 * touches the screen.
 */
#include "restaurant/model/master_data_loader.h"

#include "offline/res_menu_cache.h"
#include "platform/coro_callback.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/product_images.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"
#include "session/account/shop_session.h"

#include <QPointer>

namespace {

// An absent list counts as empty, while a value of another kind clears `ok`. The flag is never set
// back to true, so one flag can serve several calls and is tested once after them. The wrong value
// is still returned, so `ok` must be read before the result is used.
const Json& arrayOrEmpty(const Json& data, const char* k, bool& ok)
{
    static const Json empty = Json::array();
    const Json& v = json::member(data, k);
    if (v.is_null())
        return empty;
    if (!v.is_array())
        ok = false;
    return v;
}
}  // namespace

MasterDataLoader::MasterDataLoader(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _peers(peers)
{
}

QCoro::Task<> MasterDataLoader::loadData()
{
    Q_EMIT loading();
    return corocallback::whileAlive(this, s.api.fetchResPosData(), [this](std::optional<Json> reply) {
        if (!s.mounted)
            return;
        const Json& products = reply ? json::member(*reply, "products") : Json();
        // An empty product list is handled like no reply, so it cannot replace a cached menu with
        // nothing.
        if (reply && products.is_array() && !products.empty()) {
            if (applyReply(*reply)) {
                s.rebuild();
                _cacheMasterData();
                // Edits stored here but never pushed go to the server first.
                if (!s.masterCarts.dirtyTickets.isEmpty())
                    _sync._saveCartAndSync(QStringList());
                return;
            }
            _loadCachedMasterData();
            s.isLoading = false;
            s.isOnline = false;
            s.rebuild();
            s.notify(QStringLiteral("Error parsing POS Data"), ResPosScreenState::kRed);
            return;
        }
        _loadCachedMasterData();
        s.isLoading = false;
        s.isOnline = false;
        s.rebuild();
        s.notify(QStringLiteral("Offline Mode Active."), ResPosScreenState::kOrange);
    });
}

// The kinds of the lists, tax and business are checked before the first field is stored, so a
// reply that fails there leaves the state as it was.
bool MasterDataLoader::applyReply(const Json& data)
{
    bool ok = true;
    const Json& products = arrayOrEmpty(data, "products", ok);
    const Json& tables = arrayOrEmpty(data, "tables", ok);
    const Json& customers = arrayOrEmpty(data, "customers", ok);
    const Json& tax = json::member(data, "tax");
    const Json& business = json::member(data, "business");
    if (!ok || !(tax.is_null() || tax.is_object()) || !(business.is_null() || business.is_object()))
        return false;
    s.shopData._products = cart::saneProducts(products, "the menu");
    ++s.shopData._productsVersion;
    s.shopData._tables = tables;
    s.shopData._customers = customers;
    s.shopData._taxRates = tax;
    s.shopData._businessDetails = business;
    ProductImages::sync(s.shopData._tables);

    const Json& live = json::member(data, "live_carts");
    if (live.is_object()) {
        // By now the menu fields are already replaced; on false, `loadData` reads the cached lists
        // over them.
        if (!_sync.mergeFirstLoad(live))
            return false;
        // Saved after the merge and before the other tills are told. The broadcast names each
        // ticket in the reply, changed or not.
        s.masterCarts.save();
        QStringList named;
        for (auto it = live.begin(); it != live.end(); ++it)
            named << json::toQ(it.key());
        _peers._broadcastLocalCart(named);
    }
    // Comes after the merge, since the fallback picks from ticket names the reply may just have
    // added.
    s.selectedTable.fallBackIfNone(s.masterCarts.names(), s.shopData._tables);
    s.isLoading = false;
    s.isOnline = true;
    s.bumpCartVersion();
    return true;
}

void MasterDataLoader::_cacheMasterData()
{
    // Without products nothing is written, so the earlier cache stays usable.
    if (s.shopData._products.empty())
        return;
    // The large lists in their own file: the preference file, rewritten on
    // every ticket edit, stays small. Tax and business stay there (the
    // restaurant home reads the business name).
    s.menuCache.store(
        Json{{kProducts, s.shopData._products}, {kTables, s.shopData._tables}, {kCustomers, s.shopData._customers}});
    mastercache::keepTaxAndBusiness(s.shopData._taxRates, s.shopData._businessDetails);
}

void MasterDataLoader::cacheCustomers(ResMenuCache& cache, const Json& customers)
{
    cache.store(Json{{kCustomers, customers}});
}

void MasterDataLoader::_loadCachedMasterData()
{
    // Reads one cached value into `field`. A value that was never cached is no error and leaves
    // the field alone; one of the wrong kind gives false. Tax and business come from preference
    // text, and text that does not parse becomes null, which is not an object and so fails as
    // well.
    const auto read = [&](const char* k, bool wantArray, Json& field) {
        Json v = s.menuCache.value(k);
        if (wantArray && v.is_null())
            return true;
        if (!wantArray) {
            const auto text = mastercache::text(k);
            if (!text)
                return true;
            v = json::parse(*text).value_or(Json());
        }
        if (wantArray ? !v.is_array() : !v.is_object())
            return false;
        field = std::move(v);
        return true;
    };
    // The reads stop at the first failure, but fields read before it stay replaced: with good
    // products and bad tables, the products are new while customers, tax and business are
    // untouched.
    const bool ok = read(kProducts, true, s.shopData._products) && read(kTables, true, s.shopData._tables) &&
        read(kCustomers, true, s.shopData._customers) && read(kTax, false, s.shopData._taxRates) &&
        read(kBusiness, false, s.shopData._businessDetails);
    // Raised even when a read failed, because the products may have been replaced before it.
    ++s.shopData._productsVersion;
    if (!ok)
        return;
    if (s.mounted) {
        // With no cached products the loading state stays on, as there is no menu to show yet.
        if (!s.shopData._products.empty())
            s.isLoading = false;
        s.rebuild();
    }
    ProductImages::sync(s.shopData._tables);
}

// Works in two steps: the channels enabled in the cache are shown at once, then the server's list
// replaces them. Without a reply the cached choice stays, and the second rebuild happens only when
// the set changed.
QCoro::Task<> MasterDataLoader::_loadAggregatorChannels()
{
    return corocallback::whileAlive(this, OrderChannels::loadEnabledFromCache(), [this] {
        if (!s.mounted)
            return corocallback::done();
        s.rebuild();
        return corocallback::whileAlive(
            this, s.api.fetchAggregatorChannels(), [this](std::optional<QStringList> slugs) {
                if (!slugs)
                    return corocallback::done();
                return corocallback::whileAlive(this, OrderChannels::setEnabled(*slugs), [this](bool changed) {
                    if (changed && s.mounted)
                        s.rebuild();
                });
            });
    });
}

void MasterDataLoader::_loadCurrentUserName()
{
    s.currentUserName = ShopSession::storedAccount().userName.value_or(QString());
}
