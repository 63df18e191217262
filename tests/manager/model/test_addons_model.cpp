/*
 * Exercises the models behind two add-on forms: one edits the rows of a single product, variant by
 * variant, the other gives the same rows to many products at once. Each test feeds a model a JSON
 * reply, changes it through its fields and methods as a form would, and then checks the labels it
 * offers and the body from request(). Nothing is sent and no window is opened. Rows are addressed
 * by index, so the order in which a test adds and removes them matters.
 */
#include "manager/model/addons_model.h"
#include "manager/model/bulk_addons_model.h"
#include "support/test_runner.h"

#include <QTest>
#include <algorithm>

namespace {
// Takes the result without checking it, so it is meant only for literals known to be valid JSON.
Json parse(const char* text) { return json::parse(std::string_view(text)).value(); }
// Bodies are compared as text, so key order and number form count too: 0.0 and 0 would not match.
QString s(const Json& v) { return QString::fromStdString(json::dump(v)); }

// One material for each stock unit the conversion tests need. Milk's id is a string while the
// others are numbers, so both forms have to be found by the same lookup.
const char* kRaws =
    R"([{"id":1,"name":"Cheese","unit_type":"Kg","stock":2.5},{"id":"2","name":"Milk","unit_type":"Ml","stock":900},
  {"id":3,"name":"Sugar","unit_type":"Gm","stock":0},{"id":4,"name":"Bun","unit_type":"Pcs","stock":30},{"id":5,"name":"Oil","unit_type":"Liter","stock":1}])";
}  // namespace

// The add-ons dialog's and the bulk add-ons page's rules: unit conversion,
// stored rows and missing materials, the request bodies.
class AddonsModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The typed quantity is turned into the material's own stock unit, and the preview must name
    // the same amount that is sent. Kilograms and litres count 1000 of the small unit: 500 g on a
    // Kg material is 500 / 1000 = 0.5.
    void conversion_data()
    {
        QTest::addColumn<QString>("material");  // raw id
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("preview");
        QTest::newRow("500 g on Kg") << "1"
                                     << "g"
                                     << "500" << 0.5 << "= 0.5 kg deducted per sale";
        QTest::newRow("2 l on Ml") << "2"
                                   << "l"
                                   << "2" << 2000.0 << "= 2000 ml deducted per sale";
        // A plain count is taken as already being in the stock unit: 3 stays 3 kg and is not
        // divided into 0.003.
        QTest::newRow("3 unit on Kg") << "1"
                                      << "unit"
                                      << "3" << 3.0 << "= 3 kg deducted per sale";
        // Weight and volume are exchanged one to one, so 250 ml counts as 250 g.
        QTest::newRow("250 ml on Gm") << "3"
                                      << "ml"
                                      << "250" << 250.0 << "= 250 g deducted per sale";
        QTest::newRow("0.33333 kg on Gm") << "3"
                                          << "kg"
                                          << "0.33333" << 333.33 << "= 333.33 g deducted per sale";
        QTest::newRow("10 g on Ml") << "2"
                                    << "g"
                                    << "10" << 10.0 << "= 10 ml deducted per sale";
        // Liter behaves like Kg: 250 / 1000 = 0.25, shown with the short name "ltr".
        QTest::newRow("250 ml on Liter") << "5"
                                         << "ml"
                                         << "250" << 0.25 << "= 0.25 ltr deducted per sale";
        QTest::newRow("1.5 kg on Liter") << "5"
                                         << "kg"
                                         << "1.5" << 1.5 << "= 1.5 ltr deducted per sale";
        QTest::newRow("3 unit on Pcs") << "4"
                                       << "unit"
                                       << "3" << 3.0 << "= 3 pcs deducted per sale";
        QTest::newRow("10 g on Pcs") << "4"
                                     << "g"
                                     << "10" << 10.0 << "= 10 pcs deducted per sale";
        // A material counted in pieces has no large unit to divide by, so 2 l becomes 2 * 1000 =
        // 2000 pieces, while 10 g in the row above stays 10.
        QTest::newRow("2 l on Pcs") << "4"
                                    << "l"
                                    << "2" << 2000.0 << "= 2000 pcs deducted per sale";
        QTest::newRow("0 in any unit") << "1"
                                       << "unit"
                                       << "0" << 0.0 << "Priced add-on only \u2014 no stock deducted.";
        // Text that is not one number is taken as 0, which makes the row a priced add-on without a
        // stock deduction; the leading "1.2" is not used.
        QTest::newRow("two points count as 0") << "1"
                                               << "kg"
                                               << "1.2.3" << 0.0 << "Priced add-on only \u2014 no stock deducted.";
    }
    void conversion()
    {
        QFETCH(QString, material);
        QFETCH(QString, unit);
        QFETCH(QString, qty);
        QFETCH(double, sent);
        QFETCH(QString, preview);
        // The product has no stored variants, so the model opens with one empty row, and index 0
        // is valid without addRow().
        AddonsModel m(parse(R"({"id":9,"name":"Burger"})"), parse(kRaws));
        // Choosing the item also sets the row's unit, so it has to come before the unit is
        // assigned, or the row's own unit would be overwritten.
        m.chooseItem(0, material);
        m.rows[0].unit = unit;
        m.rows[0].qty = qty;
        QCOMPARE(m.request()["addons"][0]["quantity_used"].get<double>(), sent);
        QCOMPARE(m._preview(m.rows[0]), preview);
    }

    // There are always five units in this test's first check, but the wording of the last one
    // follows the chosen material: "pcs" when it is counted in pieces, "Piece / unit" when it is
    // weighed or new.
    void unitChoiceLabels()
    {
        AddonsModel m(parse(R"({"id":9})"), parse(kRaws));
        // Builds the options afresh on each call, so it reflects the latest chooseItem().
        auto last = [&] { return m._unitOptions(m.rows[0]).back().second; };
        QCOMPARE(int(m._unitOptions(m.rows[0]).size()), 5);
        m.chooseItem(0, QStringLiteral("4"));  // counted in Pcs
        QCOMPARE(last(), QStringLiteral("pcs"));
        m.chooseItem(0, QStringLiteral("1"));  // weight
        QCOMPARE(last(), QStringLiteral("Piece / unit"));
        QCOMPARE(m.rows[0].unit, QStringLiteral("kg"));
        // The special id "__new__" stands for a material still to be named. It has no stock unit
        // to take over, so the unit goes from "kg" to "unit".
        m.chooseItem(0, QStringLiteral("__new__"));
        QCOMPARE(last(), QStringLiteral("Piece / unit"));
        QCOMPARE(m.rows[0].unit, QStringLiteral("unit"));
    }

    void storedRowsAndBody()
    {
        // The product id is given as a string here and goes out as the number 9. The stored
        // quantities are already in the stock unit, which is why 1.5 on Kg opens as "1.5" with
        // "kg" selected.
        AddonsModel m(parse(R"j({"id":"9","name":"Burger","addon_variants":[
            {"key":"base","label":"Base (all sizes)","rows":[{"raw_material_id":1,"quantity_used":1.5000,"addon_price":20},
                                                           {"raw_material_id":3,"quantity_used":0,"addon_price":null}]},
            {"key":"large","label":"Large","rows":[]}]})j"),
                      parse(kRaws));
        QCOMPARE(int(m.rows.size()), 2);
        QCOMPARE(m.rows[0].qty, QStringLiteral("1.5"));
        QCOMPARE(m.rows[0].unit, QStringLiteral("kg"));
        QCOMPARE(m.rows[0].price, QStringLiteral("20"));
        QCOMPARE(m._preview(m.rows[0]), QStringLiteral("= 1.5 kg deducted per sale"));
        QCOMPARE(m.stockLine(m.rows[0]), QStringLiteral("In stock: 2.5 Kg"));
        QCOMPARE(m.rows[1].qty, QStringLiteral("0"));
        // The unit comes from the material, Gm giving "g", even when the stored quantity is 0.
        QCOMPARE(m.rows[1].unit, QStringLiteral("g"));
        QCOMPARE(m._preview(m.rows[1]), QString::fromUtf8("Priced add-on only \u2014 no stock deducted."));
        QCOMPARE(m._unitOptions(m.rows[0]).back().second, QStringLiteral("Piece / unit"));

        m.addRow();
        // The two stored rows hold indexes 0 and 1, so the row just added is 2.
        m.chooseItem(2, QStringLiteral("__new__"));
        m.rows[2].newName = QStringLiteral(" Extra Cheese ");
        m.rows[2].unit = QStringLiteral("kg");
        m.rows[2].qty = QStringLiteral("2");
        // Unlike the quantity, the price is kept as text and reaches the body exactly as typed.
        m.rows[2].price = QStringLiteral("1.2.3");
        m.addRow();  // left on "— Select item —"
        QCOMPARE(m._preview(m.rows[2]), QStringLiteral("= 2 kg deducted per sale"));
        // Each row is sent, in order. An existing material is named by its id, with a null unit
        // because its quantity is already converted; a new one has a null id, its trimmed name and
        // the chosen unit. The row left without an item goes out as nulls with quantity 0.0.
        QCOMPARE(
            s(m.request()),
            QStringLiteral(
                R"({"product_id":9,"variant":"base","addons":[)"
                R"({"raw_material_id":1,"new_name":null,"unit_type":null,"quantity_used":1.5,"addon_price":"20"},)"
                R"({"raw_material_id":3,"new_name":null,"unit_type":null,"quantity_used":0.0,"addon_price":null},)"
                R"({"raw_material_id":null,"new_name":"Extra Cheese","unit_type":"kg","quantity_used":2.0,"addon_price":"1.2.3"},)"
                R"({"raw_material_id":null,"new_name":null,"unit_type":null,"quantity_used":0.0,"addon_price":null}]})"));

        m.switchTo(QStringLiteral("large"));  // an empty list opens with one empty row
        QCOMPARE(int(m.rows.size()), 1);
        QCOMPARE(m._label(), QStringLiteral("Large"));
        // Removing the last row leaves the list empty; the blank row belongs to opening a variant,
        // so the body carries an empty list.
        m.removeRow(0);
        QCOMPARE(s(m.request()), QStringLiteral(R"({"product_id":9,"variant":"large","addons":[]})"));
        m.switchTo(QStringLiteral("base"));  // tabs load the rows as stored
        // Two rows, not the four held before the switch: the added rows were never stored, so
        // changing tabs dropped them.
        QCOMPARE(int(m.rows.size()), 2);
    }

    void noVariantsAndMissingMaterial()
    {
        // A null variant list is treated like an absent one: the model falls back to "base" with
        // its standard label and one empty row.
        AddonsModel m(parse(R"({"id":4,"addon_variants":null})"), parse(kRaws));
        QCOMPARE(m._variant, QStringLiteral("base"));
        QCOMPARE(m._label(), QStringLiteral("Base (all sizes)"));
        QCOMPARE(int(m.rows.size()), 1);

        // A stored row whose material is gone: "— Select item —", no stock
        // line, its quantity against the base "unit", and its stored id sent again.
        AddonsModel gone(
            parse(
                R"j({"id":4,"addon_variants":[{"key":"base","label":"Base (all sizes)","rows":[{"raw_material_id":77,"quantity_used":2}]}]})j"),
            parse(kRaws));
        // A reference into the model's own list, valid only while no row is added or removed.
        const AddonRow& row = gone.rows[0];
        const auto options = gone.itemOptions();
        QCOMPARE(options.front().second, QString::fromUtf8("\u2014 Select item \u2014"));
        // The lost material must not be offered as a choice, even though the row still carries its
        // id.
        QVERIFY(std::none_of(options.begin(), options.end(), [](const auto& o) { return o.first == "77"; }));
        QCOMPARE(row.unit, QStringLiteral("unit"));
        QCOMPARE(gone.stockLine(row), QString());
        QCOMPARE(gone._preview(row), QStringLiteral("= 2 unit deducted per sale"));
        QCOMPARE(
            s(gone.request()["addons"][0]),
            QStringLiteral(
                R"({"raw_material_id":77,"new_name":null,"unit_type":null,"quantity_used":2.0,"addon_price":null})"));
    }

    // Quantities are shown in their shortest form, without trailing zeros or a bare decimal point.
    void numberText_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("3") << 3.0 << "3";
        QTest::newRow("0.125") << 0.125 << "0.125";
        // Zeros before the decimal point are part of the number: 100 must not be cut down to 1.
        QTest::newRow("100") << 100.0 << "100";
        QTest::newRow("0") << 0.0 << "0";
    }
    void numberText()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(_trim(x), text);
    }

    // ---------------------------------------------------------------- bulk

    void bulkReadKeepsSizeOrder()
    {
        BulkAddonsModel m;
        QString error;
        // "products" has to be a list; an object in its place makes apply() return false and fill
        // in the error text.
        QVERIFY(!m.apply(parse(R"({"products":{}})"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(m.apply(
            parse(R"({"products":[{"id":"3","name":"Pizza","sku":"PZ01","sizes":["small","medium"],"addons":["Cheese"]},
            {"id":4,"name":"Pasta","sku":"PZ02","sizes":["large"]}],"materials":["Cheese","Olives"],
            "sizes":{"regular":"Regular","small":"Small","medium":"Medium","large":"Large"}})")));
        // The chips follow the order of the keys in the reply, not the alphabet, which would put
        // "large" first. The JSON type therefore has to keep keys in the order they were read.
        QCOMPARE(m.chipKeys(), (QStringList{"regular", "small", "medium", "large"}));
        QCOMPARE(m.products[0].id, qint64(3));
        // A product without an "addons" entry gets an empty list and is not refused.
        QCOMPARE(m.products[1].addons, QStringList());
        // Small, medium and large start out ticked. These calls take medium off, add regular and
        // put medium back, so click order would end in regular, medium; the result has to follow
        // the reply's order instead.
        m._toggleSize(QStringLiteral("medium"));
        m._toggleSize(QStringLiteral("regular"));
        m._toggleSize(QStringLiteral("medium"));
        QCOMPARE(m.ticked, (QStringList{"regular", "small", "medium", "large"}));
        QVERIFY(!m.apply(parse(R"({"products":[],"sizes":[]})")));  // a broken reload keeps what is held
        QCOMPARE(int(m.products.size()), 2);
    }

    // A starting ticked key the reply lacks keeps no chip, stays ticked, is
    // headed and tagged by its key and sent in every row's prices.
    void bulkMissingSizeStaysTicked()
    {
        BulkAddonsModel m;
        QVERIFY(m.apply(parse(
            R"({"products":[{"id":3,"name":"Pizza","sku":"PZ01","sizes":["small"],"addons":[]}],"materials":[],
                "sizes":{"regular":"Regular","small":"Small","medium":"Medium"}})")));
        QCOMPARE(m.chipKeys(), (QStringList{"regular", "small", "medium"}));
        // "large" comes from the starting ticks and is kept although the reply does not name it.
        // Nothing is sorted until a size is toggled.
        QCOMPARE(m.ticked, (QStringList{"small", "medium", "large"}));
        QCOMPARE(m.sizeLabel(QStringLiteral("large")), QStringLiteral("large"));
        m._toggleSize(QStringLiteral("regular"));  // sorted by the reply's order; "large" has none
        QCOMPARE(m.ticked, (QStringList{"large", "regular", "small", "medium"}));
        m.rows[0].name = QStringLiteral("Cheese");
        // Takes the product's id, not its position in the list; the body then names product 3.
        m.toggleSelected(3);
        // A ticked size without a price is sent as null, so each ticked key appears in "prices",
        // in ticked order.
        QCOMPARE(
            s(m.request()),
            QStringLiteral(R"({"product_ids":[3],"addons":[{"name":"Cheese","prices":{"large":null,"regular":null,)"
                           R"("small":null,"medium":null}}]})"));
    }

    void bulkSendsEveryRow()
    {
        BulkAddonsModel m;
        QVERIFY(
            m.apply(parse(R"({"products":[{"id":3,"name":"Pizza","sku":"PZ01","sizes":["small","medium"],"addons":[]},
            {"id":4,"name":"Pasta","sku":"PZ02","sizes":["small","medium","large"],"addons":[]},
            {"id":5,"name":"Soup","sku":"SP","sizes":[],"addons":[]}],"materials":["Cheese","cheddar","Olives"],
            "sizes":{"small":"Small","medium":"Medium","large":"Large"}})")));
        m.rows[0].name = QStringLiteral(" Cheese ");
        // Writes 20 into the ticked sizes of row 0 in one go; the next lines then change single
        // sizes, so "large" is the one that still shows 20 in the body.
        m.setSame(0, QStringLiteral("20"));
        QCOMPARE(m.rows[0].priceOf(QStringLiteral("large")), QStringLiteral("20"));
        m.rows[0].price(QStringLiteral("small")) = QStringLiteral("12.50");
        // A price of blanks alone counts as none and becomes null in the body.
        m.rows[0].price(QStringLiteral("medium")) = QStringLiteral(" ");
        m.rows.push_back({});
        m.rows[1].name = QStringLiteral("Olives");
        m.rows[1].price(QStringLiteral("small")) = QStringLiteral("0");  // not ready
        m.rows.push_back({});
        m.rows[2].price(QStringLiteral("small")) = QStringLiteral("5");  // no name: not ready
        QVERIFY(!m.canApply(false));                                     // nothing selected

        // Both commas and semicolons separate the codes; blanks and letter case are ignored in
        // matching. Codes that match no product are returned, here "pz99", while the others are
        // selected by id.
        QCOMPARE(m._selectSkus(QStringLiteral("pz01, PZ02 ;pz99")), QStringList{QStringLiteral("pz99")});
        QCOMPARE(m.selected, (std::vector<qint64>{3, 4}));
        QVERIFY(m.canApply(false));
        // Selection and rows are the same as in the line above; passing true is enough to refuse.
        QVERIFY(!m.canApply(true));
        // Holds positions in the row list. Row 0 is ready although its medium price is blank, so a
        // row does not need a price for each ticked size.
        QCOMPARE(m._clean(), (std::vector<int>{0}));
        // Every row goes, the ones not ready too.
        QCOMPARE(s(m.request()),
                 QStringLiteral(R"({"product_ids":[3,4],"addons":[)"
                                R"({"name":"Cheese","prices":{"small":"12.50","medium":null,"large":"20"}},)"
                                R"({"name":"Olives","prices":{"small":"0","medium":null,"large":null}},)"
                                R"({"name":"","prices":{"small":"5","medium":null,"large":null}}]})"));

        m.onlyAllSizes = true;
        // Only Pasta comes in all three ticked sizes. The result is its position in the product
        // list, 1, whereas `selected` below holds its id, 4.
        QCOMPARE(m._visible(), (std::vector<int>{1}));
        // Drops products 3 and 4, so that what is selected next can only have come from the
        // filtered list.
        m.clearAll();
        m._selectVisible(true);
        QCOMPARE(m.selected, (std::vector<qint64>{4}));
        m.onlyAllSizes = false;
        // The search ignores case and surrounding blanks, so " SOUP" finds "Soup" at position 2.
        m.search = QStringLiteral(" SOUP");
        QCOMPARE(m._visible(), (std::vector<int>{2}));
        m._selectVisible(true);
        m.search.clear();
        // With the size filter off and the search cleared, all three products are visible, so
        // deselecting the visible ones must leave nothing selected, whichever filter was on when
        // they were picked.
        m._selectVisible(false);
        QVERIFY(m.selected.empty());
        // Matching ignores case, but the names come back in their own spelling and in the order of
        // the reply.
        QCOMPARE(m.suggestions(QStringLiteral("CHE")), (QStringList{"Cheese", "cheddar"}));
        // After a successful send the form starts over with a single row, down from three, while
        // the ticked sizes stay as they were for the next batch.
        m.applied();
        QCOMPARE(int(m.rows.size()), 1);
        QCOMPARE(m.ticked, (QStringList{"small", "medium", "large"}));
    }
};

POS_TEST_CLASS(AddonsModelTest)
#include "test_addons_model.moc"
