/*
 * Checks the stock tab's rules from the reading of the catalogue to the bodies it sends: quantity
 * wording, filters and search, product edits, top-ups, SKU codes and combos. Products are small
 * JSON fixtures, often with numbers given as text or with keys missing, to pin down how such
 * values are read. StockList returns positions in its product list, not ids. ProductEdit and
 * ComboBuilder hold form state, so tests using them load or pick first, then change fields, and
 * then read the totals or the body.
 */
#include "manager/model/combo_builder.h"
#include "manager/model/manager_catalog.h"
#include "manager/model/mgr_format.h"
#include "manager/model/product_patch.h"
#include "manager/model/stock_forms.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
// Expects valid JSON, as the result is unwrapped without a check.
Json stockModelParse(const char* text) { return json::parse(std::string_view(text)).value(); }
// Turns a JSON array into the product vector that StockList and the combo functions take. The
// parsed temporary is kept alive by the range-for until the loop ends.
std::vector<ManagerProduct> list(const char* text)
{
    std::vector<ManagerProduct> out;
    for (const Json& p : stockModelParse(text))
        out.push_back(p);
    return out;
}
// Gives the compact text of a value, so comparisons with it also fix the order of the keys.
QString stockModelS(const Json& v) { return QString::fromStdString(json::dump(v)); }
}  // namespace

// The stock tab's rules without a window: status and stock wording, combo
// worth, the search, the request bodies and the combo builder.
class StockModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A product is low below 5, unless it is a combo. The wording splits a fractional count of
    // packs into whole packs and a loose rest, but just when a pack weight allows it.
    void stockWording_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");  // low / ok / combo
        QTest::newRow("4.99 is low") << R"({"stock_quantity":4.99,"unit_type":"piece"})"
                                     << "4.99 pieces"
                                     << "low";
        QTest::newRow("5 is in stock") << R"({"stock_quantity":5,"unit_type":"piece"})"
                                       << "5 pieces"
                                       << "ok";
        // Two whole bags, and half of a 50 Kg bag is 25 Kg. The status uses the raw 2.5, not the
        // split figures.
        QTest::newRow("bag with weight") << R"({"stock_quantity":2.5,"unit_type":"bag","unit_weight":50})"
                                         << "2 bags, 25 Kg"
                                         << "low";
        // The quantity arrives as text and is read as a number. Exactly one takes the singular.
        QTest::newRow("one piece") << R"({"stock_quantity":"1","unit_type":"piece"})"
                                   << "1 piece"
                                   << "low";
        // A quantity below one still takes the plural.
        QTest::newRow("under one") << R"({"stock_quantity":0.4,"unit_type":"kg"})"
                                   << "0.4 kgs"
                                   << "low";
        QTest::newRow("half a piece") << R"({"stock_quantity":2.5,"unit_type":"piece"})"
                                      << "2.5 pieces"
                                      << "low";
        // Stock held by the Kg is not split, or this would read as 25 kgs and a rest of 0.5 Kg.
        QTest::newRow("kg by the kg") << R"({"stock_quantity":25.5,"unit_type":"kg","unit_weight":1})"
                                      << "25.5 kgs"
                                      << "ok";
        QTest::newRow("loose rest as held") << R"({"stock_quantity":12.5,"unit_type":"bag","unit_weight":25})"
                                            << "12 bags, 12.5 Kg"
                                            << "ok";
        // In binary, 3.4 - 3 is slightly under 0.4, so the rest comes out just below 20 and has to
        // be rounded before it is shown.
        QTest::newRow("loose rest without noise") << R"({"stock_quantity":3.4,"unit_type":"bag","unit_weight":50})"
                                                  << "3 bags, 20 Kg"
                                                  << "low";
        // The rest of 0.999999 * 25 rounds to a full 25 Kg, so it is carried into the count;
        // otherwise the text would read 2 bags, 25 Kg.
        QTest::newRow("rest of a whole pack") << R"({"stock_quantity":2.999999,"unit_type":"bag","unit_weight":25})"
                                              << "3 bags"
                                              << "low";
        QTest::newRow("bag without a weight") << R"({"stock_quantity":2.5,"unit_type":"bag"})"
                                              << "2.5 bags"
                                              << "low";
        // The unit already ends in s, so no second one is added.
        QTest::newRow("plural not doubled") << R"({"stock_quantity":12,"unit_type":"bottles"})"
                                            << "12 bottles"
                                            << "ok";
        // Negative stock is not split, because whole bags and a loose rest with mixed signs would
        // be hard to read.
        QTest::newRow("negative in its unit") << R"({"stock_quantity":-2.5,"unit_type":"bag","unit_weight":50})"
                                              << "-2.5 bags"
                                              << "low";
        QTest::newRow("negative one") << R"({"stock_quantity":-1,"unit_type":"piece"})"
                                      << "-1 piece"
                                      << "low";
        // Zero stock would be low for an ordinary product. The trailing space remains because the
        // product has no unit.
        QTest::newRow("combo never low") << R"({"stock_quantity":0,"is_combo":true})"
                                         << "0 "
                                         << "combo";
    }
    void stockWording()
    {
        QFETCH(QString, product);
        QFETCH(QString, text);
        QFETCH(QString, status);
        const Json p = json::parse(product).value();
        QCOMPARE(stock::stockText(p), text);
        // Low and combo are both derived from the one status column, so each row also checks that
        // the other flag is off.
        QCOMPARE(stock::isLow(p), status == QLatin1String("low"));
        QCOMPARE(stock::isCombo(p), status == QLatin1String("combo"));
    }

    // The loose rest of a roll is given in metres: 0.5 * 90 = 45. Unlike the fraction 0.4 in the
    // table above, zero takes the singular.
    void rollsReadInMetres()
    {
        QCOMPARE(stock::qtyText(stockModelParse(R"({"stock_quantity":2.5,"unit_type":"roll","unit_weight":90})")),
                 QStringLiteral("2 rolls, 45 Mtr"));
        QCOMPARE(stock::qtyText(stockModelParse(R"({"stock_quantity":1,"unit_type":"roll"})")),
                 QStringLiteral("1 roll"));
        QCOMPARE(stock::qtyText(stockModelParse(R"({"stock_quantity":0,"unit_type":"roll"})")),
                 QStringLiteral("0 roll"));
    }

    void predicatesAndCounts()
    {
        stock::StockList l;
        // One product for each case: low stock, hidden, a combo without a stock figure, and one
        // priced in extra large alone. Products 1 and 4 have no is_active key and must count as
        // active.
        l.set(list(R"([{"id":1,"name":"Rice","sku":"10KG","stock_quantity":3},
                        {"id":2,"name":"Oil","sku":"OIL","stock_quantity":50,"is_active":false},
                        {"id":3,"name":"Meal","sku":"C1","is_combo":true,"is_active":true},
                        {"id":4,"name":"Soap","sku":"S","stock_quantity":7,"price_extra_large":40}])"));
        const auto c = l.counts();
        // Hidden products are included in the total. The combo is left out of the low count
        // although it has no stock.
        QCOMPARE(c.all, 4);
        QCOMPARE(c.low, 1);
        QCOMPARE(c.combos, 1);
        QCOMPARE(c.hidden, 1);
        // The extra large price is still listed by sizePrices(), but it does not make the product
        // one with sizes.
        QVERIFY(!stock::hasSizes(l.products()[3]));  // extra large alone
        QCOMPARE(stock::sizePrices(l.products()[3]).size(), size_t(1));
        // The words are matched separately and may hit different fields: "rice" is in the name and
        // "10" in the SKU 10KG. The 0 is the position of the product with id 1.
        QCOMPARE(l.visible(QStringLiteral("rice 10"), QStringLiteral("all")), std::vector<int>{0});
        QCOMPARE(l.visible(QStringLiteral("   "), QStringLiteral("all")).size(), size_t(4));
        QCOMPARE(l.visible(QString(), QStringLiteral("hidden")), std::vector<int>{1});
        QCOMPARE(l.visible(QString(), QStringLiteral("combo")), std::vector<int>{2});
        // Search and filter must both hold: "o" finds Oil and Soap, but the one low product is
        // Rice.
        QCOMPARE(l.visible(QStringLiteral("o"), QStringLiteral("low")), std::vector<int>{});
    }

    void comboWorth_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<double>("worth");
        // 2 * 75 + 1 * 150 = 300. The product id and the large price are given as text here and
        // must still be matched and added.
        QTest::newRow("saves 50")
            << R"([{"product_id":1,"variant":"base","qty":2},{"product_id":"2","variant":"large","qty":1}])" << 300.0;
        // Product 9 is not in the list, so its five pieces add nothing and just the 75 remains.
        QTest::newRow("gone product adds nothing")
            << R"([{"product_id":1,"variant":"base","qty":1},{"product_id":9,"variant":"base","qty":5}])" << 75.0;
        // A quantity that is not a number makes the line worth 0, not one piece.
        QTest::newRow("unreadable qty") << R"([{"product_id":1,"variant":"base","qty":"x"}])" << 0.0;
    }
    void comboWorth()
    {
        QFETCH(QString, items);
        QFETCH(double, worth);
        const auto products = list(R"([{"id":1,"selling_price":75},{"id":2,"selling_price":0,"price_large":"150"}])");
        Json combo = {{"is_combo", true}, {"selling_price", 250}};
        combo["combo_items"] = json::parse(items).value();
        QCOMPARE(stock::comboWorth(combo, products), worth);
        // In the first row the saving is 300 - 250, shown as ₹50.
        QCOMPARE(inr0(stock::comboWorth(combo, products) - 250),
                 worth == 300 ? QStringLiteral("\u20B950") : inr0(worth - 250));
    }

    void catalogueReading()
    {
        QString error;
        // A reply without a products list is refused as a whole, and the reason is put in the
        // error text.
        QVERIFY(!ManagerCatalog::fromJson(stockModelParse(R"({"items":[]})"), &error));
        QVERIFY(!error.isEmpty());
        // Single bad values do not spoil the catalogue: the entry 7 is not an object and is
        // skipped, the text "12.5" becomes a number and the price "x" becomes null.
        const auto c = ManagerCatalog::fromJson(
            stockModelParse(R"({"products":[{"id":1,"selling_price":"12.5","price_per_unit":"x"},7],
            "restaurant_mode":1,"barcode_next":"  890 ","barcode_last":" "})"));
        QVERIFY(c);
        QCOMPARE(c->products.size(), size_t(1));
        QCOMPARE(c->products[0]["selling_price"], Json(12.5));
        QVERIFY(c->products[0]["price_per_unit"].is_null());
        QVERIFY(!c->restaurantMode);  // only the JSON value true
        // The reply names no owner and no SKU or raw material lists, so these fall back to 0 and
        // to empty lists.
        QCOMPARE(c->ownerId, qint64(0));
        QVERIFY(c->skuCodes.empty() && c->rawMaterials.empty());
        // Barcodes are trimmed, and one made of spaces counts as absent.
        QCOMPARE(*c->barcodeNext, QStringLiteral("890"));
        QVERIFY(!c->barcodeLast);
    }

    // Three decimals survive in 0.125, while the tiny rest in 2.00004 is dropped. Zero gives an
    // empty text unless keepZero is set, so an unset price shows as a blank input.
    void inputNumbers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("keepZero");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << false << "12.5";
        QTest::newRow("3") << 3.0 << false << "3";
        QTest::newRow("0.125") << 0.125 << false << "0.125";
        QTest::newRow("2.00004") << 2.00004 << false << "2";
        QTest::newRow("0") << 0.0 << false << "";
        QTest::newRow("0 kept") << 0.0 << true << "0";
        QTest::newRow("-2.5") << -2.5 << false << "-2.5";
    }
    void inputNumbers()
    {
        QFETCH(double, x);
        QFETCH(bool, keepZero);
        QFETCH(QString, text);
        QCOMPARE(stock::f(x, keepZero), text);
    }

    // The PATCH body: which keys go and how blanks are sent.
    void productPatch_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<QString>("edits");  // field=value;…
        QTest::addColumn<QString>("body");
        // The product came without a barcode key, so none is sent back. Prices and stock go as
        // text, and the name is trimmed.
        QTest::newRow("no barcode key")
            << R"({"id":1,"name":" Rice ","sku":"R","stock_quantity":10,"selling_price":100,"price_per_unit":80})"
            << false << ""
            << R"({"name":"Rice","sku":"R","selling_price":"100","price_per_unit":"80","stock_quantity":"10","allow_loose_sale":false,"price_per_sub_unit":"0","has_sizes":false})";
        // Here the barcode key exists with null, so it is sent as an empty text. Clearing the
        // selling price sends "0" because the product has no sizes.
        QTest::newRow("null barcode sends empty")
            << R"({"id":1,"name":"A","sku":"B","barcode":null,"allow_loose_sale":1})" << false << "sell="
            << R"({"name":"A","sku":"B","barcode":"","selling_price":"0","price_per_unit":"0","stock_quantity":"0","allow_loose_sale":true,"price_per_sub_unit":"0","has_sizes":false})";
        // With sizes on, a cleared selling price goes as null, not "0". Small was cleared and
        // large was never set, and both go as "", while a missing extra large goes as "0".
        QTest::newRow("sizes on")
            << R"({"id":2,"name":"Pizza","sku":"P","price_small":80,"price_medium":120,"allow_loose_sale":true})"
            << true << "sell=;s=;stock="
            << R"({"name":"Pizza","sku":"P","selling_price":null,"price_per_unit":"0","stock_quantity":"","allow_loose_sale":true,"price_per_sub_unit":"0","has_sizes":true,"price_small":"","price_medium":"120","price_large":"","price_extra_large":"0"})";
        // The small price is ignored because the shop is not a restaurant: has_sizes is false and
        // no size keys are sent.
        QTest::newRow("sizes ignored for a retail shop")
            << R"({"id":2,"name":"P","sku":"P","price_small":80})" << false << ""
            << R"({"name":"P","sku":"P","selling_price":"0","price_per_unit":"0","stock_quantity":"0","allow_loose_sale":false,"price_per_sub_unit":"0","has_sizes":false})";
        // Agrees with hasSizes(): an extra large price by itself does not switch sizes on, so that
        // price is not part of the body.
        QTest::newRow("extra large alone leaves sizes off")
            << R"({"id":3,"name":"X","sku":"X","price_extra_large":200})" << true << ""
            << R"({"name":"X","sku":"X","selling_price":"0","price_per_unit":"0","stock_quantity":"0","allow_loose_sale":false,"price_per_sub_unit":"0","has_sizes":false})";
    }
    void productPatch()
    {
        QFETCH(QString, product);
        QFETCH(bool, restaurant);
        QFETCH(QString, edits);
        QFETCH(QString, body);
        ProductEdit e = ProductEdit::from(json::parse(product).value(), restaurant);
        // Skipping empty parts makes an empty edits column mean no edits, whereas "sell=" is an
        // edit that sets the field to an empty text.
        for (const QString& kv : edits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString k = kv.section(QLatin1Char('='), 0, 0), v = kv.section(QLatin1Char('='), 1);
            // A key other than sell or s ends up in the stock field, so a misspelt key in a row
            // would change the stock unnoticed.
            QString* field = k == QLatin1String("sell") ? &e.sell : k == QLatin1String("s") ? &e.s : &e.stock;
            *field = v;
        }
        QCOMPARE(stockModelS(e.patch()), body);
    }

    // Loose sale as the sample data and other back offices send it: an
    // untouched box saves what the product had.
    void looseFlagKeptUntouched_data()
    {
        QTest::addColumn<QString>("value");  // JSON text; "" = no key
        QTest::addColumn<bool>("ticked");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        // Text is trimmed and compared without regard to case.
        QTest::newRow("text True") << R"(" True ")" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("text 0") << R"("0")" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("absent") << "" << false;
    }
    void looseFlagKeptUntouched()
    {
        QFETCH(QString, value);
        QFETCH(bool, ticked);
        // The value is pasted in as raw JSON, which lets one column cover booleans, numbers,
        // quoted text and null. An empty column leaves the key out.
        const QString row = value.isEmpty()
            ? QStringLiteral(R"({"id":1,"name":"Dal","sku":"D"})")
            : QStringLiteral(R"({"id":1,"name":"Dal","sku":"D","allow_loose_sale":%1})").arg(value);
        const ProductEdit e = ProductEdit::from(json::parse(row).value(), false);
        // Checks the state after loading and then the saved body, which must hold a real boolean
        // whatever form the product used.
        QCOMPARE(e.loose, ticked);
        QCOMPARE(e.patch()["allow_loose_sale"], Json(ticked));
    }

    void editFigures_data()
    {
        QTest::addColumn<QString>("stockInput");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("margin");  // "" = none
        // The product holds 10, so typing 12.5 is a change of +2.5.
        QTest::newRow("rise") << "12.5"
                              << "100"
                              << "80"
                              << "+2.5"
                              << "12.5 bottles"
                              << "20";
        QTest::newRow("fall") << "7"
                              << "100"
                              << "120"
                              << "-3"
                              << "7 bottles"
                              << "-20";
        // An empty stock input keeps the 10 in hand and shows no change. An empty cost gives no
        // margin, while the cost of "0" in the last row does.
        QTest::newRow("empty stock keeps") << ""
                                           << "100"
                                           << ""
                                           << ""
                                           << "10 bottles"
                                           << "";
        // Text that is not a number is treated like an empty input, and a selling price of 0
        // leaves no margin to show.
        QTest::newRow("letters keep") << "abc"
                                      << "0"
                                      << "5"
                                      << ""
                                      << "10 bottles"
                                      << "";
        // Negative stock is accepted: -2.5 - 10 = -12.5. The price "1e2" is read as 100.
        QTest::newRow("below zero") << "-2.5"
                                    << "1e2"
                                    << "0"
                                    << "-12.5"
                                    << "-2.5 bottles"
                                    << "100";
    }
    void editFigures()
    {
        QFETCH(QString, stockInput);
        QFETCH(QString, sell);
        QFETCH(QString, cost);
        QFETCH(QString, tag);
        QFETCH(QString, after);
        QFETCH(QString, margin);
        ProductEdit e = ProductEdit::from(stockModelParse(R"({"stock_quantity":10,"unit_type":"bottles"})"), false);
        e.stock = stockInput;
        e.sell = sell;
        e.cost = cost;
        QCOMPARE(e.diffTag(), tag);
        QCOMPARE(e.fmtQty(e.newStock()), after);
        // Passing true keeps a margin of zero as "0", so it cannot be mistaken for the empty text
        // that stands for no margin.
        QCOMPARE(e.margin() ? stock::f(*e.margin(), true) : QString(), margin);
        QCOMPARE(e.fmtQty(2), QStringLiteral("2 bottles"));
    }

    void stepperStartsFromCurrentStock()
    {
        ProductEdit e = ProductEdit::from(stockModelParse(R"({"stock_quantity":0})"), false);
        // A known stock of zero is shown as "0", but a missing selling price leaves its field
        // empty.
        QCOMPARE(e.stock, QStringLiteral("0"));
        QCOMPARE(e.sell, QString());
        // With the field cleared, stepping counts from the product's own stock of 0.
        e.stock.clear();
        QCOMPARE(e.stepped(+1), QStringLiteral("1"));
        // The result is -1 and not 0, which shows that the step before returned its text without
        // storing it in the field.
        QCOMPARE(e.stepped(-1), QStringLiteral("-1"));
    }

    // A reply counts as saved just when it holds a product object; a message or a bare true is not
    // enough.
    void savedProductNeedsTheProduct_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("saved");
        QTest::newRow("product") << R"({"product":{"id":1,"name":"Rice"}})" << true;
        QTest::newRow("no product") << R"({"message":"ok"})" << false;
        QTest::newRow("product not an object") << R"({"product":true})" << false;
    }
    void savedProductNeedsTheProduct()
    {
        QFETCH(QString, reply);
        QFETCH(bool, saved);
        QString error;
        QCOMPARE(savedProduct(json::parse(reply).value(), &error).has_value(), saved);
        // The error text and the result go together: the text is empty exactly when a product came
        // back.
        QCOMPARE(error.isEmpty(), saved);
    }

    void topUpBody_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<QString>("xl");
        QTest::addColumn<QString>("body");
        // Prices not typed are taken from the product: 120.5 becomes "120.50" and the large price
        // of 0 becomes "". Extra large is sent just when something was typed.
        QTest::newRow("portions from current prices")
            << true << true << ""
            << R"({"added_quantity":"5","new_selling_price":"1.2.3","has_portions":true,"new_price_small":"80","new_price_medium":"120.50","new_price_large":""})";
        QTest::newRow("typed extra large")
            << true << true << " 200 "
            << R"({"added_quantity":"5","new_selling_price":"1.2.3","has_portions":true,"new_price_small":"80","new_price_medium":"120.50","new_price_large":"","new_price_extra_large":"200"})";
        // Neither the sizes flag nor the typed 9 reaches the body when the shop is not a
        // restaurant.
        QTest::newRow("retail never sends portions") << false << true << "9"
                                                     << R"({"added_quantity":"5","new_selling_price":"1.2.3"})";
    }
    void topUpBody()
    {
        QFETCH(bool, restaurant);
        QFETCH(bool, sizes);
        QFETCH(QString, xl);
        QFETCH(QString, body);
        const Json p = stockModelParse(R"({"id":4,"price_small":80,"price_medium":120.5,"price_large":0})");
        TopUpInputs in;
        in.quantity = QStringLiteral(" 5 ");
        // This is not a number, yet the rows expect it back unchanged: the body carries what was
        // typed.
        in.sell = QStringLiteral("1.2.3");
        // A blank cost leaves its key out of the body, and does not send null or "".
        in.cost = QStringLiteral("  ");
        in.editSizes = sizes;
        in.xl = xl;
        QCOMPARE(stockModelS(stock::stockTopUp(in, p, restaurant)), body);
        // A large price by itself does not turn the portions flag on.
        QVERIFY(!stock::portionFlagFor(stockModelParse(R"({"price_small":0,"price_medium":0,"price_large":50})")));
    }

    // Add Stock's product menu: name or SKU, any case, combos left out, at most 200.
    void productMenu()
    {
        // Fills positions 0 to 249 with equal items, puts the combo at 250 and the rice at 251, so
        // positions and ids differ for the last two.
        std::vector<ManagerProduct> many;
        for (int i = 0; i < 250; ++i)
            many.push_back({{"id", i}, {"name", "Item"}, {"sku", "abc"}});
        many.push_back({{"id", 999}, {"name", "Abc meal"}, {"is_combo", true}});
        many.push_back({{"id", 1000}, {"name", "Basmati Rice"}, {"sku", "R10"}});
        stock::StockList l;
        l.set(many);
        // All 250 items match, and the menu stops at 200. The combo matches by name as well but is
        // not offered.
        QCOMPARE(l.menu(QStringLiteral("ABC")).size(), size_t(200));
        QCOMPARE(l.menu(QStringLiteral("meal")).size(), size_t(0));
        QCOMPARE(l.menu(QStringLiteral(" basmati RICE ")), std::vector<int>{251});
        QCOMPARE(l.menu(QStringLiteral("r10")), std::vector<int>{251});
        QCOMPARE(l.menu(QString()).size(), size_t(200));
        // A higher limit shows the full menu: 252 products less the one combo.
        QCOMPARE(l.menu(QString(), 1000).size(), size_t(251));
    }

    void skuPicker_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("offerAdd");
        // The query is trimmed and found anywhere in a code, in any case. No code equals "ab", so
        // adding it is offered.
        QTest::newRow("contains") << R"([{"code":"ABC","count":1},{"code":"XAB","count":3}])"
                                  << " ab "
                                  << "ABC,XAB" << true;
        // The same code in another case counts as saved, which prevents a second entry that
        // differs in case alone.
        QTest::newRow("other case is saved") << R"([{"code":"ABC","count":1}])"
                                             << "abc"
                                             << "ABC" << false;
        // An empty query matches nothing in an empty list, and there is no code to add.
        QTest::newRow("nothing saved") << "[]"
                                       << ""
                                       << "" << false;
    }
    void skuPicker()
    {
        QFETCH(QString, codes);
        QFETCH(QString, query);
        QFETCH(QString, shown);
        QFETCH(bool, offerAdd);
        const Json c = json::parse(codes).value();
        const auto m = stock::skuMatches(c, query);
        QStringList names;
        // The matches are positions in the code array, so they are looked up there to get the
        // names.
        for (int i : m.matches)
            names << QString::fromStdString(c[size_t(i)]["code"].get<std::string>());
        QCOMPARE(names.join(QLatin1Char(',')), shown);
        QCOMPARE(m.offerAdd, offerAdd);
    }

    void skuUsageAndAdd()
    {
        QCOMPARE(stock::skuUsage(Json(1)), QStringLiteral("1 product"));
        QCOMPARE(stock::skuUsage(Json("3")), QStringLiteral("3 products"));
        // A missing, zero, unreadable or negative count is worded as a new code.
        for (const Json& v : {Json(), Json(0), Json("x"), Json(-2)})
            QCOMPARE(stock::skuUsage(v), QStringLiteral("new"));
        Json codes = stockModelParse(R"([{"code":"apple","count":2},{"code":"Cherry","count":1}])");
        // The code goes to its alphabetical place regardless of case, with a count of 0. Plain
        // character order would put Banana before apple, as capitals sort first.
        stock::addSkuCode(codes, QStringLiteral("Banana"));
        QCOMPARE(
            stockModelS(codes),
            QStringLiteral(R"([{"code":"apple","count":2},{"code":"Banana","count":0},{"code":"Cherry","count":1}])"));
        QVERIFY(stock::isSavedCode(codes, QStringLiteral("APPLE")));
        QCOMPARE(stock::lastSkuKey(42), QStringLiteral("spm_last_sku_42"));
    }

    void comboSizesAndTotals()
    {
        const auto products = list(R"([{"id":1,"name":"Burger","selling_price":50},
            {"id":2,"name":"Fries","selling_price":0,"price_small":80,"price_large":150},
            {"id":3,"name":"Cola","selling_price":120.5}])");
        // A new builder starts with two rows that have no product yet, and such a row still offers
        // the size Regular.
        ComboBuilder b;
        QCOMPARE(b.rows.size(), size_t(2));
        QCOMPARE(b.sizesOf(b.rows[0], products).front().label, QStringLiteral("Regular"));
        // Fries has no regular price, so the row cannot stay on base and moves to the first size
        // that has one, small.
        b.pick(1, QStringLiteral("2"), products);
        QCOMPARE(b.rows[1].variant, QStringLiteral("small"));
        QCOMPARE(b.sizesOf(b.rows[1], products).size(), size_t(2));
        b.pick(0, QStringLiteral("1"), products);
        b.setQty(0, 2);
        b.setVariant(1, QStringLiteral("large"));
        // 2 * 50 for the burgers and 1 * 150 for the large fries.
        QCOMPARE(b.itemsTotal(products), 250.0);
        // Quantities are held between 1 and 99: 100 becomes 99 and 0 becomes 1.
        b.setQty(0, 100);
        QCOMPARE(b.rows[0].qty, 99);
        b.setQty(0, 0);
        QCOMPARE(b.rows[0].qty, 1);
        // Restores the quantity that the saving and the preview below rely on.
        b.setQty(0, 2);
        b.price = QStringLiteral("199");
        // 250 - 199 = 51. Whole amounts are shown without decimals, others with two.
        QCOMPARE(stock::money(b.itemsTotal(products) - b.priceValue()), QStringLiteral("51"));
        QCOMPARE(stock::money(80.5), QStringLiteral("80.50"));
        b.name = QStringLiteral("Burger Meal");
        const QStringList lines = b.kotPreview(products).split(QLatin1Char('\n'));
        // The name is put in capitals and padded to 28 characters, and the quantity takes 4 more,
        // which makes a line of 32.
        QCOMPARE(lines[0], QStringLiteral("BURGER MEAL").leftJustified(28) + QStringLiteral("   1"));
        QCOMPARE(lines[1], QStringLiteral("  > 2 x Burger"));
        QCOMPARE(lines[2], QStringLiteral("  > 1 x Fries (Large)"));
        // These 35 characters do not fit the name column, so the name must be cut to keep the line
        // at 32.
        b.name = QStringLiteral("A very long combo name that goes on");
        QCOMPARE(b.kotPreview(products).section(QLatin1Char('\n'), 0, 0).size(), qsizetype(32));
    }

    // Each step repairs just the fault reported before it, so the next check in line shows up:
    // name, then items, then price.
    void comboChecksInOrder()
    {
        const auto products = list(R"([{"id":1,"name":"Burger","selling_price":50}])");
        ComboBuilder b;
        QCOMPARE(*b.check(products), QStringLiteral("Combo Name is required."));
        b.name = QStringLiteral("Meal");
        QCOMPARE(*b.check(products), QStringLiteral("Add at least one item to the combo."));
        b.pick(0, QStringLiteral("1"), products);
        QCOMPARE(*b.check(products), QStringLiteral("Combo Price is required."));
        b.price = QStringLiteral(" 99 ");
        QVERIFY(!b.check(products));
        // The second row was never given a product and is left out. The blank cost goes as null
        // but the blank SKU as "", and a null combo_product_id marks a combo that is not being
        // edited.
        QCOMPARE(
            stockModelS(b.request(products)),
            QStringLiteral(
                R"({"combo_product_id":null,"combo_name":"Meal","combo_sku":"","combo_price":"99","combo_cost":null,"combo_items":[{"product_id":1,"variant":"base","qty":1}]})"));
    }

    // A stored size that the product no longer offers is replaced by the shown
    // one on load, so the request carries what the manager sees.
    void comboEditNormalisesVariants()
    {
        const auto products = list(
            R"([{"id":1,"name":"Burger","selling_price":50},{"id":2,"name":"Fries","selling_price":60,"price_large":90}])");
        // Each item has a flaw: a size the burger lacks with quantity 0, a quantity of 150 given
        // as text, and a product that is not in the list.
        const Json combo =
            stockModelParse(R"({"id":77,"name":"Meal","selling_price":99.5,"price_per_unit":40,"is_combo":true,
            "combo_items":[{"product_id":"1","variant":"large","qty":0},{"product_id":2,"variant":"large","qty":"150"},{"product_id":9,"qty":"x"}]})");
        ComboBuilder b;
        b.edit(combo, products);
        // The row of the missing product stays in the form, though the request below omits it.
        QCOMPARE(b.rows.size(), size_t(3));
        QCOMPARE(b.rows[0].variant, QStringLiteral("base"));
        // Stored quantities pass through the same 1 to 99 limits as typed ones.
        QCOMPARE(b.rows[0].qty, 1);
        QCOMPARE(b.rows[1].variant, QStringLiteral("large"));
        QCOMPARE(b.rows[1].qty, 99);
        QCOMPARE(b.rows[2].variant, QStringLiteral("base"));
        QCOMPARE(b.price, QStringLiteral("99.50"));
        QCOMPARE(b.cost, QStringLiteral("40"));
        // The first item came with the text id "1" and goes back with the number 1.
        QCOMPARE(stockModelS(b.request(products)["combo_items"]),
                 QStringLiteral(
                     R"([{"product_id":1,"variant":"base","qty":1},{"product_id":2,"variant":"large","qty":99}])"));
        // The id of the loaded combo goes into the request, so saving refers to that combo.
        QCOMPARE(b.request(products)["combo_product_id"], Json(77));
        // A reset must also forget the edited id, or the next combo would be sent with the id 77.
        b.reset();
        QVERIFY(!b.editingId);
        QCOMPARE(b.rows.size(), size_t(2));
    }
};

POS_TEST_CLASS(StockModelTest)
#include "test_stock_model.moc"
