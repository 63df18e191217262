#pragma once
#include "restaurant/shop/restaurant_lasting.h"
#include "shop/shop_part.h"
#include "shop/signed_in_shop.h"

#include <memory>

class KitchenReadyAlertService;
class MasterCarts;
class NewOrderAlertService;
class OfflineSyncService;
class ResMenuCache;

// What a restaurant account adds to its signed-in shop, built in this order
// when the session is made and destroyed in the reverse one (before the
// session's business details' owner goes, after them made):
//
//   1. the menu cache (ResMenuCache), the last menu, tables and customers,
//      read by the order screen and the board;
//   2. the ticket store (MasterCarts) with its peer link, which reads the
//      ticket edits not yet pushed;
//   3. the new-order and kitchen-ready alerts, which remember across
//      sessions in the application's `Lasting`;
//   4. the upload loop of the restaurant queues (OfflineSyncService), with
//      the session's token; the restaurant home starts it.
//
// A retail account's session has none of it: no ticket store is built and no
// restaurant key is read.
class RestaurantShop : public ShopPart {
public:
    using Lasting = RestaurantLasting;

    RestaurantShop(SignedInShop& session, Lasting& lasting);
    ~RestaurantShop() override;

    // What app/ hands each session it makes: a restaurant part for a
    // restaurant account, nothing for a retail one.
    static SignedInShop::PartMaker forRestaurantAccounts(Lasting& lasting);
    // A restaurant part whatever the account (tests of the restaurant screens).
    static SignedInShop::PartMaker always(Lasting& lasting);
    // The session's restaurant part; nullptr for a retail account's session.
    static RestaurantShop* of(const SignedInShop& session);
    // The session's restaurant part, added now when its account became a
    // restaurant's after the session was made.
    static RestaurantShop& in(SignedInShop& session, Lasting& lasting);

    ResMenuCache& menuCache() const { return *_menu; }
    MasterCarts& tickets() const { return *_tickets; }
    NewOrderAlertService& newOrderAlerts() const { return *_newOrders; }
    KitchenReadyAlertService& kitchenReadyAlerts() const { return *_kitchenReady; }
    OfflineSyncService& uploads() const { return *_uploads; }

    bool hasLastPush(bool homesPush) const override;
    QCoro::Task<bool> lastPush() override;
    bool isUploading() const override;
    void forgetForNextUser() override;
    void stop() override;

private:
    // Built in this order, destroyed in the reverse one.
    std::unique_ptr<ResMenuCache> _menu;
    std::unique_ptr<MasterCarts> _tickets;
    std::unique_ptr<NewOrderAlertService> _newOrders;
    std::unique_ptr<KitchenReadyAlertService> _kitchenReady;
    std::unique_ptr<OfflineSyncService> _uploads;
};
