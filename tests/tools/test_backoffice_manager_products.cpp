/*
 * Changes products and combos through the manager routes and checks the effect in two views of the
 * same data: the manager's product list and the list the sale screen loads. Tests sign in and
 * unlock first, make a write, then fetch one or both lists again, since nothing is kept between
 * calls. Refused writes are checked by comparing the list before and after, and repeated writes by
 * sending the same client id twice. Each test has its own process, so edits to the sample products
 * do not carry over.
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

// Most calls go to the manager routes. Passing false for manager sends the path as one outside
// them, which pos needs for its catalogue.
HttpOutcome backofficeManagerProductsSend(const QByteArray& verb, const QString& path, const QByteArray& body = {},
                                          bool manager = true)
{
    return managerSend(verb, path, body, {.underManager = manager});
}

}  // namespace

// The stand-in's manager product routes change the one list the sale screen's
// catalogue serves: a price edited in the console is the POS's price at its
// next load, a hidden product leaves it, and bad fields are refused per field.
class BackofficeManagerProductsTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    // Made anew for each test and released after the process has stopped.
    std::unique_ptr<TempAppDir> _dir;

    // Logs in and then unlocks, in that order, because the unlock needs a session. Call it once at
    // the start of a test, before pos or manager.
    void signIn(const char* email)
    {
        QVERIFY((QCoro::waitFor(ApiService().login(email, "demo1234"))["success"]) == Json(true));
        QCOMPARE(backofficeManagerProductsSend("POST", QStringLiteral("/unlock"), R"({"passcode":"2468"})").status,
                 200);
    }
    // The products as the sale screen gets them. Hidden products are not in this list.
    Json pos()
    {
        return bodyOf(backofficeManagerProductsSend("GET", QStringLiteral("/pos/data"), {}, false))["products"];
    }
    // The products as the manager sees them. Hidden ones stay in it with is_active false, so a
    // product missing from pos can still be found here.
    Json manager() { return bodyOf(backofficeManagerProductsSend("GET", QStringLiteral("/products")))["products"]; }

private Q_SLOTS:
    // Signing in is left to the tests, because some use the retail account and others the
    // restaurant one.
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

    // Follows product 202 through an edit, a stock top-up, hiding and showing. The steps build on
    // each other: the top-up starts from the stock that the edit has set.
    void editShowsOnThePos()
    {
        signIn("retail@demo.test");
        const Json catalogue = bodyOf(backofficeManagerProductsSend("GET", QStringLiteral("/products")));
        QVERIFY(!catalogue["sku_codes"].empty());
        QCOMPARE(catalogue["barcode_supported"], Json(true));
        // The suggested barcode is text of 13 characters, not a number.
        QCOMPARE(catalogue["barcode_next"].get<std::string>().size(), size_t(13));

        // The form fields are sent as text and stored as numbers: "170" is read back as 170.0 in
        // the reply and on the sale screen.
        const HttpOutcome patched = backofficeManagerProductsSend(
            "PATCH", QStringLiteral("/products/202"),
            R"({"name":"Toor Dal 1 kg","sku":"PULSES","barcode":"8901234500028","selling_price":"170","price_per_unit":"140","stock_quantity":"58","allow_loose_sale":false,"price_per_sub_unit":"0","has_sizes":false})");
        QCOMPARE(patched.status, 200);
        QCOMPARE(bodyOf(patched)["product"]["selling_price"], Json(170.0));
        QCOMPARE(findById(pos(), 202)["selling_price"], Json(170.0));
        QCOMPARE(findById(pos(), 202)["stock_quantity"], Json(58.0));

        const HttpOutcome topUp = backofficeManagerProductsSend(
            "POST", QStringLiteral("/products/202/stock"), R"({"added_quantity":"2.5","new_selling_price":"175"})");
        QCOMPARE(topUp.status, 200);
        // The quantity is added to the stock and does not replace it: 58 + 2.5 = 60.5.
        QCOMPARE(findById(pos(), 202)["stock_quantity"], Json(60.5));
        // The price, unlike the quantity, is replaced: 170 becomes 175.
        QCOMPARE(findById(pos(), 202)["selling_price"], Json(175.0));

        // The request has no body. It flips the current state, so the same call hides the product
        // now and shows it again below.
        const HttpOutcome hidden = backofficeManagerProductsSend("POST", QStringLiteral("/products/202/toggle-pos"));
        QCOMPARE(bodyOf(hidden)["is_active"], Json(false));
        // findById gives null for an id that is not in the list, which is how absence is tested
        // here.
        QVERIFY(findById(pos(), 202).is_null());
        QCOMPARE(findById(manager(), 202)["is_active"], Json(false));
        QCOMPARE(bodyOf(backofficeManagerProductsSend("POST", QStringLiteral("/products/202/toggle-pos")))["is_active"],
                 Json(true));
        QVERIFY(!findById(pos(), 202).is_null());
    }

    // The field column holds the key that must appear under errors in the reply, so a row passes
    // only if the right field is blamed.
    void badFieldsAreRefusedAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        // Empty text does not count as zero stock. The rest of the form is filled in, which leaves
        // the stock as the field to refuse.
        QTest::newRow("empty stock")
            << QByteArray("PATCH") << "/products/201"
            << QByteArray(
                   R"({"name":"Rice","sku":"GRAIN","selling_price":"1","price_per_unit":"0","stock_quantity":"","allow_loose_sale":true,"price_per_sub_unit":"0","has_sizes":false})")
            << "stock_quantity";
        // The name is one space, so text made of blanks counts as missing.
        QTest::newRow("no name")
            << QByteArray("PATCH") << "/products/201"
            << QByteArray(
                   R"({"name":" ","sku":"GRAIN","selling_price":"1","price_per_unit":"0","stock_quantity":"3","allow_loose_sale":true,"price_per_sub_unit":"0","has_sizes":false})")
            << "name";
        // Text such as "1.2.3" must be refused as a whole rather than read as 1.2.
        QTest::newRow("two points") << QByteArray("POST") << "/products/201/stock"
                                    << QByteArray(R"({"added_quantity":"1.2.3"})") << "added_quantity";
        // A name and a price are given, so the empty item list is what gets refused.
        QTest::newRow("combo without items")
            << QByteArray("POST") << "/combos"
            << QByteArray(
                   R"({"combo_product_id":null,"combo_name":"Deal","combo_sku":"","combo_price":"99","combo_cost":null,"combo_items":[]})")
            << "combo_items";
    }
    void badFieldsAreRefusedAndChangeNothing()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        signIn("retail@demo.test");
        // A copy of the whole list. Comparing it afterwards also catches a change to a product
        // other than the one addressed.
        const Json before = manager();
        const HttpOutcome o = backofficeManagerProductsSend(verb, path, body);
        QCOMPARE(o.status, 422);
        QVERIFY(bodyOf(o)["errors"].contains(field.toStdString()));
        QCOMPARE(manager(), before);
    }

    void combosSaveEditAndRemove()
    {
        signIn("restaurant@demo.test");
        const Json catalogue = bodyOf(backofficeManagerProductsSend("GET", QStringLiteral("/products")));
        QCOMPARE(catalogue["restaurant_mode"], Json(true));
        // A null combo_product_id asks for a new combo; the edit further down sends the id
        // instead.
        const HttpOutcome saved = backofficeManagerProductsSend(
            "POST", QStringLiteral("/combos"),
            R"({"combo_product_id":null,"combo_name":"Starter Meal","combo_sku":"","combo_price":"499","combo_cost":null,"combo_items":[{"product_id":101,"variant":"base","qty":1},{"product_id":102,"variant":"base","qty":2}]})");
        QCOMPARE(saved.status, 200);
        const Json combo = bodyOf(saved)["product"];
        // Combos are listed as products, so this id finds the combo in both lists and also serves
        // in the path that removes it.
        const int id = combo["id"].get<int>();
        const Json listed = findById(manager(), id);
        QCOMPARE(listed["is_combo"], Json(true));
        // The request gave only the product id 102. The name is filled in from that product by the
        // server.
        QCOMPARE(listed["combo_items"][1]["name"], Json("Chicken 65"));
        QVERIFY(!findById(pos(), id).is_null());

        const QByteArray edit =
            QStringLiteral(
                R"({"combo_product_id":%1,"combo_name":"Starter Meal","combo_sku":"","combo_price":"449","combo_cost":"300","combo_items":[{"product_id":101,"variant":"base","qty":1}]})")
                .arg(id)
                .toUtf8();
        // The message tells an update from a new combo, although both go to the same path.
        QCOMPARE(bodyOf(backofficeManagerProductsSend("POST", QStringLiteral("/combos"), edit))["message"],
                 Json("Combo updated."));
        QCOMPARE(findById(pos(), id)["selling_price"], Json(449.0));

        const HttpOutcome removed = backofficeManagerProductsSend("DELETE", QStringLiteral("/combos/%1").arg(id));
        QCOMPARE(removed.status, 200);
        // A removed combo is gone from the manager list as well, unlike a hidden product.
        QVERIFY(findById(manager(), id).is_null());
        // No client id is given, so this is a new request, and it finds nothing to remove.
        QCOMPARE(backofficeManagerProductsSend("DELETE", QStringLiteral("/combos/%1").arg(id)).status, 404);
    }

    // A write sent again with the same client id (a reply lost on the way)
    // gets the first answer and changes nothing more; a new id is a new write.
    void aRetriedWriteIsBookedOnce_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("what");  // what the write changes, as the manager list shows it
        // A second booking would show as another 2.5 in stock.
        QTest::newRow("add stock") << "retail@demo.test"
                                   << "/products/202/stock" << QByteArray(R"({"added_quantity":"2.5"})") << "stock";
        // The clearest case for a retry: a second flip would bring the product back to where it
        // started.
        QTest::newRow("show or hide") << "retail@demo.test"
                                      << "/products/202/toggle-pos" << QByteArray() << "active";
        // A second booking would show as one more product in the list.
        QTest::newRow("new combo")
            << "restaurant@demo.test"
            << "/combos"
            << QByteArray(
                   R"({"combo_product_id":null,"combo_name":"Thali","combo_sku":"","combo_price":"199","combo_cost":null,"combo_items":[{"product_id":101,"variant":"base","qty":1}]})")
            << "count";
    }
    // Sends one write twice under "write-1" and once under "write-2". The figure must move at the
    // first and third send and stand still at the second.
    void aRetriedWriteIsBookedOnce()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, what);
        signIn(account.toUtf8().constData());
        // Reduces the three kinds of change to one number, so the same comparisons serve all rows.
        // The branches must all return double, because a lambda without a stated return type
        // allows only one. A product without is_active counts as active.
        const auto figure = [&] {
            const Json list = manager();
            if (what == QLatin1String("stock"))
                return findById(list, 202)["stock_quantity"].get<double>();
            if (what == QLatin1String("active"))
                return findById(list, 202).value("is_active", true) ? 1.0 : 0.0;
            return double(list.size());
        };
        const double before = figure();
        const HttpOutcome first = managerSend("POST", path, body, {.clientId = "write-1"});
        QCOMPARE(first.status, 200);
        const double once = figure();
        // If the first write changed nothing, the check that the retry changes nothing would prove
        // nothing.
        QVERIFY(once != before);
        const HttpOutcome again = managerSend("POST", path, body, {.clientId = "write-1"});
        QCOMPARE(again.status, 200);
        // The whole body must match, so for a new combo the retry also returns the id given the
        // first time.
        QCOMPARE(again.body, first.body);
        QCOMPARE(figure(), once);
        QCOMPARE(managerSend("POST", path, body, {.clientId = "write-2"}).status, 200);
        // Compared with the figure after the first write, not with the starting one: a second flip
        // of the product returns to the start, which still differs from once.
        QVERIFY(figure() != once);
    }

    // A removal tried again after a lost reply gets the first answer, not "Combo not found."
    void aRetriedRemovalAnswersAsTheFirst()
    {
        // Combos are made and removed under the restaurant account, as in the combo test.
        signIn("restaurant@demo.test");
        const HttpOutcome saved = managerSend(
            "POST", QStringLiteral("/combos"),
            R"({"combo_product_id":null,"combo_name":"Thali","combo_sku":"","combo_price":"199","combo_cost":null,"combo_items":[{"product_id":101,"variant":"base","qty":1}]})");
        // The path is used for all three removals, so they differ only in their client id.
        const QString path = QStringLiteral("/combos/%1").arg(bodyOf(saved)["product"]["id"].get<int>());
        const HttpOutcome first = managerSend("DELETE", path, {}, {.clientId = "removal-1"});
        QCOMPARE(first.status, 200);
        // The combo no longer exists at this point, so a 200 can only be the remembered answer to
        // the first request.
        const HttpOutcome again = managerSend("DELETE", path, {}, {.clientId = "removal-1"});
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, first.body);
        // A new id is judged by the present state, where the combo is gone.
        QCOMPARE(managerSend("DELETE", path, {}, {.clientId = "removal-2"}).status, 404);
    }

    // Creates a product with the optional fields left empty and checks that the sale screen lists
    // it at its price straight away.
    void createsAProduct()
    {
        signIn("retail@demo.test");
        const HttpOutcome made = backofficeManagerProductsSend(
            "POST", QStringLiteral("/products"),
            R"({"name":"Jaggery","sku":"SWEET","barcode":"","unit_type":"kg","unit_value":null,"stock_quantity":"12","price_per_unit":null,"selling_price":"60","allow_loose_sale":false})");
        QCOMPARE(made.status, 201);
        const Json p = bodyOf(made)["product"];
        // The request sent an empty barcode, so this one, 13 characters long, was assigned by the
        // server.
        QCOMPARE(p["barcode"].get<std::string>().size(), size_t(13));
        QCOMPARE(findById(pos(), p["id"].get<int>())["selling_price"], Json(60.0));
    }
};

POS_TEST_CLASS(BackofficeManagerProductsTest)
#include "test_backoffice_manager_products.moc"
