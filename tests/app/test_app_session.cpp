/*
 * Opens the application's homes through a Navigator against a scripted HTTP server and checks what
 * a session leaves behind when it starts, signs out or is ended by the server. All tests but the
 * last write session keys into a fresh app directory, register the routes and open a home by name,
 * which makes the SignedInShop current; they then act through the drawer, the sale screen or
 * close() and read back the prefs, the queues and the recorded requests. Connectivity, sounds,
 * routes and the "lasting" objects are shared by the whole process, so they are set before a home
 * opens and reset afterwards. The last test needs no home and calls ApiService directly.
 */
#include "app/app_routes.h"
#include "app/application.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/navigator.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "offline/retail_cart_store.h"
#include "platform/alert_sound.h"
#include "platform/connectivity.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/home/res_bottom_bar.h"
#include "restaurant/home/res_dashboard_drawer.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/shop/restaurant_shop.h"
#include "retail/home/dashboard_screen.h"
#include "retail/home/retail_home_bars.h"
#include "retail/home/retail_home_drawer.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/pos_screen.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"
#include "session/pin_auth.h"
#include "shell/first_screen.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QPointer>
#include <QTest>

// The application's shop session over sign-in, home, sign-out and a second
// sign-in: each session has its own services, which die with it.
class AppSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both kinds of account go through the same steps, but a different service shows that the
    // session runs: the alerts for a restaurant, the drainer for retail.
    void eachSignInHasItsOwnServices_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::newRow("restaurant") << true;
        QTest::newRow("retail") << false;
    }
    // Opens a home, closes its session as one the server ended, then signs in again. Weak pointers
    // to the session and to one of its services show that both were deleted and not merely
    // stopped.
    void eachSignInHasItsOwnServices()
    {
        QFETCH(bool, restaurant);
        TempAppDir dir;
        ScriptedServer server;
        auto net = std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")});
        Connectivity::install(net);
        auto sound = AlertSounds::record();
        // Replaced before a home opens, since a home may send its first request as soon as it is
        // built.
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        // These stored keys take the place of a sign-in: the route builds the session's account
        // from them, so they must be written before the home opens. The last value is the
        // restaurant flag, 1 or 0.
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        registerAppRoutes();
        Navigator::setAnimationsEnabled(false);
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        nav->show();
        const QString home = restaurant ? routes::kRestaurantHome : routes::kRetailHome;
        // Whether the session's services run.
        auto running = [restaurant](SignedInShop& s) {
            // A restaurant session counts as running only when both alert services do. of() is
            // dereferenced untested, so the session passed in must have its restaurant part.
            if (restaurant)
                return RestaurantShop::of(s)->newOrderAlerts().isRunning() &&
                       RestaurantShop::of(s)->kitchenReadyAlerts().isRunning();
            return s.drainer().isStarted();
        };

        nav->replaceAllNamed(home);
        // A QPointer turns null when the session is destroyed, which is how the test sees the
        // deletion; a plain pointer would dangle.
        QPointer<SignedInShop> first = SignedInShop::current();
        QVERIFY(first);
        QCOMPARE(first->account().userName, std::optional<QString>(QStringLiteral("Asha")));
        QCOMPARE(first->account().restaurant, restaurant);
        QVERIFY(running(*first));
        // A retail account's session builds no restaurant part (no ticket store).
        QCOMPARE(RestaurantShop::of(*first) != nullptr, restaurant);
        // Taken now, while the session can still be asked for it. The two branches have unrelated
        // types, so both are cast to QObject* to give the conditional a single type.
        QPointer<QObject> firstService = restaurant ? static_cast<QObject*>(&RestaurantShop::of(*first)->newOrderAlerts())
                                                    : static_cast<QObject*>(&first->drainer());

        // The sign-in route alone ends no session; its close does, and its
        // services go with it once its home has gone.
        nav->replaceAllNamed(routes::kLogin);
        // Runs the event loop for a moment, so that a deletion posted by the route change would
        // have happened before the next check.
        QTest::qWait(50);
        QVERIFY(first);
        QCOMPARE(ShopSession::current(), first.data());
        // waitFor() runs the coroutine to its end, and nullopt means that nothing held the close
        // back. The session stops being current at that point but may be deleted a little later,
        // hence the wait two lines down.
        QVERIFY(!QCoro::waitFor(first->close(SignedInShop::CloseKind::ServerEnded)).has_value());
        QVERIFY(!ShopSession::current());
        QVERIFY(ui::waitUntil([&] { return first.isNull() && firstService.isNull(); }));

        // Signed in again: a new session whose services start afresh.
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        // The ServerEnded close removed the stored keys, so they had to be written again before
        // this home could open with an account.
        nav->replaceAllNamed(home);
        QPointer<SignedInShop> second = SignedInShop::current();
        QVERIFY(second);
        QVERIFY(running(*second));

        // The screens go before the session whose services they use. This second session was never
        // closed, so it does not go with its last home and is deleted by hand; had it gone
        // already, the QPointer would be null and the delete harmless.
        nav.reset();
        delete second.data();
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        AlertSounds::resetForTest();
    }

    // Sign-out from every tab of both homes, as a full sign-out and as the end
    // of a PIN session: the tab's screen and the dialogs close before the
    // session's objects go; a ticket edit not yet sent goes out while the token
    // is stored, and one the server does not take stays for the next session
    // (parked with the tickets at a full sign-out); the sign-in screen follows.
    void signOutFromEachTab_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("pinSession");
        QTest::addColumn<bool>("serverTakesPush");
        const char* restaurantTabs[] = {"tables", "pos", "history"};
        const char* retailTabs[] = {"day", "sale", "direct pay", "cash out"};
        // Each kind of sign-out gets nine rows: three restaurant tabs with the push taken, two
        // with it refused (tables and pos) and four retail tabs. That makes 18 rows in all.
        for (bool pin : {false, true}) {
            const char* kind = pin ? "pin session end" : "full sign-out";
            for (int tab = 0; tab < 3; ++tab)
                QTest::addRow("restaurant %s, %s", restaurantTabs[tab], kind) << true << tab << pin << true;
            for (int tab = 0; tab < 2; ++tab)
                QTest::addRow("restaurant %s, push refused, %s", restaurantTabs[tab], kind)
                    << true << tab << pin << false;
            // The last column has no bearing on retail rows: they have no ticket to push, and the
            // checks that read it sit in the restaurant branch.
            for (int tab = 0; tab < 4; ++tab)
                QTest::addRow("retail %s, %s", retailTabs[tab], kind) << false << tab << pin << true;
        }
    }
    // Starts the sign-out with a click on Logout, so the home, logoutKind() and close() work
    // together as they do for a cashier. The outcome is then read from the navigator, the stored
    // keys, the server's recorded requests and, for a restaurant, the tickets a later session
    // loads.
    void signOutFromEachTab()
    {
        QFETCH(bool, restaurant);
        QFETCH(int, tab);
        QFETCH(bool, pinSession);
        QFETCH(bool, serverTakesPush);
        TempAppDir dir;
        ScriptedServer server;
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        auto sound = AlertSounds::record();
        // What outlasts a session is held for the whole process, so each row drops it first;
        // otherwise something left by the row before could reach this one.
        appLasting().forget();
        TestSession::lasting().forget();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        // A push reads the server's live carts first.
        server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, R"({"status":true,"data":{"live_carts":{}}})"});
        server.on("POST", "/api/logout", ScriptedServer::Reply{200, R"({"success":true})"});
        // The 503 is the refusal. The sign-out has to finish in spite of it, with the edit kept on
        // the till.
        server.on("POST", "/api/res/sync-live-cart",
                  serverTakesPush ? ScriptedServer::Reply{200, R"({"status":true})"}
                                  : ScriptedServer::Reply{503, R"({"status":false})"});
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        // The profile must exist before Logout is clicked, because logoutKind() chooses
        // PinSessionEnd when PinAuth finds any profile and FullSignOut otherwise.
        if (pinSession)
            QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        registerAppRoutes();
        Navigator::setAnimationsEnabled(false);
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        nav->show();
        // Every row opens on tab 1 and reaches its own tab by a click, so the rows for the other
        // tabs also cover a change of tab within the running session.
        nav->replaceAllNamed(restaurant ? routes::kRestaurantHome : routes::kRetailHome,
                             {{QStringLiteral("initialTab"), 1}});
        QPointer<SignedInShop> session = SignedInShop::current();
        QVERIFY(session);
        const QString ticket = QStringLiteral("T-1");
        if (restaurant) {
            // An edit of this terminal the server has not had yet.
            MasterCarts* store = &RestaurantShop::of(*session)->tickets();
            store->set(ticket, Json::array({{{"id", 1}, {"name", "Dosa"}, {"price", 120.0}, {"qty", 2}}}));
            // This mark is what makes the ticket an unsent edit. The last check of the test reads
            // the same set to learn whether the push was taken.
            store->dirtyTickets.insert(ticket);
            // Stored before the sign-out starts, so that a refused push leaves something on the
            // till for the next session to load.
            QVERIFY(store->save());
            store->saveUnpushed();
        }
        QWidget* home = nav->top();
        if (restaurant) {
            auto* res = qobject_cast<ResDashboardScreen*>(home);
            QVERIFY(res);
            res->bottomBar()->item(tab)->click();
            QCOMPARE(res->selectedIndex(), tab);
            res->openDrawer();
            // The click only starts the sign-out, which runs on in coroutines; the waits below
            // follow it to its end.
            QVERIFY(ui::click(res->drawer()->panel(), QStringLiteral("Logout")));
        } else {
            auto* retail = qobject_cast<DashboardScreen*>(home);
            QVERIFY(retail);
            retail->bottomBar()->item(tab)->click();
            QCOMPARE(retail->selectedIndex(), tab);
            retail->openDrawer();
            QVERIFY(ui::click(retail->drawer(), QStringLiteral("Logout")));
        }
        // A depth of 1 means that the sign-in screen is alone, with no home left beneath it.
        QVERIFY(ui::waitUntil([&] { return nav->topName() == routes::kLogin && nav->depth() == 1; }));
        // A wait of its own, because the session is deleted only after its last home is gone,
        // which can be later than the change of route.
        QVERIFY(ui::waitUntil([&] { return session.isNull(); }));
        QVERIFY(!ShopSession::current());
        // Holds for both kinds: a full sign-out clears the store, and the end of a PIN session
        // takes the session keys.
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(SessionKeys::kAuthToken)));

        // Every push went while signed in; none after.
        const auto pushes = server.requests();
        int pushed = 0;
        for (const auto& r : pushes)
            if (r.path == "/api/res/sync-live-cart") {
                ++pushed;
                // The token written above is "tok", so a push sent after the stored session had
                // ended could not carry this header. It holds because close() waits for the last
                // push before it calls SignOut::logout.
                QCOMPARE(r.header("authorization"), std::string("Bearer tok"));
            }
        // Gives a leftover timer or coroutine 50 ms to send one more push; the count taken before
        // the wait must not grow.
        QTest::qWait(50);
        int later = 0;
        for (const auto& r : server.requests())
            later += r.path == "/api/res/sync-live-cart" ? 1 : 0;
        QCOMPARE(later, pushed);
        if (restaurant) {
            // One push is the least that can carry the edit. How many more there may be is left
            // open.
            QVERIFY(pushed >= 1);
            const QString unsentKey = QString::fromLatin1(MasterCarts::kUnpushedKey);
            if (!pinSession) {
                // A full sign-out parked the tickets; the account's next sign-in brings them back.
                QVERIFY(!PrefsStore::instance().contains(unsentKey));
                QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                               QStringLiteral("2025-01-02T09:00:00.000"),
                                               QStringLiteral("asha@shop.in"), QStringLiteral("salesman"), 1}));
                // The account has to be the one that signed out, since the parked data is kept by
                // account. The restore comes before load() below, which would otherwise find no
                // ticket.
                QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("asha@shop.in"), QStringLiteral("Asha")));
            }
            // The tickets are read through a fresh session, so what is found comes from the store
            // and not from the memory of the session that ended.
            TestSession next;
            MasterCarts* store = next.tickets();
            QVERIFY(store->load());
            QVERIFY(store->hasLines(ticket));
            // A push that was taken leaves the ticket present and no longer marked; after the 503
            // it is present and still marked as unsent.
            QCOMPARE(store->dirtyTickets.contains(ticket), !serverTakesPush);
        }

        nav.reset();
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        AlertSounds::resetForTest();
    }

    // A full sign-out whose offline data cannot be set aside stops: the home
    // shows its tab again with the reason, and the session and its token stay.
    void signOutThatCannotSetAsideKeepsTheHome_data()
    {
        // Both homes are tried because each has its own drawer to sign out from and its own body
        // to bring back.
        QTest::addColumn<bool>("restaurant");
        QTest::newRow("restaurant") << true;
        QTest::newRow("retail") << false;
    }
    void signOutThatCannotSetAsideKeepsTheHome()
    {
        QFETCH(bool, restaurant);
        TempAppDir dir;
        ScriptedServer server;
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        auto sound = AlertSounds::record();
        appLasting().forget();
        TestSession::lasting().forget();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, R"({"status":true,"data":{"live_carts":{}}})"});
        // Scripted although it should not be used: if the sign-out did get this far, the request
        // would be answered and counted, and the count of 0 at the end would fail.
        server.on("POST", "/api/logout", ScriptedServer::Reply{200, R"({"success":true})"});
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        // A held cart gives the sign-out something to set aside, so that it has to write the
        // parked file.
        PrefsStore::instance().setString(QStringLiteral("pos_held_carts"), QStringLiteral(R"({"T-2":[{"id":1}]})"));
        // A folder where the parked file should go: the park cannot be written.
        QVERIFY(QDir().mkpath(
            dir.file(QStringLiteral("offline_vault/") + OfflineVault::_parkedName(QStringLiteral("email:asha@shop.in")))));
        registerAppRoutes();
        Navigator::setAnimationsEnabled(false);
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        nav->show();
        const QString homeRoute = restaurant ? routes::kRestaurantHome : routes::kRetailHome;
        nav->replaceAllNamed(homeRoute, {{QStringLiteral("initialTab"), 0}});
        QPointer<SignedInShop> session = SignedInShop::current();
        QVERIFY(session);
        QWidget* home = nav->top();
        // Asks the home again at each call, because the sign-out closes the tab's screen and a
        // pointer taken before it could be stale.
        auto bodyOf = [&]() -> QWidget* {
            if (auto* res = qobject_cast<ResDashboardScreen*>(home))
                return res->body();
            return qobject_cast<DashboardScreen*>(home)->body();
        };
        // No PIN was set in this fresh directory, so Logout means the full sign-out, the kind that
        // sets data aside.
        if (auto* res = qobject_cast<ResDashboardScreen*>(home)) {
            res->openDrawer();
            QVERIFY(ui::click(res->drawer()->panel(), QStringLiteral("Logout")));
        } else {
            auto* retail = qobject_cast<DashboardScreen*>(home);
            QVERIFY(retail);
            retail->openDrawer();
            QVERIFY(ui::click(retail->drawer(), QStringLiteral("Logout")));
        }
        // The message is the sign that the sign-out has stopped. The checks below would prove
        // nothing before it, as home and token are also there while a sign-out is still under way.
        QVERIFY(ui::waitUntil([&] { return ui::showsTextContaining(nav.get(), QStringLiteral("Nothing was removed")); }));
        // The same widget as before the click, so the home was kept and not opened anew.
        QCOMPARE(nav->top(), home);
        QVERIFY(bodyOf());
        QVERIFY(session);
        QCOMPARE(SessionKeys::token(), std::optional<QString>(QStringLiteral("tok")));
        // The data is set aside before the server is told, so a failure there must leave the token
        // valid on the server as well as on the till.
        QCOMPARE(server.count("POST", "/api/logout"), 0);

        nav.reset();
        // close() gave up and cleared _closing, so this session is still open and does not go with
        // its home; it is deleted once the screens are gone.
        delete session.data();
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        AlertSounds::resetForTest();
    }

    // Money a stopped till left on its way (a restaurant sale, an expense) is
    // queued with its client id when the shop session starts, whichever home
    // opens, so every screen's duplicate guard sees it.
    void moneyLeftInFlightIsQueuedWhenTheSessionStarts_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::newRow("restaurant home") << true;
        QTest::newRow("retail home") << false;
    }
    void moneyLeftInFlightIsQueuedWhenTheSessionStarts()
    {
        QFETCH(bool, restaurant);
        TempAppDir dir;
        ScriptedServer server;
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        auto sound = AlertSounds::record();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        auto& store = PrefsStore::instance();
        // Planted before the home opens, because the recovery runs as the session starts. The
        // figures agree as in a real sale: 2 at 260.0 make 520.0.
        store.setValue(QString::fromLatin1(OfflineSalesSync::kInFlightKey),
                       Json::array({Json{{"offline_id", "OFF-1"},
                                         {"table_name", "T-4"},
                                         {"cart", Json::array({Json{{"id", 101}, {"qty", 2}, {"price", 260.0}}})},
                                         {"total_amount", 520.0}}}));
        // The expense has an in-flight key of its own, so its recovery is checked apart from that
        // of the sale.
        store.setValue(QString::fromLatin1(expensequeue::kInFlightKey),
                       Json::array({Json{{"offline_id", "EXP-1-7"}, {"amount", 500.0}}}));
        registerAppRoutes();
        Navigator::setAnimationsEnabled(false);
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        // No wait follows on purpose: the in-flight keys must be empty and the rows queued by the
        // time this call returns, before the cashier can touch a screen.
        nav->replaceAllNamed(restaurant ? routes::kRestaurantHome : routes::kRetailHome);
        QVERIFY(!store.contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
        QVERIFY(!store.contains(QString::fromLatin1(expensequeue::kInFlightKey)));
        const Json sales = ResQueue::rows(ResQueue::Sales);
        const Json expenses = ResQueue::rows(ResQueue::Expenses);
        // Exactly one row: none would lose the money, and two would book the sale twice.
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0]["offline_id"], Json("OFF-1"));
        QCOMPARE(expenses.size(), size_t(1));
        QCOMPARE(expenses[0]["offline_id"], Json("EXP-1-7"));
        nav.reset();
        // Nothing closed this session, so it outlives the navigator and is deleted here, after the
        // screens that used it.
        if (ShopSession* s = ShopSession::current())
            delete s;
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        AlertSounds::resetForTest();
    }

    // A till whose session the server no longer knows (every request answers
    // 401): whichever screen meets it, the session ends, the sign-in shows
    // with the reason, and the cart, the tickets, the pending bills and the
    // queues stay for the next sign-in.
    void sessionTheServerForgotLeadsToSignIn_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("confirm");       // the retail sale screen's CONFIRM meets the 401
        QTest::addColumn<QString>("forgotten");  // the request the server answers 401 (the others: nothing known)
        // Three ways to meet the 401: an action of the cashier, a screen's load and a poll. The
        // tab picks the screen that meets it: 1 is the sale screen in retail and the order screen
        // in a restaurant, 0 the table board.
        QTest::newRow("retail CONFIRM") << false << 1 << true << "POST /api/pos/sale";
        QTest::newRow("restaurant order screen's load") << true << 1 << false << "GET /api/res/pos-data";
        QTest::newRow("table board poll") << true << 0 << false << "GET /api/res/live-tables";
    }
    void sessionTheServerForgotLeadsToSignIn()
    {
        QFETCH(bool, restaurant);
        QFETCH(int, tab);
        QFETCH(bool, confirm);
        QFETCH(QString, forgotten);
        TempAppDir dir;
        ScriptedServer server;
        // Connected, unlike in the tests above, so that work which waits for a network, such as
        // the queue's upload, can run and meet the 401 too.
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("wifi")}));
        auto sound = AlertSounds::record();
        appLasting().forget();
        TestSession::lasting().forget();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        // Splits "GET /api/res/live-tables" at the space into the method and the path. For the
        // table board that path already has a reply, so the 401 has to be registered after it to
        // take its place.
        const QStringList request = forgotten.split(QLatin1Char(' '));
        server.on(request[0].toStdString(), request[1].toStdString(),
                  ScriptedServer::Reply{401, R"({"message":"Unauthenticated."})"});
        // The queue's upload meets the same forgotten session.
        server.on("POST", "/api/res/sync-sales", ScriptedServer::Reply{401, R"({"message":"Unauthenticated."})"});
        // Only the CONFIRM row needs goods to sell: one product at 165 with 9 in stock.
        if (confirm)
            server.on("GET", "/api/pos/data",
                      ScriptedServer::Reply{200,
                                            R"({"success":true,"products":[{"id":1,"name":"Toor Dal",)"
                                            R"("selling_price":165,"stock_quantity":9,"unit_type":"packet"}],)"
                                            R"("customers":[],"business":{}})"});
        QVERIFY(SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Asha"),
                                       QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                                       QStringLiteral("salesman"), restaurant ? 1 : 0}));
        auto& store = PrefsStore::instance();
        // The same string is compared at the end, so the pending bill has to come through
        // unchanged to the letter.
        const QString pending = QStringLiteral(R"([{"offline_id":"PEND-1","table_name":"T-2","total_amount":80.0}])");
        store.setString(QStringLiteral("pending_payment_sales"), pending);
        const QString queued =
            QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-3","total_amount":90.0,"cart":[{"id":1}]}])");
        store.setString(QStringLiteral("offline_sales"), queued);
        registerAppRoutes();
        Navigator::setAnimationsEnabled(false);
        auto nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        nav->show();
        nav->replaceAllNamed(restaurant ? routes::kRestaurantHome : routes::kRetailHome,
                             {{QStringLiteral("initialTab"), tab}});
        QPointer<SignedInShop> session = SignedInShop::current();
        QVERIFY(session);
        const QString ticket = QStringLiteral("T-1");
        if (restaurant) {
            MasterCarts* carts = &RestaurantShop::of(*session)->tickets();
            carts->set(ticket, Json::array({{{"id", 1}, {"name", "Dosa"}, {"price", 120.0}, {"qty", 2}}}));
            // Saved without being marked as unsent: here the stored ticket itself has to survive,
            // whether or not the server has it.
            QVERIFY(carts->save());
        }
        if (confirm) {
            auto* home = qobject_cast<DashboardScreen*>(nav->top());
            QVERIFY(home);
            QPointer<PosScreen> sale = qobject_cast<PosScreen*>(home->body());
            QVERIFY(sale);
            // The products arrive with the reply to /api/pos/data. Both the missing and the empty
            // list are ruled out here, because front() is called on the list below.
            QVERIFY(ui::waitUntil([&] { return sale && sale->state().products && !sale->state().products->empty(); }));
            QCOMPARE(nav->topName(), routes::kRetailHome);  // nothing else met a 401
            sale->state()._addToCart(sale->state().products->front(), QStringLiteral("unit"), 1);
            sale->state().paymentMethod = QStringLiteral("cash");
            // One packet costs 165, so 200 in cash covers it and the checkout can go on to send
            // the sale.
            sale->state().receivedCtrl = QStringLiteral("200");
            // A QCoro task starts running when it is called, so the sale is on its way without an
            // await. The test follows the navigator instead, since the 401 ends the session and
            // closes the very screen that runs the checkout.
            auto checkout = sale->state()._checkout();
            Q_UNUSED(checkout);
        }
        // Nobody clicks Logout in this test; the 401 alone has to lead from the home to the
        // sign-in screen.
        QVERIFY(ui::waitUntil([&] { return nav->topName() == routes::kLogin && nav->depth() == 1; }, 10000));
        QVERIFY(ui::waitUntil([&] { return ui::showsTextContaining(nav.get(), QStringLiteral("session has ended")); }));
        QVERIFY(ui::waitUntil([&] { return session.isNull(); }));
        QVERIFY(!store.contains(QString::fromLatin1(SessionKeys::kAuthToken)));
        // The sale went out once and was not repeated with a token the server had already refused.
        if (confirm)
            QCOMPARE(server.count("POST", "/api/pos/sale"), 1);

        // Kept for the next sign-in.
        QCOMPARE(store.getString(QStringLiteral("pending_payment_sales")), std::optional<QString>(pending));
        // The upload may have met the 401 before or after this point, so the sale can be in the
        // queue or among the parked ones: 1 + 0 or 0 + 1. A sum of 0 would be a lost sale, 2 a
        // doubled one.
        QCOMPARE(ResQueue::count(ResQueue::Sales) + ResQueue::parkedCount(), 1);
        if (confirm) {
            // The next session the routes make takes it.
            QVERIFY(appLasting().cartOfEndedSession);
            // The cart holds the one line added above. Its bill id has to come along, so that the
            // next sign-in goes on with the same bill.
            QCOMPARE(appLasting().cartOfEndedSession->cart().size(), size_t(1));
            QVERIFY(!appLasting().cartOfEndedSession->billId().isEmpty());
        }
        if (restaurant) {
            // No vault restore is needed here, unlike after a full sign-out: a ServerEnded close
            // never calls SignOut::logout, so nothing was parked and the tickets are still in the
            // store.
            TestSession next;
            MasterCarts* carts = next.tickets();
            QVERIFY(carts->load());
            QVERIFY(carts->hasLines(ticket));
        }
        // The CONFIRM row leaves a cart here by design, and the next session the routes make would
        // take it into another test.
        appLasting().forget();
        nav.reset();
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        AlertSounds::resetForTest();
    }

    // The token of the open session is kept in memory, yet never outlives a
    // change of the stored one (a new sign-in, a sign-out).
    void requestsCarryTheOpenSessionsToken()
    {
        TempAppDir dir;
        ScriptedServer server;
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("GET", "/api/pos/daily-stats", ScriptedServer::Reply{200, R"({"success":true})"});
        // No home is opened in this test, so the hooks that link ApiService to the token are
        // installed by hand. They outlast the ApiService objects made below and are taken out
        // again at the end.
        installServerHooks();
        // Sends a real request and returns the header as the server received it. A missing header
        // gives nullopt, which keeps it apart from one that is present but empty.
        auto sent = [&server]() -> std::optional<QString> {
            QCoro::waitFor(ApiService().fetchDailyStats());
            const auto request = server.last("GET", "/api/pos/daily-stats");
            if (!request.hasHeader("authorization"))
                return std::nullopt;
            return QString::fromStdString(request.header("authorization"));
        };
        QVERIFY(SessionKeys::writeToken(QStringLiteral("tok-1")));
        QCOMPARE(sent(), std::optional<QString>(QStringLiteral("Bearer tok-1")));  // no session: the stored key
        {
            TestSession session;
            QCOMPARE(session.get()->token(), std::optional<QString>(QStringLiteral("tok-1")));
            QCOMPARE(sent(), std::optional<QString>(QStringLiteral("Bearer tok-1")));
            // The key changes while the session stays open, so a copy in memory that was not
            // renewed would still send tok-1.
            QVERIFY(SessionKeys::writeToken(QStringLiteral("tok-2")));
            QCOMPARE(sent(), std::optional<QString>(QStringLiteral("Bearer tok-2")));
            // Removing the keys must empty the copy in memory too. The next request then has no
            // authorization header at all, rather than "Bearer" with nothing after it.
            QVERIFY(SessionKeys::removeAll());
            QCOMPARE(session.get()->token(), std::nullopt);
            QCOMPARE(sent(), std::nullopt);
        }
        ApiService::resetHooksForTest();
    }
};

// The class has Q_OBJECT but is defined in a .cpp file, so the moc output is included below, after
// the full definition that it needs.
POS_TEST_CLASS(AppSessionTest)
#include "test_app_session.moc"
