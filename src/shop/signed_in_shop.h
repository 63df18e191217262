#pragma once
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "session/account/shop_session.h"
#include "shop/shop_part.h"
#include "shop/sign_out.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class OfflineSync;
class ShopBusiness;

// The signed-in shop: the composition root of everything that lives while
// someone is signed in. It is the account's ShopSession (session/account,
// beneath offline/, for the code down there that reads the account or the
// token) with the services of the shop as its members, built in this order
// in the constructor and destroyed in the reverse order, so none outlives
// what it points to:
//
//   0. with the session itself, the retail cart store and catalogue cache
//      (RetailCartStore, RetailCatalogCache: memory, pointing to nothing),
//      handed to the sale screen and Direct Pay;
//   1. the retail drainer (OfflineSync), over the terminal's retail queue;
//   2. what the account's kind adds (`part()`): a restaurant's ticket store,
//      alerts and upload loop (RestaurantShop, restaurant/shop), made by the
//      maker app/ hands; nothing for a retail account;
//   3. the business details (ShopBusiness), what the sign-in stored.
//
// app/ makes it when a home opens after sign-in (or at start with a stored
// session) and makes it current; the route factories hand it to the homes,
// and the homes hand its members to their tabs. A home attaches itself: the
// session lives until the last attached home is gone after its close.
//
// close() is the one way a signed-in shop ends, whatever ends it.
class SignedInShop : public ShopSession {
    Q_OBJECT
public:
    // Makes what the account's kind adds to the session being made; nothing
    // when its kind adds nothing.
    using PartMaker = std::function<std::unique_ptr<ShopPart>(SignedInShop& session)>;

    enum class CloseKind {
        FullSignOut,    // "Logout" on a till without staff PINs: the account's data is parked, the store cleared
        PinSessionEnd,  // "Logout" on a till with a staff PIN: only the session keys go
        ServerEnded,    // the server no longer knows the session: its keys go, nothing else
    };
    using Waiting = SignOut::Waiting;

    explicit SignedInShop(const PartMaker& makePart = {}, QObject* parent = nullptr);
    ~SignedInShop() override;

    // The open session when it is a signed-in shop (app/ and tests).
    static SignedInShop* current();

    OfflineSync& drainer() const { return *_drainer; }
    ShopPart* part() const { return _part.get(); }
    const ShopBusiness& business() const { return *_business; }
    const RetailCartStore& cartStore() const { return _cart; }
    const RetailCatalogCache& catalogueCache() const { return _catalogue; }
    // Takes the cart a session the server ended left (app/), before a screen is handed this one's.
    void takeCart(RetailCartStore cart) { _cart = std::move(cart); }
    // Adds what the account's kind adds when the session has none yet (its
    // account changed kind after it was made); ignored otherwise.
    void addPart(std::unique_ptr<ShopPart> part);

    // `home` shows screens that use the services. `closeViews` closes them
    // (the dialogs over the home, its tabs' screens) when the session closes;
    // `pushesTickets`: its screens edit tickets, so the close waits for their
    // last push. The session is deleted only after its last home is gone.
    void attachHome(QObject* home, std::function<void()> closeViews, bool pushesTickets);

    // Which "Logout" this till does: a PIN session's end when any staff PIN
    // profile is on it, else a full sign-out.
    static QCoro::Task<CloseKind> logoutKind();

    // Ends the session, in order, within SignOut::kBudgetMs whatever the
    // server does:
    //   1. the attached homes close what uses the services (dialogs, screens;
    //      the order screen's tear-down starts its last push);
    //   2. a sign-out waits for the part's last push (a ticket edit the
    //      server did not take stays stored for the next session);
    //   3. SignOut::logout, handed this session's token: the running upload
    //      or retail drain ends (until the deadline), the server is told, the
    //      stored session ends;
    //   4. the part (the alerts) and the drainer stop, the session stops being
    //      current, and it goes once its homes have gone.
    // ServerEnded skips 2 and 3: the session keys go, everything else stays.
    // When the offline data cannot be set aside (a full sign-out), nothing
    // ends: the answer says why, and the homes show their screens again.
    // `waitingFor` is told, in words for the cashier, what it waits for.
    QCoro::Task<std::optional<QString>> close(CloseKind kind, Waiting waitingFor = {},
                                              QDeadlineTimer deadline = QDeadlineTimer(SignOut::kBudgetMs));
    bool isClosing() const { return _closing; }
    bool isClosed() const { return _closed; }

private:
    RetailCartStore _cart;
    RetailCatalogCache _catalogue;

    struct Home {
        QPointer<QObject> home;
        std::function<void()> closeViews;
        bool pushesTickets = false;
    };

    // Built in this order, destroyed in the reverse one.
    std::unique_ptr<OfflineSync> _drainer;
    std::unique_ptr<ShopPart> _part;
    std::unique_ptr<ShopBusiness> _business;

    QList<Home> _homes;
    bool _closing = false;
    bool _closed = false;
};
