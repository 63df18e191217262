/*
 * These tests run whole signed-in sessions against a temporary app directory and, where the
 * network matters, a ScriptedServer. Account keys are written first, because they decide whether a
 * session made with forRestaurantAccounts gets its restaurant part. The tests then watch the order
 * in which services are destroyed, what survives a close, and when the session object itself goes.
 * QPointer tells them that a session was deleted, and stored preferences are read back to see what
 * was kept.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "platform/alert_sound.h"
#include "platform/connectivity.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/shop/restaurant_shop.h"
#include "retail/home/dashboard_screen.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "shop/signed_in_shop.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

// Lets the enum be a column of a test table and be read back with QFETCH.
Q_DECLARE_METATYPE(SignedInShop::CloseKind)

namespace {

using Kind = SignedInShop::CloseKind;

// A preference unrelated to the session; whether it is still there after a close tells a full
// sign-out from the other endings.
const QString kMarker = QStringLiteral("shop_test_marker");

// Stores a signed-in user named Asha. The last value is the account kind, 1 for restaurant and 0
// for retail, and the result is false when the keys could not be written.
bool writeKeys(bool restaurant)
{
    return SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                  QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                  QStringLiteral("salesman"), restaurant ? 1 : 0});
}

}  // namespace

class SignedInShopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each service goes before what it was built after, and all of them
    // before the session itself: none outlives what it points to.
    void servicesGoInTheReverseOfTheirMaking()
    {
        TempAppDir dir;
        // Declared before the session is made, so it is still there when the session is deleted
        // below.
        RestaurantShop::Lasting lasting;
        auto* shop = new SignedInShop(RestaurantShop::always(lasting));
        RestaurantShop& restaurant = *RestaurantShop::of(*shop);

        QStringList gone;
        QObject watcher;
        // QObject emits destroyed from its own destructor, before it deletes its children. A
        // service left to be deleted as a child of the session would therefore be listed after
        // "session", and the comparison would fail.
        const auto note = [&](QObject* o, const QString& name) {
            connect(o, &QObject::destroyed, &watcher, [&gone, name] { gone << name; });
        };
        // All the names are noted while the objects live, since the references cannot be used once
        // the session is deleted.
        note(&shop->drainer(), QStringLiteral("drainer"));
        note(&restaurant.tickets(), QStringLiteral("tickets"));
        note(&restaurant.tickets().peerLink(), QStringLiteral("peer link"));
        note(&restaurant.newOrderAlerts(), QStringLiteral("new orders"));
        note(&restaurant.kitchenReadyAlerts(), QStringLiteral("kitchen ready"));
        note(shop, QStringLiteral("session"));
        delete shop;
        QCOMPARE(gone, (QStringList{QStringLiteral("kitchen ready"), QStringLiteral("new orders"),
                                    QStringLiteral("tickets"), QStringLiteral("peer link"),
                                    QStringLiteral("drainer"), QStringLiteral("session")}));
    }

    // A restaurant account's session has its ticket store, which reads the
    // edits not yet pushed; a retail account's builds none of it.
    void restaurantPartFollowsTheAccount_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::newRow("restaurant account") << true;
        QTest::newRow("retail account") << false;
    }
    void restaurantPartFollowsTheAccount()
    {
        QFETCH(bool, restaurant);
        TempAppDir dir;
        QVERIFY(writeKeys(restaurant));
        {
            // A separate store writes the edit and is gone before the session is made, so the
            // session can know of T-4 only from what was saved.
            MasterCarts left;
            left.set(QStringLiteral("T-4"), Json::array({Json{{"id", 1}, {"name", "Naan"}, {"qty", 1}}}));
            left.dirtyTickets.insert(QStringLiteral("T-4"));
            left.saveUnpushed();
        }
        RestaurantShop::Lasting lasting;
        SignedInShop shop(RestaurantShop::forRestaurantAccounts(lasting));
        // Null for a session without a restaurant part, which is what the retail row expects.
        RestaurantShop* part = RestaurantShop::of(shop);
        QCOMPARE(part != nullptr, restaurant);
        if (part)
            QVERIFY(part->tickets().dirtyTickets.contains(QStringLiteral("T-4")));
    }

    // A server that takes the last push and never answers: the close ends in
    // time, the session goes with the push still on its way, the push's late
    // answer touches nothing of it, and the unsent edit stays for the next sign-in.
    // The session's business details are what the sign-in stored before it
    // was made, and follow a save while it is open (the retail catalogue's
    // load saves the server's) and a sign-out's clearing.
    void businessDetailsFollowTheStore()
    {
        TempAppDir dir;
        // Saved before the session is made, to show that it starts with the stored details; the
        // later saves show that it follows changes.
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Shah Store"), QStringLiteral("MG Road")));
        SignedInShop shop;
        // The same reference is read after each save and after the clearing, so the object must
        // update in place.
        const ShopBusiness& business = shop.business();
        QCOMPARE(business.info().headerName(), QStringLiteral("SHAH STORE"));
        QCOMPARE(business.info().address(), QStringLiteral("MG Road"));

        QCoro::waitFor(BusinessInfo::saveFromPayload(Json{{"name", "Hearth"}, {"gst", "29AB"}}));
        QCOMPARE(business.info().shopName(), QStringLiteral("Hearth"));
        QCOMPARE(business.info().contactLine(), QStringLiteral("GSTIN: 29AB"));
        QCOMPARE(business.info().address(), QStringLiteral("MG Road"));  // a missing member leaves its key

        // With no name stored, the header falls back to a fixed title.
        QCoro::waitFor(BusinessInfo::clear());
        QCOMPARE(business.info().headerName(), QStringLiteral("TAX INVOICE"));
    }

    void closeWithAPushInFlight()
    {
        TempAppDir dir;
        ScriptedServer server;
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // Set on the test's thread and read on the server's threads, hence atomic; each handler
        // shares ownership of it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        for (const char* path : {"/api/res/sync-live-cart", "/api/logout"})
            server.on("POST", path, [release](const ScriptedServer::Request&) -> ScriptedServer::Reply {
                while (!release->load())
                    QThread::msleep(5);
                // The late answer is a failure, so the push never counts as done and the edit has
                // to stay stored.
                return {503, R"({"message":"down"})"};
            });
        // Made after the server, so it runs before the server's destructor. If a check fails
        // early, the handlers are let go first; otherwise stopping the server would wait for a
        // loop that looks only at this flag.
        auto letGo = qScopeGuard([release] { release->store(true); });
        // A push reads the server's live carts first.
        server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, R"({"status":true,"data":{"live_carts":{}}})"});
        QVERIFY(writeKeys(true));

        QPointer<SignedInShop> shop = new SignedInShop(RestaurantShop::forRestaurantAccounts(TestSession::lasting()));
        ShopSession::setCurrent(shop);
        MasterCarts& tickets = RestaurantShop::of(*shop)->tickets();
        tickets.set(QStringLiteral("T-9"), Json::array({Json{{"id", 1}, {"name", "Naan"}, {"qty", 2}}}));
        // The ticket must be marked dirty before saveUnpushed, as this is the mark the close has
        // to push and the store has to keep.
        tickets.dirtyTickets.insert(QStringLiteral("T-9"));
        tickets.saveUnpushed();

        // Returns although the server still holds the POST, so the close cannot be waiting for the
        // answer.
        const auto stopped = QCoro::waitFor(shop->close(Kind::PinSessionEnd));
        QVERIFY(!stopped);
        // Proves that the push had reached the server; without it the test could pass with nothing
        // in flight.
        QVERIFY(server.count("POST", "/api/res/sync-live-cart") >= 1);
        QVERIFY(!ShopSession::current());
        // No home holds it: it goes at the next turn, with the push still held by the server.
        QVERIFY(ui::waitUntil([&] { return shop.isNull(); }));

        // The 503 is now sent, and the wait runs the event loop so that it arrives while the
        // session is already deleted.
        release->store(true);
        QTest::qWait(200);
        // Read straight from the preferences, since the session's ticket store has gone.
        const std::string unpushed =
            json::dump(PrefsStore::instance().value(QString::fromLatin1(MasterCarts::kUnpushedKey)));
        QVERIFY2(unpushed.find("T-9") != std::string::npos, unpushed.c_str());
    }
};

// close() for each way a session ends, on either home.
class ShopCloseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two homes by three kinds of ending give six rows.
    void closeEndsEitherHome_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<Kind>("kind");
        for (bool restaurant : {true, false}) {
            const char* home = restaurant ? "restaurant" : "retail";
            QTest::addRow("%s, full sign-out", home) << restaurant << Kind::FullSignOut;
            QTest::addRow("%s, PIN session end", home) << restaurant << Kind::PinSessionEnd;
            QTest::addRow("%s, server ended", home) << restaurant << Kind::ServerEnded;
        }
    }
    void closeEndsEitherHome()
    {
        QFETCH(bool, restaurant);
        QFETCH(Kind, kind);
        TempAppDir dir;
        ScriptedServer server;
        DatabaseHelper::resetForTest();
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        auto sound = AlertSounds::record();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        server.on("POST", "/api/logout", ScriptedServer::Reply{200, R"({"success":true})"});
        Navigator::setAnimationsEnabled(false);
        // Gives any move to the login route a plain screen to show.
        Navigator::registerRoute(QStringLiteral("login"), [](const QVariantMap&) {
            return new PlaceholderScreen(QStringLiteral("LoginScreen"));
        });
        // These settings are shared by the whole process, so they are put back even when a check
        // returns early; otherwise they would leak into the next row.
        auto cleanup = qScopeGuard([] {
            Navigator::clearRoutesForTest();
            Connectivity::resetForTest();
            DatabaseHelper::resetForTest();
            AlertSounds::resetForTest();
        });
        QVERIFY(writeKeys(restaurant));
        // The PIN is set for the current user, so the keys must be written first. A full sign-out
        // skips it, as the PIN checks at the end do not cover that kind.
        if (kind != Kind::FullSignOut)
            QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        PrefsStore::instance().setString(kMarker, QStringLiteral("kept"));

        TestSession session;
        QPointer<SignedInShop> shop = session.get();
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        nav->show();
        QPointer<QWidget> home;
        if (restaurant)
            home = new ResDashboardScreen(*shop, 0);
        else
            home = new DashboardScreen(*shop, 1);
        nav->push(home, QStringLiteral("home"));
        // A second page is put over the home so that the close has something to take down: depth 2
        // here, 1 afterwards.
        nav->push(new PlaceholderScreen(QStringLiteral("Over the home")), QStringLiteral("over"));
        QCOMPARE(nav->depth(), 2);
        RestaurantShop* part = RestaurantShop::of(*shop);
        // Checked while open, so that finding the services stopped later is due to the close.
        if (restaurant)
            QVERIFY(part->newOrderAlerts().isRunning() && part->kitchenReadyAlerts().isRunning());
        else
            QVERIFY(shop->drainer().isStarted());

        const auto stopped = QCoro::waitFor(shop->close(kind));
        QVERIFY(!stopped);
        // Still alive after closing, because the home on screen was built on it; compare the push
        // test, where no home exists and the session goes by itself.
        QVERIFY(shop);
        QVERIFY(shop->isClosed());
        QVERIFY(!ShopSession::current());
        // What used the services closed first: the page over the home and its tab's screen.
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->top(), home.data());
        QWidget* body = restaurant ? static_cast<ResDashboardScreen*>(home.data())->body()
                                   : static_cast<DashboardScreen*>(home.data())->body();
        QVERIFY(!body);
        QVERIFY(!part->newOrderAlerts().isRunning());
        QVERIFY(!part->kitchenReadyAlerts().isRunning());
        QVERIFY(!shop->drainer().isStarted());
        QVERIFY(!SessionKeys::token());
        QCOMPARE(PrefsStore::instance().contains(kMarker), kind != Kind::FullSignOut);
        // Only a full sign-out tells the server; the same count after the second close shows that
        // the request is not repeated.
        QCOMPARE(server.count("POST", "/api/logout"), kind == Kind::FullSignOut ? 1 : 0);

        // A second close does nothing; the session goes once its home has gone.
        QVERIFY(!QCoro::waitFor(shop->close(kind)));
        QCOMPARE(server.count("POST", "/api/logout"), kind == Kind::FullSignOut ? 1 : 0);
        if (kind != Kind::FullSignOut) {
            // The PIN opens again a session the till ended, never one the
            // server ended: that user signs in by password.
            const QList<SavedUser> users = QCoro::waitFor(PinAuth::savedUsers());
            QCOMPARE(users.size(), 1);
            QCOMPARE(users.front().hasPin, kind == Kind::PinSessionEnd);
            // The name and PIN are those stored above, so a refusal in the server-ended row comes
            // from the ending and not from wrong input.
            QCOMPARE(QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("Asha"), QStringLiteral("1234"))),
                     kind == Kind::PinSessionEnd);
        }
        // Deleting the navigator takes the home with it, and the session follows once the event
        // loop has run.
        nav.reset();
        QVERIFY(ui::waitUntil([&] { return shop.isNull(); }));
    }
};

POS_TEST_CLASS(SignedInShopTest)
POS_TEST_CLASS(ShopCloseTest)
#include "test_signed_in_shop.moc"
