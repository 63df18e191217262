/*
 * Runs sign-out against a scripted back office and a temporary app directory, then looks at what
 * is left in the store, the files, the queues and the list of requests. The tests sign a user in
 * by writing the session keys directly, leave data behind, and call SignOut::logout() or close the
 * shop. They cover what stays or goes depending on who has a PIN, that a following account finds
 * nothing, that uploads under way finish first, and that a failed parking stops the sign-out
 * before the server hears of it.
 */
#include "core/deployment.h"
#include "core/files.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_files.h"
#include "offline/offline_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/res_menu_cache.h"
#include "offline/res_queue.h"
#include "offline/retail_catalog_cache.h"
#include "platform/connectivity.h"
#include "printing/kot_settings.h"
#include "restaurant/model/history_settings.h"
#include "restaurant/shop/restaurant_shop.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "shop/sign_out.h"
#include "shop/signed_in_shop.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

PrefsStore& signOutStore() { return PrefsStore::instance(); }

// Signs in without asking a server. The token is built from the name, so Ravi gets "tok-Ravi", the
// value later looked for in the store and in the authorization header.
void signOutSignInAs(const QString& name, const QString& email)
{
    SessionKeys::writeAll({QStringLiteral("tok-") + name, name, QStringLiteral("2025-01-01T09:00:00.000"), email,
                           QStringLiteral("salesman"), 1});
}

}  // namespace

class SignOutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // Each test gets its own directory. The two static resets go with it, so that state held
    // outside the directory does not pass from one test to the next.
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        OfflineVault::resetForTest();
        KotSettings::resetForTest();
    }
    // Turns the offline files off again for the tests that switched them on, and deletes the
    // directory last, after the vault has been reset.
    void cleanup()
    {
        OfflineFiles::setEnabled(false);
        OfflineVault::resetForTest();
        _dir.reset();
    }

    // Ravi is the one who signs out in each row; pinHolder says whose PIN was set before that. His
    // own PIN keeps both the server session and the shop data, another user's PIN keeps only the
    // data, and no PIN at all means a full wipe. The last row shows that the wipe does not depend
    // on having a token.
    void signOut_data()
    {
        QTest::addColumn<QString>("pinHolder");  // "" = no PIN profile on the terminal
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("serverTold");
        QTest::addColumn<bool>("fullWipe");
        QTest::newRow("user has a PIN") << "Ravi" << true << false << false;
        QTest::newRow("another user has a PIN") << "Asha" << true << true << false;
        QTest::newRow("no PIN anywhere") << "" << true << true << true;
        QTest::newRow("no PIN, no token") << "" << false << false << true;
    }
    void signOut()
    {
        QFETCH(QString, pinHolder);
        QFETCH(bool, token);
        QFETCH(bool, serverTold);
        QFETCH(bool, fullWipe);

        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        // The logout call is answered with an error, yet the sign-out below must still succeed: a
        // failing server does not keep the user signed in.
        backOffice.on("POST", "/api/logout", ScriptedServer::Reply{500, "oops"});

        // The PIN is set for whoever is signed in, so the holder signs in first and Ravi's sign-in
        // then takes over. In the second row this leaves Asha with a PIN and Ravi without one.
        if (!pinHolder.isEmpty()) {
            signOutSignInAs(pinHolder, QStringLiteral("x@shop.in"));
            QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        }
        signOutSignInAs(QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"));
        QCoro::waitFor(PinAuth::rememberCurrentUser(QStringLiteral("ravi@shop.in")));
        // Only the token goes; the name, email and role stay, so there is still an account to park
        // the data under.
        if (!token)
            signOutStore().remove(QStringLiteral("auth_token"));
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Ravi Stores")));
        // One queued sale: it is the single entry expected later, either parked after a full wipe
        // or still queued otherwise.
        signOutStore().setString(
            QStringLiteral("offline_sales"),
            QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-1","total_amount":100.0,"cart":[{"id":1}]}])"));
        signOutStore().setString(QStringLiteral("pos_held_carts"), QStringLiteral(R"({"T-2":[{"id":1}]})"));
        // Left out in the row without a token, so that neither key holds one there.
        if (token)
            signOutStore().setString(QStringLiteral("authToken"), QStringLiteral("legacy"));
        // Not a session key: it must survive when someone has a PIN and go in the full wipe.
        signOutStore().setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        // The cached history and the account it belongs to must both go in each row, even when the
        // rest of the shop data stays.
        signOutStore().setString(QStringLiteral("cache_res_sales_history"), QStringLiteral(R"([{"id":1}])"));
        signOutStore().setString(QStringLiteral("cache_res_sales_account"), QStringLiteral("ravi@shop.in"));
        // Takes the first ticket serial, so the counter stands at 1. It has to outlive even a full
        // wipe, as checked below.
        QCoro::waitFor(KotSettings::takeSerial());

        OfflineFiles::setEnabled(true);  // let the catalogue cache use its file
        QCoro::waitFor(RetailCatalogCache().write(Json{{"products", Json::array()}}));
        const QString cacheFile = _dir->file(QString::fromLatin1(RetailCatalogCache::kFileName));
        // Checked before the sign-out so that a missing file afterwards proves it was removed, not
        // that it was never written.
        QVERIFY(QFile::exists(cacheFile));
        ResMenuCache().store(Json{{"cache_products", Json::array({{{"id", 1}}})}});
        const QString menuFile = ResMenuCache::_file();
        QVERIFY(QFile::exists(menuFile));

        TestSession session;
        // An empty result means the sign-out went through; a value would be the text saying why it
        // stopped.
        QVERIFY(!QCoro::waitFor(SignOut::logout(SessionKeys::token(), {}, QDeadlineTimer(SignOut::kBudgetMs),
                                                std::nullopt, session->part()))
                     .has_value());

        // Only the two middle rows expect a call. With Ravi's own PIN there is a token but the
        // server must not be told, and in the last row there is no token to send.
        QCOMPARE(backOffice.count("POST", "/api/logout"), serverTold ? 1 : 0);
        if (serverTold)
            QCOMPARE(backOffice.last().header("authorization"), std::string("Bearer tok-Ravi"));

        // These go in each row, whatever happens to the shop data.
        for (const QString& key : SessionKeys::sessionKeys())
            QVERIFY2(!signOutStore().contains(key), qPrintable(key));
        // The next user of this till never sees this account's bills.
        QVERIFY(!signOutStore().contains(QStringLiteral("cache_res_sales_history")));
        QVERIFY(!signOutStore().contains(QStringLiteral("cache_res_sales_account")));

        // The parked file is named after the account, here by its email with the prefix "email:".
        const QString parked = _dir->file(QStringLiteral("offline_vault/") +
                                          OfflineVault::_parkedName(QStringLiteral("email:ravi@shop.in")));
        if (fullWipe) {
            // The exact list of keys that outlive a full wipe. The comparison also covers order,
            // so a key that is newly kept has to be added at the place where keys() returns it.
            QCOMPARE(signOutStore().keys(),
                     (QStringList{QStringLiteral("known_users"), QStringLiteral("kot_show_sku"),
                                  QStringLiteral("kot_serial_date"), QStringLiteral("kot_serial_no")}));
            QCOMPARE(signOutStore().getInt(QStringLiteral("kot_serial_no")), std::optional<qint64>(1));
            QVERIFY(QFile::exists(parked));
            // The queued sale, parked under the account (in the file or the offline database).
            QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 1);
            // The sale has moved, not been copied: one entry is parked and the live queue is
            // empty.
            QCOMPARE(ResQueue::count(ResQueue::Sales), 0);
            QVERIFY(!QFile::exists(cacheFile));
            QVERIFY(!QFile::exists(menuFile));
            QVERIFY(ResMenuCache().value("cache_products").is_null());
            QCOMPARE(BusinessInfo::stored().shopName(), QString());
        } else {
            // With a PIN on the terminal the shop goes on, so its name, mode, PIN profiles, theme
            // and serial stay in the store.
            for (const char* kept :
                 {"restaurant_mode", "business_name", "pin_profiles", "known_users", "theme_mode", "kot_serial_no"})
                QVERIFY2(signOutStore().contains(QLatin1String(kept)), kept);
            // The sale stays in the queue and nothing is parked, the reverse of the full wipe.
            QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
            QVERIFY(!QFile::exists(parked));
            QVERIFY(QFile::exists(cacheFile));
            QVERIFY(QFile::exists(menuFile));
        }
    }

    // A restaurant account leaves data in one of the session's services and
    // signs out; the next account's session finds none of it.
    void nextAccountFindsNothingOfTheFirst_data()
    {
        // One row for each place that could carry data over, so a failure names the service that
        // leaked.
        QTest::addColumn<QString>("service");
        for (const char* service : {"tickets", "upload loop", "retail cart", "menu cache", "catalogue cache",
                                    "business details", "sales history", "offline vault"})
            QTest::newRow(service) << QString::fromLatin1(service);
    }
    void nextAccountFindsNothingOfTheFirst()
    {
        QFETCH(QString, service);
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/logout", ScriptedServer::Reply{200, "{}"});
        OfflineFiles::setEnabled(true);  // the catalogue cache uses its file
        const QString ticket = QStringLiteral("T-1");

        signOutSignInAs(QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"));
        // Both shops are built on this one object, so it is declared before them and outlives
        // them. Anything the first account left in it would reach the second.
        RestaurantShop::Lasting lasting;
        // The QPointer turns null once the shop is deleted, which is how the test notices the end
        // of the first session.
        QPointer<SignedInShop> first = new SignedInShop(RestaurantShop::forRestaurantAccounts(lasting));
        ShopSession::setCurrent(first);
        RestaurantShop& firstPart = *RestaurantShop::of(*first);
        // Each row fills just one service, while the checks at the end look at them all. A new row
        // needs a branch of its own here, or it would run with nothing left behind.
        if (service == QLatin1String("tickets")) {
            // The ticket is also saved, so the second session's load() would bring it back if the
            // sign-out left it in storage.
            firstPart.tickets().set(ticket, Json::array({Json{{"id", 1}, {"name", "Dosa"}, {"qty", 1}}}));
            QVERIFY(firstPart.tickets().save());
        } else if (service == QLatin1String("upload loop")) {
            // A loop left running would show up as an active timer or a last sync time in the
            // second session.
            firstPart.uploads().start();
        } else if (service == QLatin1String("retail cart")) {
            first->cartStore().cart().push_back(Json{{"id", 1}});
            first->cartStore().ensureBillId();
        } else if (service == QLatin1String("menu cache")) {
            firstPart.menuCache().store(Json{{"cache_products", Json::array({{{"id", 1}}})}});
        } else if (service == QLatin1String("catalogue cache")) {
            QCoro::waitFor(first->catalogueCache().write(Json{{"products", Json::array({{{"id", 1}}})}}));
        } else if (service == QLatin1String("business details")) {
            QCoro::waitFor(BusinessInfo::save(QStringLiteral("Ravi Stores")));
        } else if (service == QLatin1String("sales history")) {
            QVERIFY(HistorySettings::keepSales(QStringLiteral(R"([{"id":1}])"), QStringLiteral("{}"),
                                               QStringLiteral("2025-01-01"), QStringLiteral("ravi@shop.in")));
        } else if (service == QLatin1String("offline vault")) {
            signOutStore().setString(QStringLiteral("offline_sales"),
                                     QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-1","total_amount":100.0,)"
                                                    R"("cart":[{"id":1}]}])"));
            // Flushing puts the sale into the vault before the sign-out; the next check confirms
            // that the vault really holds something to lose.
            QCoro::waitFor(OfflineVault::flush());
            QVERIFY(OfflineVault::holdsOfflineData());
        }

        QVERIFY(!QCoro::waitFor(first->close(SignedInShop::CloseKind::FullSignOut)).has_value());
        // The shop may be deleted a little after close() has finished, so the event loop is given
        // time until the pointer is null.
        QVERIFY(ui::waitUntil([&] { return first.isNull(); }));

        signOutSignInAs(QStringLiteral("Asha"), QStringLiteral("asha@shop.in"));
        // Restoring for Asha must not bring back what was parked under Ravi's account. In the
        // offline vault row that would be sale OFF-1.
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("asha@shop.in"), QStringLiteral("Asha")));
        QPointer<SignedInShop> second = new SignedInShop(RestaurantShop::forRestaurantAccounts(lasting));
        ShopSession::setCurrent(second);
        // A failing QVERIFY returns from the function at once; the guard deletes the second shop
        // on that path too, while lasting still exists.
        auto cleanup = qScopeGuard([&] { delete second.data(); });
        RestaurantShop& secondPart = *RestaurantShop::of(*second);
        // Loads the saved tickets first, so that the next check covers what is in storage and not
        // only what a new object starts with.
        secondPart.tickets().load();
        QVERIFY(!secondPart.tickets().hasLines(ticket));
        QVERIFY(!secondPart.uploads().isTimerActive());
        QVERIFY(!secondPart.uploads().status().value().lastSync);
        QVERIFY(second->cartStore().cart().empty());
        QVERIFY(second->cartStore().billId().isEmpty());
        QVERIFY(secondPart.menuCache().value("cache_products").is_null());
        QVERIFY(!QCoro::waitFor(second->catalogueCache().read()));
        QCOMPARE(second->business().info().shopName(), QString());
        QVERIFY(!HistorySettings::salesText());
        QVERIFY(!HistorySettings::salesAccount());
        // Asha has no offline data of her own, so anything found in the vault or in the sales
        // queue would be Ravi's.
        QVERIFY(!OfflineVault::holdsOfflineData());
        QCOMPARE(ResQueue::count(ResQueue::Sales), 0);
    }

    // A sign-out while the restaurant queues upload waits for the upload: the
    // sale the server took leaves the queue and is not parked with the rest.
    void runningUploadEndsBeforeTheSignOut()
    {
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/logout", ScriptedServer::Reply{200, "{}"});
        // Shared with the server's handler, which waits on it while the test goes on. It is atomic
        // because the two sides run at the same time, and the handler's copy of the pointer keeps
        // it alive.
        auto release = std::make_shared<std::atomic<bool>>(false);
        backOffice.on("POST", "/api/res/sync-sales",
                      [release](const ScriptedServer::Request&) -> ScriptedServer::Reply {
                          // Holds the answer back, so the upload stays under way for as long as
                          // the test needs.
                          while (!*release)
                              QThread::msleep(5);
                          // Names OFF-1 as taken, which is what lets the sale leave the queue
                          // before the rest is parked.
                          return {200, R"({"status":true,"synced_ids":["OFF-1"]})"};
                      });
        signOutSignInAs(QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"));
        signOutStore().setString(
            QStringLiteral("offline_sales"),
            QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-1","total_amount":100.0,"cart":[{"id":1}]}])"));
        TestSession session;
        OfflineSyncService& uploads = session.restaurant().uploads();
        uploads.syncNow();
        // Waits until the request has reached the server; otherwise the sign-out could begin
        // before there was an upload to wait for.
        QVERIFY(backOffice.waitForRequests(1));
        QVERIFY(uploads.isCycleRunning());

        // The task starts running here but is not waited for yet, because it cannot finish until
        // the handler is released.
        auto signOut = SignOut::logout(SessionKeys::token(), {}, QDeadlineTimer(SignOut::kBudgetMs), std::nullopt,
                                       session->part());
        // Gives the sign-out 50 ms of event loop to go wrong in. The token must still be there
        // afterwards, since the upload needs it until it ends.
        QTest::qWait(50);
        QCOMPARE(SessionKeys::token(), std::optional<QString>(QStringLiteral("tok-Ravi")));  // not yet
        *release = true;
        const auto stopped = QCoro::waitFor(std::move(signOut));
        QVERIFY(!stopped);
        QVERIFY(!SessionKeys::token());
        const QString parked = _dir->file(QStringLiteral("offline_vault/") +
                                          OfflineVault::_parkedName(QStringLiteral("email:ravi@shop.in")));
        QFile file(parked);
        // Two outcomes are right: no parked file at all, or one that does not mention OFF-1.
        // Finding the sale there would mean it could be sent twice.
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("OFF-1"));
    }

    // The same for the retail queue's drain: every row it sends goes with the
    // token, none after the sign-out took it away (a 401 there would count
    // against the sale).
    void runningRetailDrainEndsBeforeTheSignOut()
    {
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/logout", ScriptedServer::Reply{200, "{}"});
        auto release = std::make_shared<std::atomic<bool>>(false);
        backOffice.on("POST", "/api/pos/sale", [release](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            while (!*release)
                QThread::msleep(5);
            return {200, R"({"success":true})"};
        });
        // If a check fails and returns early, the handler would otherwise wait forever. The guard
        // is declared after the server, so it lets the handler go before the server is destroyed.
        auto letGo = qScopeGuard([release] { *release = true; });
        signOutSignInAs(QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"));
        DatabaseHelper::resetForTest();
        // Replaces the real network state with one the test controls; it is put back at the end.
        auto net = std::make_shared<ManualConnectivity>();
        Connectivity::install(net);
        {
            // The inner block ends the session before connectivity and the database are reset
            // below, so nothing in it still uses them.
            TestSession session;
            // More rows than go at once, so the drain still has rows to send after the first answers.
            for (int i = 1; i <= OfflineSync::kParallel + 2; ++i)
                QCoro::waitFor(OfflineSync::queueSale(
                    QStringLiteral("S-%1").arg(i),
                    Json{{"cart", Json::array({Json{{"id", 7}, {"price", 100.0}, {"quantity", 1}}})},
                         {"total_amount", 100.0},
                         {"paid_amount", 100.0}}));
            // Kept as a task, since its result, the number of rows sent, is only known after the
            // sign-out has ended it.
            auto drain = session.drainer().drain();
            QVERIFY(backOffice.waitForRequests(1));

            // Starts the sign-out while the first row is still waiting for its answer.
            auto signOut = SignOut::logout(session->token());
            QTest::qWait(50);
            QCOMPARE(SessionKeys::token(), std::optional<QString>(QStringLiteral("tok-Ravi")));  // not yet
            *release = true;
            QVERIFY(!QCoro::waitFor(std::move(signOut)));
            QVERIFY(!SessionKeys::token());
            // The row on its way was answered; no further row went: they wait for the next sign-in.
            QCOMPARE(QCoro::waitFor(std::move(drain)), 1);
            // Of the kParallel + 2 rows queued, one was sent, which leaves kParallel + 1 in the
            // database.
            QCOMPARE(QCoro::waitFor(DatabaseHelper::pendingTotal()), OfflineSync::kParallel + 1);
        }
        // Looks at each sale request the server received, not just the last one, and passes over
        // the logout call, which has another path.
        for (const auto& r : backOffice.requests())
            if (r.path == "/api/pos/sale")
                QCOMPARE(QString::fromStdString(r.header("authorization")), QStringLiteral("Bearer tok-Ravi"));
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
    }

    // When the offline data cannot be set aside, sign-out stops, says why and
    // loses nothing: the store, the live copy and the server's session stay.
    void failedParkingStopsTheSignOut()
    {
        ScriptedServer backOffice;
        Deployment::overrideApiBaseUrl(backOffice.url(QStringLiteral("/api")));
        backOffice.on("POST", "/api/logout", ScriptedServer::Reply{200, "{}"});
        signOutSignInAs(QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"));
        // Kept in a variable for the store; the held carts below are kept the same way so that
        // they can be compared unchanged afterwards.
        const QString queued =
            QStringLiteral(R"([{"offline_id":"OFF-1","table_name":"T-1","total_amount":100.0,"cart":[{"id":1}]}])");
        signOutStore().setString(QStringLiteral("offline_sales"), queued);
        QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
        const QString held = QStringLiteral(R"({"T-2":[{"id":1}]})");
        signOutStore().setString(QStringLiteral("pos_held_carts"), held);
        // A folder where the parked file should go: the park cannot be written.
        const QString parked = _dir->file(QStringLiteral("offline_vault/") +
                                          OfflineVault::_parkedName(QStringLiteral("email:ravi@shop.in")));
        // A directory cannot be opened as a file for writing, so this makes the parking fail
        // without touching any permissions.
        QVERIFY(QDir().mkpath(parked));

        const auto stopped = QCoro::waitFor(SignOut::logout(SessionKeys::token()));
        // Here the result must hold a value: the message for the user, which also has to say that
        // nothing was removed.
        QVERIFY(stopped.has_value());
        QVERIFY2(stopped->contains(QStringLiteral("Nothing was removed")), qPrintable(*stopped));
        QCOMPARE(signOutStore().getString(QStringLiteral("pos_held_carts")), std::optional<QString>(held));
        // Still queued for this account, not parked.
        QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
        // Nothing may be parked halfway: the one sale counts as queued and not as parked, so it is
        // neither lost nor doubled.
        QCOMPARE(ResQueue::parkedCount(), 0);
        QCOMPARE(SessionKeys::token(), std::optional<QString>(QStringLiteral("tok-Ravi")));
        // Parking has to come before the logout call. If the server were told first, a failure
        // here would leave the user with a token that is no longer valid.
        QCOMPARE(backOffice.count("POST", "/api/logout"), 0);
        // The live copy still holds the held tickets.
        QFile live(_dir->file(QStringLiteral("offline_vault/live.json")));
        QVERIFY(live.open(QIODevice::ReadOnly));
        // T-2 is the held cart stored above, so the live copy must have been written and then left
        // in place when the sign-out stopped.
        QVERIFY(live.readAll().contains("T-2"));
    }
};
POS_TEST_CLASS(SignOutTest)

#include "test_sign_out.moc"
