/*
 * Changes the server's state through its demo controls and checks the result through the
 * application's own client. The controls are called with plain HTTP, outside ApiService and its
 * sign-in, while the reads go through ApiService. One server process is shared by the class, so
 * orders are matched by the id the control returned, not by position or count, and the tests use
 * different tables.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>
#include <httplib.h>

// The stand-in back office's demo controls for the restaurant alerts: a new
// special order shows in the live tables, a kitchen-ready order in the
// kitchen status, and queued uploads are accepted.
class BackofficeAlertsTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

    // Blocks until the reply is in, which works because the server is a separate process. No
    // answer, or a body that is not JSON, gives a null value; the HTTP status is not looked at, so
    // a refusal's body reaches the caller. Needs the port, hence a server already started by
    // initTestCase().
    Json admin(const std::string& path, const std::string& body)
    {
        httplib::Client c("127.0.0.1", _backoffice.port());
        auto r = c.Post(path.c_str(), body, "application/json");
        if (!r)
            return Json();
        return json::parse(std::string_view(r->body)).value_or(Json());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }

    void cleanupTestCase() { _backoffice.stop(); }

    void newOrderAndKitchenReady()
    {
        TempAppDir dir;
        // Set after the TempAppDir, whose constructor installs its own API address.
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY((QCoro::waitFor(api.login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));

        const Json created = admin("/admin/new-order", R"({"kind":"zomato"})");
        QVERIFY((created["status"]) == Json(true));
        const auto tables = QCoro::waitFor(api.fetchLiveTables());
        QVERIFY(tables);
        bool listed = false;
        // Both must match: the id ties the entry to the order just created, and the floor name
        // shows that its kind was carried over.
        for (const Json& o : (*tables)["special"])
            listed = listed || (o["id"] == created["order"]["id"] && o["floor_name"] == "Zomato");
        QVERIFY(listed);
        // An unknown kind must be answered with a false status; a lost connection would give null
        // and fail the comparison.
        QVERIFY((admin("/admin/new-order", R"({"kind":"teleport"})")["status"]) == Json(false));

        // Asked twice for the same table: two ready orders, one after the other.
        const Json first = admin("/admin/kitchen-ready", R"({"table_name":"T-4"})");
        const Json again = admin("/admin/kitchen-ready", R"({"table_name":"T-4"})");
        // Ids are compared as strings, and two different ones show that the second call made a new
        // order instead of returning the first.
        QVERIFY(first["id"].is_string() && again["id"].is_string() && first["id"] != again["id"]);
        const auto orders = QCoro::waitFor(api.fetchKitchenStatus());
        QVERIFY(orders);
        // Looks for the second order, which must be ready, belong to T-4 and carry at least one
        // item.
        bool isReady = false;
        for (const Json& o : *orders)
            isReady = isReady ||
                (o["id"] == again["id"] && o["table_name"] == "T-4" && o["status"] == "ready" && !o["items"].empty());
        QVERIFY(isReady);

        // A name that is no table is refused, and no order card appears under it.
        const Json refused = admin("/admin/kitchen-ready", R"({"table_name":"T-99"})");
        QCOMPARE(refused["status"], Json(false));
        const auto after = QCoro::waitFor(api.fetchLiveTables());
        QVERIFY(after);
        // Searches the whole reply as text, so the name counts in whichever section it might turn
        // up; the same text is printed on failure.
        QVERIFY2(json::dump(*after).find("T-99") == std::string::npos, json::dump(*after).c_str());
    }

    // A kitchen order's items name a size only for a dish sold in sizes: the
    // order screens write "base" for one without, which the kitchen shows as none.
    void kitchenItemsNameNoSizeForADishWithout()
    {
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY((QCoro::waitFor(api.login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));
        // Price and quantities are the same for each line, so only the variant can make the
        // results differ.
        auto line = [](int id, const char* name, const char* variant) {
            return Json{{"id", id},      {"name", name},       {"price", 100.0}, {"qty", 1},
                        {"sent_qty", 1}, {"variant", variant}, {"notes", ""}};
        };
        // Three cases in one cart: "base" must become null, "Large" must stay, and "Combo Deal"
        // must become null as well.
        const Json carts{
            {"T-6",
             Json::array({line(1, "Veg Biryani", "base"), line(2, "Lassi", "Large"), line(3, "Thali", "Combo Deal")})}};
        // The cart has to be on the server before the ready control is called, since the order's
        // items are expected to come from it.
        QVERIFY(QCoro::waitFor(api.syncLiveResCart(carts)));
        const Json ready = admin("/admin/kitchen-ready", R"({"table_name":"T-6"})");
        const auto orders = QCoro::waitFor(api.fetchKitchenStatus());
        QVERIFY(orders);
        Json items;
        // Other tests may have left orders on the shared server, so the id picks the right one. If
        // none matches, `items` stays null with size 0, and the size check stops the test before
        // the indexing below.
        for (const Json& o : *orders)
            if (o["id"] == ready["id"])
                items = o["items"];
        QCOMPARE(items.size(), size_t(3));
        // Relies on the items keeping the order of the cart's lines.
        QVERIFY(items[0]["variant"].is_null());
        QCOMPARE(items[1]["variant"], Json("Large"));
        QVERIFY(items[2]["variant"].is_null());

        // The sample order the demo control adds is a dish without a size.
        const Json sample = admin("/admin/kitchen-ready", R"({"table_name":"T-7"})");
        const auto after = QCoro::waitFor(api.fetchKitchenStatus());
        QVERIFY(after);
        // Without this flag a missing order would pass unnoticed, as the checks inside the loop
        // would not run.
        bool seen = false;
        for (const Json& o : *after)
            if (o["id"] == sample["id"]) {
                QVERIFY(!o["items"].empty());
                QVERIFY(o["items"][0]["variant"].is_null());
                seen = true;
            }
        QVERIFY(seen);
    }

    void acceptsQueuedUploads()
    {
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY((QCoro::waitFor(api.login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));
        // Queued sales go up as an array, even a single one. Its line of one at 110.0 agrees with
        // the total, and the offline id marks the entry as queued by the client.
        const Json sales = Json::array({{{"offline_id", "OFF-A1"},
                                         {"table_name", "T-5"},
                                         {"total_amount", 110.0},
                                         {"payment_method", "cash"},
                                         {"cart", Json::array({{{"id", 101}, {"price", 110.0}, {"qty", 1}}})}}});
        const Json reply = QCoro::waitFor(api.syncOfflineResSales(sales));
        QVERIFY((reply["status"]) == Json(true));
        // Besides the true status, the reply must list at least one id as synced.
        QVERIFY(!reply["synced_ids"].empty());
        // Expenses take the same array form but have their own call, so they are checked apart
        // from the sales.
        const Json expenses = Json::array({{{"offline_id", "EXP-A1"}, {"amount", 50.0}, {"description", "Ice"}}});
        const Json e = QCoro::waitFor(api.syncOfflineResExpenses(expenses));
        QVERIFY((e["status"]) == Json(true));
    }
};

POS_TEST_CLASS(BackofficeAlertsTest)
#include "test_backoffice_alerts.moc"
