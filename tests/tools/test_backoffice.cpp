/*
 * Takes ApiService through a restaurant sale, a held cart and a retail day against a real server
 * process. That process starts once for the class and is shared, so what one test stores can still
 * be there in the next. Each test builds its own TempAppDir, points the API address at the server,
 * and signs in before its other calls.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "server/api_service.h"
#include "support/await.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QCoreApplication>
#include <QTest>

// The stand-in back office answers the application's own client: both demo
// accounts sign in, and what one request changes the next one shows.
class BackofficeSmokeTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips each test of the class, so a build without the server
        // does not count as failed.
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }

    // stop() leaves a process that never started alone, and the destructor of BackofficeProcess
    // may call it again.
    void cleanupTestCase() { _backoffice.stop(); }

    void restaurantAccount()
    {
        TempAppDir dir;
        // Has to follow the TempAppDir, whose constructor sets an API address of its own and would
        // overwrite this one.
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        const Json login = await(api.login("restaurant@demo.test", "demo1234"));
        QVERIFY((login["success"]) == Json(true));
        // The store was opened on a new folder just above, so this value comes from the sign-in.
        QCOMPARE(*PrefsStore::instance().getInt("restaurant_mode"), 1);

        const auto data = await(api.fetchResPosData());
        QVERIFY(data && (*data)["products"].size() > 0);
        const auto tables = await(api.fetchLiveTables());
        QVERIFY(tables && (*tables)["dine_in"].is_array());
        // Live carts are keyed by table name, each with its list of lines. Two at 55.0 make the
        // 110.0 that the sale below charges for the same table.
        QVERIFY(await(api.syncLiveResCart(
            Json{{"T-3", Json::array({Json{{"id", 106}, {"name", "Butter Naan"}, {"price", 55.0}, {"qty", 2}}})}})));
        const Json sale = await(api.submitResSale(Json{{"offline_id", "OFF-1"},
                                                       {"cart", Json::array({Json{{"id", 106}, {"qty", 2}}})},
                                                       {"total_amount", 110.0},
                                                       {"payment_method", "cash"},
                                                       {"table_name", "T-3"}}));
        QVERIFY((sale["status"]) == Json(true));
        const auto history = await(api.fetchResSalesHistory());
        QVERIFY(history);
        bool found = false;
        // Searches by the invoice number from the sale's own reply instead of expecting a
        // position, as the shared server may list other sales.
        for (const Json& s : (*history)["data"]["sales"])
            found = found || s["invoice_number"] == sale["invoice"];
        QVERIFY(found);
        // Looks only at the network flag; heldCartsAndPasscode() checks which codes are accepted.
        QVERIFY((await(api.verifyDeletePasscode("0000"))["network_error"]) == Json(false));
        QVERIFY(await(api.fetchAggregatorChannels()).has_value());
        QVERIFY(!await(api.fetchResPrinters()).empty());
        QVERIFY(await(api.fetchKitchenStatus()).has_value());
    }

    void heldCartsAndPasscode()
    {
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY((await(api.login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));
        const Json hold{
            {"table_name", "Delivery #3"}, {"cart", Json::array({Json{{"id", 106}, {"price", 55.0}, {"qty", 2}}})},
            {"customer_id", nullptr},      {"customer_name", nullptr},
            {"customer_mobile", nullptr},  {"discount", 10.0}};
        QVERIFY(await(api.placeHoldCart(hold, 5000)).accepted());
        // Fetches the live tables anew at each call, so the same lambda serves before and after
        // the removal.
        auto listed = [&] {
            const auto live = await(api.fetchLiveTables());
            QStringList names;
            for (const Json& h : (*live)["hold_carts"])
                names << json::textOf(h["table_name"]);
            return names;
        };
        // Compares the whole list, so a hold left on the server by another test would fail this
        // one. Remove whatever hold a new test places.
        QCOMPARE(listed(), QStringList{QStringLiteral("Delivery #3")});
        // A name with a blank and "#" goes as one encoded segment and finds its hold.
        QVERIFY(await(api.removeHoldCart(QStringLiteral("Delivery #3"), 5000)).accepted());
        QVERIFY(listed().isEmpty());
        // Removing the same hold again must be a refusal with status 404, which shows that the
        // first removal took effect and that a missing hold is not reported as success.
        const ServerAnswer gone = await(api.removeHoldCart(QStringLiteral("Delivery #3"), 5000));
        QCOMPARE(gone.kind, ServerAnswer::Refused);
        QCOMPARE(gone.status, 404);

        // One accepted and one refused code, so an answer that is the same for both cannot pass.
        QCOMPARE(await(api.verifyDeletePasscode("1234"))["success"], Json(true));
        const Json wrong = await(api.verifyDeletePasscode("9999"));
        QCOMPARE(wrong["success"], Json(false));
        QCOMPARE(wrong["message"], Json("Invalid Passcode"));
    }

    void retailAccount()
    {
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        // The wrong password goes first on the same ApiService, so the sign-in after it also shows
        // that a refusal does not block the next attempt.
        QVERIFY((await(api.login("retail@demo.test", "wrong"))["success"]) == Json(false));
        QVERIFY((await(api.login("retail@demo.test", "demo1234"))["success"]) == Json(true));
        const Json pos = await(api.fetchPosData());
        QVERIFY((pos["success"]) == Json(true));
        // Retail lines use "quantity" and "unit_mode" where the restaurant cart has "qty". One
        // unit at 165.0 without discount gives a total of 165.0, paid in full.
        const Json sale = await(api.submitSale(Json{
            {"offline_id", "smoke-1"},
            {"cart",
             Json::array({Json{
                 {"id", 202}, {"name", "Toor Dal 1 kg"}, {"price", 165.0}, {"quantity", 1.0}, {"unit_mode", "unit"}}})},
            {"total_amount", 165.0},
            {"discount", 0.0},
            {"payment_type", "cash"},
            {"payment_method", "cash"},
            {"paid_amount", 165.0},
            {"customer_id", nullptr}}));
        QVERIFY((sale["success"]) == Json(true));
        const Json history = await(api.fetchSalesHistory());
        // Expects the newest sale at index 0, so no other sale may be submitted between the two
        // calls.
        QVERIFY(history["sales"][0]["invoice_number"] == sale["invoice"]);
        QVERIFY((await(api.submitCashOut("cash", "Tea", "smoke-2", 50.0))["success"]) == Json(true));
        QVERIFY((await(api.fetchDailyStats())["success"]) == Json(true));
        const Json customer = await(api.createCustomer("Smoke Test", "9000000099"));
        QVERIFY((customer["success"]) == Json(true));
        await(api.postLogout());
        // The same request succeeded before the logout. The message is compared word for word, so
        // it ties this test to the client's wording for a 401.
        QVERIFY((await(api.fetchDailyStats())["message"]) == Json("Server error: 401"));
    }
};

POS_TEST_CLASS(BackofficeSmokeTest)

#include "test_backoffice.moc"
