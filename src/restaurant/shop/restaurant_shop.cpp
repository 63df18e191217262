/*
 * Holds the restaurant services of one signed-in session and answers the session's questions about
 * them. A maker runs with the session and returns a new part, or null when it serves only
 * restaurant accounts and the account is retail. of() finds the part again by a cast, and in()
 * adds one to a session that has none. The alerts get their memory by reference, so it outlives
 * the part.
 */
#include "restaurant/shop/restaurant_shop.h"

#include "offline/offline_sync_service.h"
#include "offline/res_menu_cache.h"
#include "restaurant/model/history_settings.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/model/ticket_sync.h"

RestaurantShop::RestaurantShop(SignedInShop& session, Lasting& lasting)
{
    _menu = std::make_unique<ResMenuCache>();
    _tickets = std::make_unique<MasterCarts>();
    _tickets->loadUnpushed();
    _newOrders = std::make_unique<NewOrderAlertService>(lasting.newOrders);
    _kitchenReady = std::make_unique<KitchenReadyAlertService>(lasting.kitchenReady);
    _uploads = std::make_unique<OfflineSyncService>(session);
}

RestaurantShop::~RestaurantShop()
{
    // The reverse of the construction: what points to a service goes before it.
    _uploads.reset();
    _kitchenReady.reset();
    _newOrders.reset();
    _tickets.reset();
    _menu.reset();
}

SignedInShop::PartMaker RestaurantShop::forRestaurantAccounts(Lasting& lasting)
{
    // The maker keeps only a reference, so `lasting` has to outlive the maker and the sessions
    // made with it.
    return [&lasting](SignedInShop& session) -> std::unique_ptr<ShopPart> {
        if (!session.account().restaurant)
            return nullptr;
        return std::make_unique<RestaurantShop>(session, lasting);
    };
}

SignedInShop::PartMaker RestaurantShop::always(Lasting& lasting)
{
    return [&lasting](SignedInShop& session) -> std::unique_ptr<ShopPart> {
        return std::make_unique<RestaurantShop>(session, lasting);
    };
}

RestaurantShop* RestaurantShop::of(const SignedInShop& session) { return dynamic_cast<RestaurantShop*>(session.part()); }

RestaurantShop& RestaurantShop::in(SignedInShop& session, Lasting& lasting)
{
    if (RestaurantShop* part = of(session))
        return *part;
    auto made = std::make_unique<RestaurantShop>(session, lasting);
    // Taken before the move: moving the pointer empties `made` but leaves the object where it is.
    RestaurantShop& kept = *made;
    session.addPart(std::move(made));
    return kept;
}

bool RestaurantShop::hasLastPush(bool homesPush) const
{
    // One reason is enough. Removed tickets have a list of their own, so a session whose only
    // change is a removal still counts.
    return homesPush || _tickets->pushOnItsWay() || !_tickets->dirtyTickets.isEmpty() ||
           !_tickets->removedTickets.isEmpty();
}

// Not a coroutine: the push holds the store by a guarded pointer, never this part.
QCoro::Task<bool> RestaurantShop::lastPush() { return TicketSync::lastPush(_tickets.get()); }

bool RestaurantShop::isUploading() const { return _uploads->isCycleRunning(); }

// The sales history's caches hold this account's bills.
void RestaurantShop::forgetForNextUser() { HistorySettings::forgetSales(); }

void RestaurantShop::stop()
{
    _uploads->stop();
    _newOrders->stop();
    // Cleared before the stop, so nothing the stop sets off can call it.
    _kitchenReady->setReadyCallback(nullptr);
    _kitchenReady->stop();
}
