#pragma once
#include "offline/offline_sync.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/shop/restaurant_shop.h"
#include "shop/signed_in_shop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

// A signed-in shop for one test, current while it lives (its account is the
// stored session keys), with a restaurant part whatever the account. Its
// services start fresh and die with it, as at a sign-out; what the alerts
// remember is the test process's (`lasting()`).
class TestSession {
public:
    TestSession() : _session(new SignedInShop(RestaurantShop::always(lasting()))) { ShopSession::setCurrent(_session); }
    ~TestSession()
    {
        end();
        // A drain its session left with a row on the way ends before the next test.
        QDeadlineTimer deadline(3000);
        while (OfflineSync::isDraining() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    SignedInShop& operator*() const { return *_session; }
    SignedInShop* operator->() const { return _session; }
    SignedInShop* get() const { return _session; }
    OfflineSync& drainer() const { return _session->drainer(); }
    RestaurantShop& restaurant() const { return *RestaurantShop::of(*_session); }
    MasterCarts* tickets() const { return _session ? &restaurant().tickets() : nullptr; }
    // Signs out: the session and its services go now.
    void end() { delete _session.data(); }

    // What the alerts of every test session remember, as the application's do.
    static RestaurantShop::Lasting& lasting()
    {
        static RestaurantShop::Lasting l;
        return l;
    }

private:
    QPointer<SignedInShop> _session;
};
