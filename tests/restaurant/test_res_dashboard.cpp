/*
 * Drives the restaurant home screen and its kitchen-ready dialog as staff would, by clicking
 * widgets in a navigator window while a scripted local server answers the requests. A fixture
 * points the app at that server, registers the login route and opens the home. Each home test then
 * checks the widgets, the shop's alert services or the number of requests the server received.
 * Replies and stored values have to be in place before the home is built, because its first tab
 * and its alerts start with it. The dialog tests need neither server nor window and build the
 * dialog straight from JSON. Theme, scale and animation settings are shared by the whole process,
 * so tests that change them put them back.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/app_theme_mode.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "look/ui_scale.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "platform/alert_sound.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/res_sales_history_screen.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/home/kitchen_ready_dialog.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/home/res_bottom_bar.h"
#include "restaurant/home/res_dashboard_drawer.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/cart_adding.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/order/ticket_rail_view.h"
#include "restaurant/shop/restaurant_shop.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {

// Builds one entry of the kitchen-status "orders" list, already in the ready state. The id is a
// JSON string, so a test has to compare it with "8" and not with the number 8.
Json readyOrder(const std::string& id, const std::string& table)
{
    return {{"id", id},
            {"status", "ready"},
            {"table_name", table},
            {"items", Json::array({{{"name", "Naan"}, {"quantity", 2}}})}};
}

// A window with a navigator showing the restaurant home, over a stand-in server.
struct HomeFixture {
    // Members are destroyed in reverse order, so the directory declared first outlives the
    // session, server and window that may still use files in it.
    TempAppDir dir;
    ScriptedServer server;
    // Takes the place of the real alert sound and counts the alerts, so a test can compare the
    // count without playing anything.
    std::shared_ptr<RecordingAlertSound> sound = AlertSounds::record();
    TestSession session;
    std::unique_ptr<Navigator> nav;
    // Becomes null when the navigator deletes the home. Tests wait on this to know that the screen
    // is really gone and not just covered.
    QPointer<ResDashboardScreen> home;

    HomeFixture()
    {
        // Has to come before any screen exists, so that even the first poll goes to the scripted
        // server.
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // Well-formed replies with no orders let the first polls of both alert services succeed
        // without raising an alert. A test that needs orders registers the same path again.
        server.on("GET", "/api/res/live-tables",
                  ScriptedServer::Reply{200, R"({"status":true,"data":{"special":[]}})"});
        server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, R"({"orders":[]})"});
        server.on("POST", "/api/logout", ScriptedServer::Reply{200, R"({"success":true})"});
        OfflineVault::resetForTest();
        TestSession::lasting().forget();
        // Without animations a pushed or closed route settles at once. The one test about the
        // opening animation turns them on for itself.
        Navigator::setAnimationsEnabled(false);
        // Sign-out ends on this route, and the tests recognise it by the name "login" at the top
        // of the navigator.
        Navigator::registerRoute(QStringLiteral("login"), [](const QVariantMap&) {
            return new PlaceholderScreen(QStringLiteral("LoginScreen"));
        });
        // Cleared here and again in the destructor, so a version set by one test never shows in
        // the drawer footer of the next.
        QCoreApplication::setApplicationVersion(QString());
    }
    ~HomeFixture()
    {
        // The window goes before the session ends: a closing home stops the alert services of the
        // signed-in shop, so that shop must still be there.
        nav.reset();
        Navigator::clearRoutesForTest();
        session.end();
        AlertSounds::resetForTest();
        QCoreApplication::setApplicationVersion(QString());
    }
    // Shows the home on tab 0 in a window of fixed size. The returned pointer dangles once the
    // home is closed, so tests that go past that point look at the guarded member instead.
    ResDashboardScreen* open()
    {
        nav = std::make_unique<Navigator>();
        nav->resize(1100, 760);
        home = new ResDashboardScreen(*session, 0);
        nav->push(home, QStringLiteral("restaurant_home"));
        nav->show();
        return home;
    }
    // Names the screen in the body by trying each real tab type in turn, then a placeholder's own
    // title. An empty body or an unknown type gives an empty string. The home itself must still
    // exist.
    QString bodyTitle() const
    {
        if (qobject_cast<ResPosScreen*>(home->body()))
            return QStringLiteral("ResPosScreen");
        if (qobject_cast<ResTableManagementScreen*>(home->body()))
            return QStringLiteral("ResTableManagementScreen");
        if (qobject_cast<ResSalesHistoryScreen*>(home->body()))
            return QStringLiteral("Sales history");
        auto* p = qobject_cast<PlaceholderScreen*>(home->body());
        return p ? p->title() : QString();
    }
    // Looks only at the top route and gives null when that is not a kitchen-ready dialog. Each
    // queued order gets its turn through this call, so tests ask again instead of keeping the
    // pointer.
    KitchenReadyDialog* dialog() const
    {
        Route* top = nav->topRoute();
        return top ? qobject_cast<KitchenReadyDialog*>(top->content()) : nullptr;
    }
};

}  // namespace

// Qt Test runs the slots one by one. A slot ending in _data fills a table, and the slot of the
// same name without the ending runs once for each row, here with a new fixture every time.
class ResDashboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titles_data()
    {
        QTest::addColumn<QString>("cacheBusiness");  // "" for no key
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing known") << ""
                                       << "" << 1 << "RESTAURANT POS";
        // The cached name wins over the saved shop name: "  Spice Hut " is trimmed and upper-cased
        // to "SPICE HUT", and "Other" is not used.
        QTest::newRow("cached name trimmed, upper-cased") << R"({"name":"  Spice Hut "})"
                                                          << "Other" << 1 << "SPICE HUT";
        // JSON that does not parse counts as no cached name, so the saved " Curry Leaf " is used,
        // trimmed and upper-cased in the same way.
        QTest::newRow("damaged cache falls back") << "{oops"
                                                  << " Curry Leaf " << 1 << "CURRY LEAF";
        QTest::newRow("null cached name falls back") << R"({"name":null})"
                                                     << "Spice Hut" << 1 << "SPICE HUT";
        QTest::newRow("numeric cached name") << R"({"name":42})"
                                             << "" << 1 << "42";
        // Only the order tab carries the shop's name. Tab 0 keeps its fixed title although a name
        // is cached.
        QTest::newRow("tables") << R"({"name":"Spice Hut"})"
                                << "" << 0 << "TABLE MANAGEMENT";
        QTest::newRow("sales history") << ""
                                       << "" << 2 << "SALES HISTORY";
    }
    void titles()
    {
        QFETCH(QString, cacheBusiness);
        QFETCH(QString, shopName);
        QFETCH(int, tab);
        QFETCH(QString, title);
        HomeFixture f;
        if (!cacheBusiness.isEmpty())
            PrefsStore::instance().setString(QStringLiteral("cache_business"), cacheBusiness);
        // Saving is a coroutine. Waiting for it here makes sure the name is stored before the home
        // is built.
        if (!shopName.isEmpty())
            QCoro::waitFor(BusinessInfo::save(shopName));
        auto* home = f.open();
        home->_onItemTapped(tab);
        // Checks the computed title and then the text in the app bar, since a right title that
        // never reaches the bar would still be wrong on screen.
        QCOMPARE(home->_getAppBarTitle(), title);
        QVERIFY(ui::showsText(home->appBar(), title));
    }

    void operatorName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("signed-in name") << "Asha"
                                        << "Asha";
        QTest::newRow("missing name") << ""
                                      << "Restaurant Staff";
    }
    // The name is stored before the home opens. With nothing stored the drawer falls back to
    // "Restaurant Staff", the text the scale test below uses to find this label.
    void operatorName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        HomeFixture f;
        if (!stored.isEmpty())
            PrefsStore::instance().setString(SessionKeys::kUserName, stored);
        auto* home = f.open();
        home->openDrawer();
        QCOMPARE(home->drawer()->userName(), shown);
        QVERIFY(ui::showsText(home->drawer()->panel(), shown));
    }

    void tabsFromDrawerAndBottomBar()
    {
        HomeFixture f;
        auto* home = f.open();
        QCOMPARE(home->selectedIndex(), 0);
        QCOMPARE(f.bodyTitle(), QStringLiteral("ResTableManagementScreen"));
        // A guarded pointer, so the check after the tab change can tell that the board was deleted
        // and not merely hidden.
        QPointer<QWidget> board = home->body();

        home->openDrawer();
        QVERIFY(home->drawer()->isOpen());
        // One click on an entry has to do three things: close the drawer, change the home's tab
        // and move the selection of the bottom bar along with it.
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Sales History")));
        QVERIFY(!home->drawer()->isOpen());
        QCOMPARE(home->selectedIndex(), 2);
        QCOMPARE(home->bottomBar()->selected(), 2);
        QCOMPARE(f.bodyTitle(), QStringLiteral("Sales history"));
        QVERIFY(board.isNull());  // only the selected tab's screen exists

        // Opened a second time to see that the drawer marks the tab now shown and no longer marks
        // the one it started with.
        home->openDrawer();
        QWidget* entry = ui::findByText(home->drawer()->panel(), QStringLiteral("Sales History"));
        QVERIFY(entry && entry->property("selected").toBool());
        QVERIFY(!ui::findByText(home->drawer()->panel(), QStringLiteral("Table Management"))
                     ->property("selected")
                     .toBool());
        home->drawer()->close();

        home->bottomBar()->item(1)->click();
        QCOMPARE(home->selectedIndex(), 1);
        QCOMPARE(f.bodyTitle(), QStringLiteral("ResPosScreen"));

        // Choosing the shown tab again keeps its screen.
        QPointer<QWidget> pos = home->body();
        // Both ways of choosing a tab are tried on the one already shown. The body must stay the
        // same object, as a rebuilt order screen would lose its state.
        home->bottomBar()->item(1)->click();
        home->openDrawer();
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Restaurant POS")));
        QCOMPARE(home->body(), pos.data());
        QCOMPARE(home->selectedIndex(), 1);
    }

    void footerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("with version") << "1.4.2";
        QTest::newRow("no version") << "";
    }
    void footerVersion()
    {
        QFETCH(QString, version);
        HomeFixture f;
        // Set after the fixture, whose constructor clears the version, and before the home opens.
        QCoreApplication::setApplicationVersion(version);
        auto* home = f.open();
        home->openDrawer();
        QWidget* panel = home->drawer()->panel();
        QVERIFY(ui::showsText(panel, QStringLiteral("Quillfern-POS")));
        // The row "1.4.2" has to show "v1.4.2" and the empty row must not. The next check is
        // wider: with no version, no text containing "v1" may appear at all.
        QCOMPARE(ui::showsText(panel, QStringLiteral("v1.4.2")), !version.isEmpty());
        QVERIFY(!ui::showsTextContaining(panel, QStringLiteral("v1")) || !version.isEmpty());
        for (const QString& t :
             {QStringLiteral("MENU"), QStringLiteral("Restaurant Operations"), QStringLiteral("Login PIN"),
              QStringLiteral("Logout"), QStringLiteral("KOT SETTINGS"), QStringLiteral("All data synced")})
            QVERIFY2(ui::showsText(panel, t), qPrintable(t));
    }

    // The theme changed from the open drawer's Appearance tile: the drawer
    // takes the new look at once, in place, and stays usable.
    void openDrawerFollowsTheTheme()
    {
        HomeFixture f;
        // Starts from light whatever the process had before, so the switch to dark below is a real
        // change.
        theme::darkValue().set(false);
        // As the root view does: the theme follows the chosen mode at once.
        QObject follow;
        // The object named as context ends the connection when it goes out of scope, so the theme
        // stops following the mode once this test is over.
        QObject::connect(AppThemeMode::value().notifier(), &ObservableNotifier::changed, &follow,
                         [] { theme::darkValue().set(AppThemeMode::value().value() == ThemeMode::Dark); });
        auto* home = f.open();
        home->openDrawer();
        QVERIFY(!home->drawer()->shownDark());
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Dark")));
        // Retries while events are processed, because the drawer may take the new look only after
        // the click has returned.
        QTRY_VERIFY(home->drawer()->shownDark());
        QVERIFY(home->drawer()->isOpen());
        // Taken after the switch, so the checks look at the panel the drawer has now. A left edge
        // at 0 means it is still fully slid in.
        QWidget* panel = home->drawer()->panel();
        QCOMPARE(panel->geometry().left(), 0);
        QVERIFY(panel->isVisible());
        QVERIFY(ui::showsText(panel, QStringLiteral("Dark — easier on the eyes at night")));
        QVERIFY(ui::click(panel, QStringLiteral("Light")));
        QTRY_VERIFY(!home->drawer()->shownDark());
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Sales History")));
        QCOMPARE(home->selectedIndex(), 2);
        // The mode and the dark flag belong to the whole process, so both are put back for the
        // tests that follow.
        QCoro::waitFor(AppThemeMode::set(ThemeMode::System));
        theme::darkValue().set(false);
    }

    // Zoomed while the drawer is open: the whole panel takes the new scale
    // (its width, header and footer too), not only the tiles.
    void openDrawerFollowsTheScale()
    {
        HomeFixture f;
        const double before = UiScale::value().value();
        UiScale::value().set(1.0);
        auto* home = f.open();
        home->openDrawer();
        QCOMPARE(home->drawer()->panel()->width(), 304);
        QWidget* name = ui::findByText(home->drawer()->panel(), QStringLiteral("Restaurant Staff"));
        // Measured at scale 1.0 for the comparison below. A missing label gives 0.
        const int nameHeight = name ? name->sizeHint().height() : 0;
        UiScale::value().set(1.4);
        // The panel is 304 wide at scale 1.0, and 304 × 1.4 = 425.6, which rounds to 426.
        QTRY_COMPARE(home->drawer()->panel()->width(), 426);
        // Looked up again, so that the label measured is the one in the rescaled panel.
        name = ui::findByText(home->drawer()->panel(), QStringLiteral("Restaurant Staff"));
        // Kept in a variable so the scale can be restored first: a failing QVERIFY returns from
        // the function at once and would leave the larger scale to later tests.
        const bool bigger = name && name->sizeHint().height() > nameHeight;
        UiScale::value().set(before);
        QVERIFY(bigger);
        QVERIFY(home->drawer()->isOpen());
    }

    void alertsRunWhileShown()
    {
        HomeFixture f;
        auto* home = f.open();
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isRunning());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().isRunning());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().hasReadyCallback());

        // A second home that opens before the first closes keeps the alerts.
        auto* second = new ResDashboardScreen(*f.session, 0);
        // The services belong to the shop and are shared by both homes. The first home's teardown
        // must neither stop them nor clear the callback, which now serves the second. Only when
        // the last home goes do both services stop and the callback disappear.
        delete home;
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isRunning());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().hasReadyCallback());
        delete second;
        QVERIFY(!RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isRunning());
        QVERIFY(!RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().isRunning());
        QVERIFY(!RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().hasReadyCallback());
    }

    // A cold start shows the home's frame first: its tab, its uploads and its
    // alerts (whose first request loads the TLS library) come after it.
    void coldStartStartsTheAlertsAfterTheFrame()
    {
        HomeFixture f;
        RestaurantShop& restaurant = *RestaurantShop::of(*f.session);
        // Built by hand instead of with open(), which shows the window at once and leaves no
        // moment to look at the home before its first frame.
        f.nav = std::make_unique<Navigator>();
        f.nav->resize(1100, 760);
        f.home = new ResDashboardScreen(*f.session, 0, nullptr, /*bodyAfterFirstFrame=*/true);
        f.nav->push(f.home, QStringLiteral("restaurant_home"));
        // Until the window is shown there must be no tab, no running alert and not a single
        // request.
        QVERIFY(!f.home->body());
        QVERIFY(!restaurant.newOrderAlerts().isRunning());
        QVERIFY(!restaurant.kitchenReadyAlerts().isRunning());
        QVERIFY(f.server.requests().empty());

        f.nav->show();
        QVERIFY(ui::waitUntil([&] { return restaurant.newOrderAlerts().isRunning(); }, 5000));
        // By the time the alerts run, the tab must already be there.
        QVERIFY(f.home->body());
        QVERIFY(restaurant.kitchenReadyAlerts().isRunning());
        QVERIFY(restaurant.kitchenReadyAlerts().hasReadyCallback());
        QVERIFY(f.server.waitForRequests(1));
    }

    // A tab out of sight (a page over the home) stops its timers; the home's
    // alerts go on. Back in sight the timers run again.
    void tabOutOfSightDoesNoWork_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("table board") << 0;
        QTest::newRow("sales history") << 2;
    }
    void tabOutOfSightDoesNoWork()
    {
        QFETCH(int, tab);
        HomeFixture f;
        // Needed by the sales history row. The table board row gets its reply from the fixture.
        f.server.on("GET", "/api/res/sales-history",
                    ScriptedServer::Reply{200, R"({"status":true,"data":{"sales":[],"aggregates":{}}})"});
        auto* home = f.open();
        home->bottomBar()->item(tab)->click();
        // The board counts as running only with both of its timers active, the history with its
        // one. Any other body gives false, so the first check below also fails if the wrong tab is
        // showing.
        const auto running = [&] {
            if (auto* board = qobject_cast<ResTableManagementScreen*>(home->body()))
                return board->state()._pollTimer->isActive() && board->state()._tickTimer->isActive();
            if (auto* history = qobject_cast<ResSalesHistoryScreen*>(home->body()))
                return history->state()._refreshTimer->isActive();
            return false;
        };
        // The timers follow visibility, so they are checked only once the body is on screen.
        QVERIFY(ui::waitUntil([&] { return home->body()->isVisible(); }));
        QVERIFY(running());

        // A plain widget pushed over the home is enough to hide it. The alert services are not
        // tied to what is visible and must keep running.
        f.nav->push(new QWidget, QStringLiteral("over"));
        QVERIFY(ui::waitUntil([&] { return !home->isVisible(); }));
        QVERIFY(!running());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isRunning());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().isRunning());

        f.nav->pop();
        QVERIFY(ui::waitUntil([&] { return home->body()->isVisible(); }));
        QVERIFY(running());
    }

    // A waiter switches tabs all service long: the order screen is built once.
    // Out of sight it is paused (no poll, no push waiting on the debounce, no
    // key handler); back, it shows what the other terminals changed meanwhile.
    void orderScreenKeptAcrossTabs()
    {
        HomeFixture f;
        PeerBroadcast::setBindAnyPortForTest(true);
        // Runs on every way out, including a failed check, which returns early.
        const auto unbind = qScopeGuard([] { PeerBroadcast::setBindAnyPortForTest(false); });
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        // Registers the reply to the order screen's data request. Products and tables stay the
        // same and only the live carts vary, so calling it again plays the part of another
        // terminal changing a ticket.
        const auto posData = [&](const char* liveCarts) {
            const std::string body = std::string(R"({"status":true,"data":{"products":[{"id":1,"name":"Tea",)"
                                                 R"("selling_price":20}],"tables":[{"name":"T-1"},{"name":"T-2"}],)"
                                                 R"("live_carts":)") +
                liveCarts + "}}";
            f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, body});
        };
        posData(R"({"T-1":[{"id":1,"name":"Tea","price":20,"qty":1}]})");
        f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        auto* home = f.open();
        home->bottomBar()->item(1)->click();
        // Guarded, so that it can be shown later that the same screen survived the tab change.
        QPointer<ResPosScreen> pos = qobject_cast<ResPosScreen*>(home->body());
        QVERIFY(pos);
        auto& s = pos->state();
        // Waits for the loaded ticket T-1 as well as the end of loading, so the edit below starts
        // from the server's one Tea.
        QVERIFY(ui::waitUntil([&] { return !s.isLoading && s.masterCarts.contains(QStringLiteral("T-1")); }));
        QVERIFY(pos->model().pollTimer()->isActive());

        // An edit still waiting for the debounce when the waiter leaves goes out then.
        s.selectedTable.select(QStringLiteral("T-1"));
        // Counted before the tap, so only the push caused by this edit satisfies the check further
        // down.
        const int pushes = f.server.count("POST", "/api/res/sync-live-cart");
        pos->model().adding().handleProductTap(J(R"({"id":1,"name":"Tea","selling_price":20})"));
        // Shows that the edit is still held by the debounce. Otherwise the push seen after leaving
        // could have gone out by itself.
        QVERIFY(pos->model().sync().pushWaiting());
        home->bottomBar()->item(0)->click();
        QCOMPARE(f.bodyTitle(), QStringLiteral("ResTableManagementScreen"));
        QVERIFY(!pos.isNull());
        QVERIFY(!pos->isVisible());
        QVERIFY(pos->model().paused());
        QVERIFY(!pos->model().pollTimer()->isActive());
        // Nothing is left waiting because leaving sent the edit at once. The next wait confirms
        // that it reached the server.
        QVERIFY(!pos->model().sync().pushWaiting());
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/sync-live-cart") > pushes; }));
        // The push has to be finished before the server's carts are swapped, so that the edit in
        // flight and the new data do not mix.
        QVERIFY(ui::waitUntil([&] { return !s.masterCarts.pushOnItsWay(); }));

        // Another terminal opens T-2 while this one shows the board.
        posData(
            R"({"T-1":[{"id":1,"name":"Tea","price":20,"qty":2}],"T-2":[{"id":1,"name":"Tea","price":20,"qty":3}]})");
        home->bottomBar()->item(1)->click();
        QCOMPARE(home->body(), pos.data());
        QVERIFY(ui::waitUntil([&] { return !pos->model().paused(); }));
        QVERIFY(pos->model().pollTimer()->isActive());
        // The pill for T-2 appears only after a fresh load, so it may be null at first. Its count
        // of 3 is the quantity of the single Tea line, not the number of lines.
        QVERIFY(ui::waitUntil([&] {
            RailPill* pill = pos->ticketRail()->pillFor(QStringLiteral("T-2"));
            return pill && pill->look().count == 3;
        }));
    }

    void logoutStopsThePolls()
    {
        HomeFixture f;
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setString(SessionKeys::kUserName, QStringLiteral("Asha"));
        auto* home = f.open();
        // Guarded because sign-out may delete the services together with their shop. The later
        // checks accept either a deleted service or a stopped one.
        QPointer<NewOrderAlertService> newOrders = &f.session.restaurant().newOrderAlerts();
        QPointer<KitchenReadyAlertService> kitchenReady = &f.session.restaurant().kitchenReadyAlerts();
        // At 20 ms the polls repeat quickly. Waiting for at least two requests proves that the
        // polling repeats and was not just a first check.
        newOrders->setIntervalForTest(20);
        kitchenReady->setIntervalForTest(20);
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/live-tables") >= 2; }, 3000));

        home->openDrawer();
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Logout")));
        QVERIFY(ui::waitUntil([&] { return f.nav->topName() == QLatin1String("login"); }, 5000));
        QVERIFY(ui::waitUntil([&] { return f.home.isNull(); }, 2000));
        QVERIFY(!newOrders || !newOrders->isRunning());
        QVERIFY(!kitchenReady || !kitchenReady->isRunning());
        // Counted once both services are down. The 120 ms wait spans six intervals of 20 ms, so a
        // poll still alive would raise one of the counts.
        const int tables = f.server.count("GET", "/api/res/live-tables");
        const int kitchen = f.server.count("GET", "/api/chef/kitchen-status");
        QTest::qWait(120);
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), tables);
        QCOMPARE(f.server.count("GET", "/api/chef/kitchen-status"), kitchen);
        QVERIFY(!PrefsStore::instance().contains(SessionKeys::kUserName));
    }

    // With a server that takes the requests and never answers, sign-out ends
    // within its budget, says what it waits for, and keeps the unsent ticket
    // edit and the queued sale for the next sign-in (parked with the account
    // at a full sign-out, left in place for a PIN user).
    void logoutEndsInTimeWhileTheServerHoldsItsReplies_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::newRow("password") << false;
        QTest::newRow("PIN session") << true;
    }
    void logoutEndsInTimeWhileTheServerHoldsItsReplies()
    {
        QFETCH(bool, pin);
        HomeFixture f;
        // Held until the checks are done, then answered as a server gone away would.
        auto release = std::make_shared<std::atomic<bool>>(false);
        for (const char* path : {"/api/logout", "/api/res/sync-live-cart", "/api/res/sync-sales"})
            f.server.on("POST", path, [release](const ScriptedServer::Request&) -> ScriptedServer::Reply {
                while (!release->load())
                    QThread::msleep(5);
                return {503, R"({"message":"down"})"};
            });
        // Declared after the fixture and so run before its destructor: the held replies are let go
        // before the server is torn down, also when a check fails halfway.
        auto letGo = qScopeGuard([release] { release->store(true); });
        // A push reads the server's live carts first.
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, R"({"status":true,"data":{"live_carts":{}}})"});
        // Signs in a full account. Its email is what the parked ticket file is named after further
        // down.
        SessionKeys::writeAll({QStringLiteral("tok-1"), QStringLiteral("Asha"),
                               QStringLiteral("2025-01-01T09:00:00.000"), QStringLiteral("asha@shop.in"),
                               QStringLiteral("salesman"), 1});
        // The PIN is set for the current user, so the account has to be written first. Having one
        // makes this row a PIN session.
        if (pin)
            QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        // One sale left over from earlier, stored before the home opens. Its id "OFF-1" is how it
        // is found again at the end.
        PrefsStore::instance().setString(
            QStringLiteral("offline_sales"),
            QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-1","total_amount":100.0,"cart":[{"id":1}]}])"));
        auto* home = f.open();
        MasterCarts* carts = f.session.tickets();
        // Makes an unsent edit in three steps: the ticket gets its contents, is marked as changed,
        // and only then is saved, so the saved copy includes it.
        carts->set(QStringLiteral("T-9"), Json::array({Json{{"id", 1}, {"name", "Naan"}, {"qty", 2}}}));
        carts->dirtyTickets.insert(QStringLiteral("T-9"));
        carts->saveUnpushed();
        f.session.restaurant().uploads().syncNow();
        // Sign-out starts only when the sale's upload has reached the server and is being held
        // there, so it meets an upload that cannot finish.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/sync-sales") == 1; }));

        QElapsedTimer took;
        took.start();
        home->openDrawer();
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Logout")));
        QVERIFY(ui::waitUntil(
            [&] { return ui::showsText(f.nav.get(), QStringLiteral("Signing out: sending the last ticket changes…")); },
            3000));
        // The server would hold its replies for ever, so reaching the login screen within 10
        // seconds shows that sign-out gives up waiting by itself.
        QVERIFY(ui::waitUntil([&] { return f.nav->topName() == QLatin1String("login"); }, 10000));
        qInfo("sign-out took %lld ms", took.elapsed());
        QVERIFY(f.server.count("POST", "/api/res/sync-live-cart") >= 1);
        // A full sign-out tells the server once. A PIN session keeps the account signed in there,
        // so no logout request may be sent.
        if (!pin)
            QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/logout") == 1; }));
        else
            QCOMPARE(f.server.count("POST", "/api/logout"), 0);
        QVERIFY(!SessionKeys::token());

        // Kept for the next sign-in.
        QByteArray kept;
        const auto parkedSales = MoneyJournal::entries(MoneyJournal::State::Parked, QStringLiteral("res_sale"));
        if (pin) {
            // Still queued on this till (a PIN session keeps the account's data).
            QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
            kept = QByteArray::fromStdString(
                json::dump(PrefsStore::instance().value(QStringLiteral("pos_unpushed_tickets"))));
        } else {
            // Parked under the account: the sale in the offline database, the tickets in its file.
            QCOMPARE(parkedSales.size(), 1);
            QCOMPARE(parkedSales[0].clientId, QStringLiteral("OFF-1"));
            // The file name is derived from the account's key, here its email, and the file lies
            // in this test's own directory.
            QFile parked(f.dir.file(QStringLiteral("offline_vault/") +
                                    OfflineVault::_parkedName(QStringLiteral("email:asha@shop.in"))));
            QVERIFY(parked.open(QIODevice::ReadOnly));
            kept = parked.readAll();
        }
        QVERIFY2(kept.contains("T-9"), kept.constData());
        // The held requests now get their 503. Waiting for the upload to end keeps it from running
        // on into the fixture's teardown.
        release->store(true);
        QVERIFY(ui::waitUntil([] { return !OfflineSalesSync::isRunning(); }, 15000));
    }

    void kitchenReadyDialogsOneAtATime()
    {
        HomeFixture f;
        f.open();
        auto& kitchen = RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts();
        // The service is primed against the empty list first, so that both orders registered below
        // are new to it.
        QVERIFY(ui::waitUntil([&] { return kitchen.isPrimed(); }, 3000));
        f.server.on(
            "GET", "/api/chef/kitchen-status",
            ScriptedServer::Reply{200, json::dump(Json{{"orders", {readyOrder("7", "T7"), readyOrder("8", "T8")}}})});
        // Runs one check by hand instead of waiting for the interval.
        QCoro::waitFor(kitchen._check());
        // Each ready order sounds its own alert, although only the first gets a dialog and the
        // second waits in the queue.
        QCOMPARE(f.sound->systemAlerts, 2);

        QVERIFY(f.dialog());
        QCOMPARE(json::textOf(f.dialog()->order()["id"]), QStringLiteral("7"));
        QCOMPARE(f.home->queuedKitchenOrders(), 1);
        // A dialog takes no click until it is armed, so each click on COLLECTED has to wait for
        // that.
        QVERIFY(ui::waitUntil([&] { return f.dialog()->isArmed(); }, 2000));
        QVERIFY(ui::click(f.dialog(), QStringLiteral("COLLECTED")));
        // Closing the first dialog opens the queued one, with a moment between them when there may
        // be none. The null check comes first for that reason.
        QVERIFY(ui::waitUntil([&] { return f.dialog() && f.dialog()->order()["id"] == "8" && f.dialog()->isArmed(); },
                              2000));
        QVERIFY(ui::showsText(f.dialog(), QStringLiteral("T8")));
        QVERIFY(ui::click(f.dialog(), QStringLiteral("COLLECTED")));
        QVERIFY(ui::waitUntil([&] { return !f.dialog(); }, 2000));
        QCOMPARE(f.nav->topName(), QStringLiteral("restaurant_home"));
    }

    // The alert opens unasked: the waiter's tap that was already on its way
    // (through the opening animation too) does not close it unseen.
    void readyAlertIgnoresTheTapAlreadyUnderway()
    {
        HomeFixture f;
        auto* home = f.open();
        // Turned on after the home is open, so only the dialog's opening is animated.
        Navigator::setAnimationsEnabled(true);
        const auto restore = qScopeGuard([] { Navigator::setAnimationsEnabled(false); });
        home->_showKitchenReady(readyOrder("1", "T1"));
        QVERIFY(f.dialog());
        QVERIFY(!f.dialog()->isArmed());
        auto* collected = qobject_cast<QPushButton*>(ui::findByText(f.dialog(), QStringLiteral("COLLECTED")));
        QVERIFY(collected);
        // Worked out once in window coordinates, so the early tap and the later one land on
        // exactly the same spot.
        const QPoint at = collected->mapTo(f.nav.get(), collected->rect().center());
        // Sent to the window and not to the button, so it takes the path of a real tap through
        // whatever lies on top. The space key after it tries the keyboard way of pressing the
        // button.
        QTest::mouseClick(f.nav->windowHandle(), Qt::LeftButton, {}, at);
        QTest::keyClick(collected, Qt::Key_Space);
        QCoreApplication::processEvents();
        QVERIFY(f.dialog());
        QVERIFY(ui::waitUntil([&] { return f.dialog()->isArmed(); }, 2000));
        // The same tap now closes the dialog, which shows that the first was ignored for its
        // timing and not for missing the button.
        QTest::mouseClick(f.nav->windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(ui::waitUntil([&] { return !f.dialog(); }, 2000));
    }

    void closingTheHomeDropsQueuedDialogs()
    {
        HomeFixture f;
        auto* home = f.open();
        // Three orders give one open dialog and two in the queue.
        home->_showKitchenReady(readyOrder("1", "T1"));
        home->_showKitchenReady(readyOrder("2", "T2"));
        home->_showKitchenReady(readyOrder("3", "T3"));
        QVERIFY(f.dialog());
        f.nav->replaceAll(new PlaceholderScreen(QStringLiteral("LoginScreen")), QStringLiteral("login"));
        QVERIFY(ui::waitUntil([&] { return f.home.isNull(); }, 2000));
        // Gives a queued dialog time to open over the login screen if the home had left one
        // behind.
        QTest::qWait(50);
        QVERIFY(!f.dialog());
        QCOMPARE(f.nav->topName(), QStringLiteral("login"));
    }

    void pinEntry_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved shows the message") << true;
        QTest::newRow("closed without saving shows nothing") << false;
    }
    void pinEntry()
    {
        QFETCH(bool, saved);
        HomeFixture f;
        QVariantMap seen;
        // Stands in for the PIN dialog: it records the arguments it was opened with and answers at
        // once with the row's result.
        Navigator::registerDialog(QStringLiteral("set_pin"),
                                  [&, saved](QWidget*, const QVariantMap& args) -> QCoro::Task<QVariant> {
                                      seen = args;
                                      co_return QVariant(saved);
                                  });
        auto* home = f.open();
        home->openDrawer();
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Login PIN")));
        // Waits for the key itself, since a missing key would also read as false in the check
        // below.
        QVERIFY(ui::waitUntil([&] { return seen.contains(QStringLiteral("isChange")); }, 2000));
        QVERIFY(!home->drawer()->isOpen());
        QCOMPARE(seen.value(QStringLiteral("isChange")).toBool(), false);
        auto* messages = FloatingMessages::of(home);
        QVERIFY(messages);
        const QString text = QStringLiteral("Login PIN saved — use it next time you sign in.");
        if (saved) {
            QVERIFY(ui::waitUntil([&] { return messages->currentText() == text; }, 2000));
            // The message floats above the bottom bar and leaves its tabs free.
            const int barTop = home->bottomBar()->mapTo(f.nav.get(), QPoint(0, 0)).y();
            // Compared in window coordinates: the message has to end above the top edge of the
            // bottom bar.
            QVERIFY(messages->currentBar()->geometry().bottom() < barTop);
        }
        // In the row without saving, a message shown by mistake gets time to appear before the
        // comparison.
        QTest::qWait(30);
        QCOMPARE(messages->currentText() == text, saved);
    }
};

class KitchenReadyDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        // Whole numbers lose their fraction, so 2.0 shows as "2", while 1.5 stays as it is. A
        // number given as text is read as a number, and a missing or unreadable quantity counts as
        // 1.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole quantity") << R"({"quantity":2})"
                                        << "2";
        QTest::newRow("whole as double") << R"({"quantity":2.0})"
                                         << "2";
        QTest::newRow("fraction") << R"({"quantity":1.5})"
                                  << "1.5";
        QTest::newRow("quantity as text") << R"({"quantity":"3"})"
                                          << "3";
        QTest::newRow("missing quantity") << R"({})"
                                          << "1";
        QTest::newRow("not a number") << R"({"quantity":"two"})"
                                      << "1";
    }
    void texts()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(KitchenReadyDialog::quantityText(*json::parse(json)), expected);
    }

    void view()
    {
        // One order holds several odd cases: no table name gives the title "ORDER", an empty floor
        // name gives no floor text, the bare 7 is not an item, and a null variant adds nothing
        // after "Naan".
        const Json order = *json::parse(std::string_view(
            R"({"id":5,"floor_name":"","items":[{"name":"Paneer Tikka","variant":"Half","quantity":1.5},7,{"name":"Naan","variant":null}]})"));
        KitchenReadyDialog d(order);
        QCOMPARE(KitchenReadyDialog::titleText(order), QStringLiteral("ORDER"));
        QCOMPARE(KitchenReadyDialog::floorText(order), QString());
        const QStringList shown = ui::texts(&d);
        QVERIFY(shown.contains(QStringLiteral("ORDER IS READY")));
        QVERIFY(shown.contains(QStringLiteral("ORDER")));
        QVERIFY(shown.contains(QStringLiteral("Paneer Tikka · Half")));
        QVERIFY(shown.contains(QStringLiteral("Naan")));
        QVERIFY(shown.contains(QStringLiteral("1.5")));
        QVERIFY(shown.contains(QStringLiteral("COLLECTED")));
        // The single "1" is Naan's, which has no quantity. A row made from the 7 would have added
        // a second one.
        QCOMPARE(shown.count(QStringLiteral("1")), 1);  // the skipped element adds no row

        // Table and floor names are shown upper-cased: "t4" becomes "T4" and "Terrace" becomes
        // "TERRACE".
        const Json withFloor = *json::parse(std::string_view(R"({"table_name":"t4","floor_name":"Terrace"})"));
        KitchenReadyDialog d2(withFloor);
        QVERIFY(ui::showsText(&d2, QStringLiteral("T4")));
        QVERIFY(ui::showsText(&d2, QStringLiteral("TERRACE")));
    }

    // Zoomed while it is up, the dialog takes the new scale at once.
    void followsTheDisplayScale()
    {
        const Json order =
            *json::parse(std::string_view(R"({"table_name":"T-2","items":[{"name":"Naan","quantity":2}]})"));
        const double before = UiScale::value().value();
        UiScale::value().set(1.0);
        KitchenReadyDialog d(order);
        // Finds the button anew each time, so it measures the one shown at the current scale. A
        // missing button gives -1 and fails the comparison.
        auto height = [&d] {
            QWidget* b = ui::findByText(&d, QStringLiteral("COLLECTED"));
            return b ? b->height() : -1;
        };
        // The dialog is never shown here, so its layout has to be worked out by hand before a
        // height can be read.
        d.adjustSize();
        QCOMPARE(height(), 50);
        UiScale::value().set(1.4);
        d.adjustSize();
        const int zoomed = height();
        // Restored before the comparison, which would return early on failure. The button grows
        // from 50 to 50 × 1.4 = 70.
        UiScale::value().set(before);
        QCOMPARE(zoomed, 70);
        QVERIFY(ui::showsText(&d, QStringLiteral("Naan")));
    }
};

// The .moc include at the end is needed because these Q_OBJECT classes are defined in a .cpp file,
// so their generated code has to be compiled together with it.
POS_TEST_CLASS(ResDashboardTest)
POS_TEST_CLASS(KitchenReadyDialogTest)
#include "test_res_dashboard.moc"
