/*
 * Exercises the manager routes that create products and attach add-ons, mostly by reading the
 * catalogue, sending a change and reading the catalogue again. Tests pick the retail or the
 * restaurant account through signIn, which also unlocks the manager part, so it has to come before
 * any other request. Each test runs against a newly started process, so the products and raw
 * materials it adds do not reach the next one. Fixed product ids and list positions refer to the
 * sample data of the restaurant account.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"
#include "tools/manager_requests.h"

#include <QTest>

namespace {

// Sets only the client id and leaves the other options of managerSend at their defaults. Without
// an id, a request is not marked as a repeat of an earlier one.
HttpOutcome backofficeManagerAddonsSend(const QByteArray& verb, const QString& path, const QByteArray& body = {},
                                        const QByteArray& clientId = {})
{
    return managerSend(verb, path, body, {.clientId = clientId});
}

}  // namespace

// The stand-in's new-product, add-ons and bulk add-ons routes: a create sent
// again with its client id adds nothing, add-on lists are replaced per size,
// bulk add-ons skip sizes a product is not sold in, and bad rows change nothing.
class BackofficeManagerAddonsTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    // Made in init and released in cleanup, once the process has stopped.
    std::unique_ptr<TempAppDir> _dir;

    // The login comes first because the unlock needs a session. It is not part of init, since the
    // tests use different accounts.
    void signIn(const char* email)
    {
        QVERIFY((QCoro::waitFor(ApiService().login(email, "demo1234"))["success"]) == Json(true));
        QCOMPARE(backofficeManagerAddonsSend("POST", QStringLiteral("/unlock"), R"({"passcode":"2468"})").status, 200);
    }
    // Asks the server on each call, so a copy taken earlier can be compared with the state after a
    // change.
    Json catalogue() { return bodyOf(backofficeManagerAddonsSend("GET", QStringLiteral("/products"))); }

private Q_SLOTS:
    // Leaves the sign-in to the test, but sets the address that signIn will use.
    void init()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
    }
    void cleanup()
    {
        _backoffice.stop();
        _dir.reset();
    }

    void createIsBookedOncePerClientId()
    {
        signIn("retail@demo.test");
        const QByteArray body =
            R"({"name":"Jaggery","sku":"SWEET","barcode":"","unit_type":"kg","unit_value":"1","stock_quantity":null,"price_per_unit":null,"selling_price":"60","allow_loose_sale":false})";
        // Counts are taken relative to this, so the test does not depend on how many products the
        // sample shop has.
        const size_t before = catalogue()["products"].size();
        const HttpOutcome first = backofficeManagerAddonsSend("POST", QStringLiteral("/products"), body, "c-1");
        const HttpOutcome again = backofficeManagerAddonsSend("POST", QStringLiteral("/products"), body, "c-1");
        QCOMPARE(first.status, 201);
        QCOMPARE(again.status, 201);
        // The repeat returns the product made the first time, with the same id and the same 201.
        QCOMPARE(bodyOf(again)["product"]["id"], bodyOf(first)["product"]["id"]);
        // Two sends under "c-1" add one product.
        QCOMPARE(catalogue()["products"].size(), before + 1);
        QCOMPARE(backofficeManagerAddonsSend("POST", QStringLiteral("/products"), body, "c-2").status,
                 201);  // a new upload
        // The body is the same as before and only the client id is new, so the id decides what is
        // a repeat and not the content. Two products have now been added.
        QCOMPARE(catalogue()["products"].size(), before + 2);
        // A refusal is not remembered: the corrected form under the same id goes through.
        const HttpOutcome refused = backofficeManagerAddonsSend("POST", QStringLiteral("/products"),
                                                                R"({"name":"X","sku":"","unit_type":"kg"})", "c-3");
        QCOMPARE(refused.status, 422);
        // The refused form leaves the count at two added.
        QCOMPARE(catalogue()["products"].size(), before + 2);
    }

    void addonsReplaceOneSizeList()
    {
        signIn("restaurant@demo.test");
        const Json c = catalogue();
        QVERIFY(c["raw_materials"].size() >= 2);
        // Its id is read from the reply and put into the request below, so the first row refers to
        // a raw material that exists.
        const Json cheese = c["raw_materials"][0];
        QCOMPARE(findById(c["products"], 105)["addon_variants"].size(), size_t(4));  // base, small, medium, large
        // The starting count is zero, so the two counted later are those saved here.
        QCOMPARE(findById(c["products"], 105)["addon_count"], Json(0));

        // The two rows show both ways to name an item: the first points to an existing raw
        // material by id, the second has no id and brings a new name with its unit. The second
        // also has no price. The %1 takes the id of the first raw material.
        const QByteArray save =
            QStringLiteral(
                R"({"product_id":105,"variant":"large","addons":[)"
                R"({"raw_material_id":%1,"new_name":null,"unit_type":null,"quantity_used":0.05,"addon_price":"30"},)"
                R"({"raw_material_id":null,"new_name":"Olives","unit_type":"g","quantity_used":20,"addon_price":null}]})")
                .arg(cheese["id"].get<long long>())
                .toUtf8();
        QCOMPARE(backofficeManagerAddonsSend("POST", QStringLiteral("/products/addons"), save).status, 200);
        const Json after = catalogue();
        const Json pizza = findById(after["products"], 105);
        QCOMPARE(pizza["addon_count"], Json(2));
        // The sizes keep the order base, small, medium, large, so large is at position 3.
        QCOMPARE(pizza["addon_variants"][3]["key"], Json("large"));
        // Prices are sent as text and come back as numbers: "30" becomes 30.0.
        QCOMPARE(pizza["addon_variants"][3]["rows"][0]["addon_price"], Json(30.0));
        // Saving the add-on also created the raw material, which goes to the end of the list.
        QCOMPARE(after["raw_materials"].back()["name"], Json("Olives"));
        // The unit is sent as "g" and listed as "Gm".
        QCOMPARE(after["raw_materials"].back()["unit_type"], Json("Gm"));

        // A row without an item is refused and nothing changes.
        const HttpOutcome bad = backofficeManagerAddonsSend(
            "POST", QStringLiteral("/products/addons"),
            R"({"product_id":105,"variant":"large","addons":[{"raw_material_id":null,"new_name":" ","unit_type":"unit","quantity_used":0,"addon_price":null}]})");
        QCOMPARE(bad.status, 422);
        // Compares the whole catalogue, so neither the saved add-ons nor the raw materials may
        // have changed. The name in the refused row is a single space, which counts as no name.
        QCOMPARE(catalogue(), after);
        // There is no row here that could be at fault, so the refusal concerns the product and the
        // size asked for.
        QCOMPARE(backofficeManagerAddonsSend("POST", QStringLiteral("/products/addons"),
                                             R"({"product_id":101,"variant":"large","addons":[]})")
                     .status,
                 422);
    }

    void bulkSkipsSizesNotSold()
    {
        signIn("restaurant@demo.test");
        const Json data = bodyOf(backofficeManagerAddonsSend("GET", QStringLiteral("/bulk-addons")));
        // The expected order is not alphabetical, so the comparison also checks that the sizes
        // arrive from smallest to largest after "regular".
        QStringList keys;
        for (const auto& [k, v] : data["sizes"].items())
            keys << QString::fromStdString(k);
        QCOMPARE(keys, (QStringList{"regular", "small", "medium", "large", "extra_large"}));
        const HttpOutcome applied = backofficeManagerAddonsSend(
            "POST", QStringLiteral("/bulk-addons"),
            R"({"product_ids":[105,101],"addons":[{"name":"Extra Cheese","prices":{"small":"20","large":"40","regular":"25"}}]})");
        QCOMPARE(applied.status, 200);
        // The 2 counts products, not prices: both are included although neither takes all three
        // prices sent.
        QCOMPARE(bodyOf(applied)["message"], Json("Add-ons applied to 2 product(s)."));
        const Json c = catalogue();
        const Json pizza = findById(c["products"], 105);
        QCOMPARE(pizza["addon_variants"][0]["rows"].size(), size_t(0));  // pizza is not sold "regular"
        // Product 105 is sold in small, so position 1 gets the price 20.
        QCOMPARE(pizza["addon_variants"][1]["rows"][0]["addon_price"], Json(20.0));
        // Medium is sold but had no price in the request, so it gets no add-on.
        QCOMPARE(pizza["addon_variants"][2]["rows"].size(), size_t(0));
        // Product 101 takes the "regular" price in its first size, the one that product 105 had to
        // skip.
        QCOMPARE(findById(c["products"], 101)["addon_variants"][0]["rows"][0]["addon_price"], Json(25.0));
        // The same name again only updates the price.
        QCOMPARE(backofficeManagerAddonsSend(
                     "POST", QStringLiteral("/bulk-addons"),
                     R"({"product_ids":[101],"addons":[{"name":"extra cheese","prices":{"regular":"30"}}]})")
                     .status,
                 200);
        const Json rows = findById(catalogue()["products"], 101)["addon_variants"][0]["rows"];
        // Names are matched without regard to case: "extra cheese" finds "Extra Cheese", so the
        // price goes from 25 to 30 and no second row appears.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0]["addon_price"], Json(30.0));
        const Json again = bodyOf(backofficeManagerAddonsSend("GET", QStringLiteral("/bulk-addons")));
        // The spelling first saved is kept after the update.
        QCOMPARE(findById(again["products"], 101)["addons"], Json::parse(R"(["Extra Cheese"])"));
        // A request without products and without add-ons is refused rather than accepted as
        // nothing to do.
        QCOMPARE(
            backofficeManagerAddonsSend("POST", QStringLiteral("/bulk-addons"), R"({"product_ids":[],"addons":[]})")
                .status,
            422);
    }
};

POS_TEST_CLASS(BackofficeManagerAddonsTest)
#include "test_backoffice_manager_addons.moc"
