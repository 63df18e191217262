/*
 * Checks the ProductUnits functions that turn a unit type, a pack weight and a quantity into unit
 * names, quantity texts, prices and step lists. Qt Test runs each slot that has a _data partner
 * once per row of that partner's table, and the columns are fetched by name, so both sides must
 * agree on names and types. Unit types, weights and products travel through the tables as JSON
 * text and become Json in raw(), which lets one string column hold a text, a number or null.
 * Checks that need no table call the functions directly in plain slots.
 */
#include "core/product_units.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
// Test rows write raw values as JSON text: "\"bag\"", "12", "null".
Json raw(const QString& text) { return json::parse(text).value_or(Json()); }
}  // namespace

// The slots share no members, so rows and slots can be added or moved without upsetting others.
// Text that does not parse in raw() becomes a default Json instead of stopping the test, so a unit
// type in a row needs its inner quotes.
class ProductUnitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Numbers show at most three decimals, with trailing zeros and a bare point dropped: 12.3456
    // gives 12.346, and 2.0004 becomes 2.000 and then 2.
    void num2str_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("quarter") << 0.25 << "0.25";
        QTest::newRow("three decimals") << 12.3456 << "12.346";
        QTest::newRow("within tolerance") << 1.00000005 << "1";
        QTest::newRow("rounds to whole") << 2.0004 << "2";
        QTest::newRow("negative") << -1.5 << "-1.5";
        QTest::newRow("negative whole") << -3.0 << "-3";
        // In decimal, 0.0125 lies midway between 0.012 and 0.013; rounding half to even would give
        // 0.012.
        QTest::newRow("tie away from zero") << 0.0125 << "0.013";
        // A quantity that is not a number must still give printable text, so it reads as zero.
        QTest::newRow("not finite") << qQNaN() << "0";
    }
    void num2str()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(ProductUnits::num2str(x), text);
    }

    // Each row gives one unit type and four names: the loose unit, the pack unit, then the pack
    // label for one and for two. The last two differ only where the unit has a plural of its own.
    void unitNames_data()
    {
        QTest::addColumn<QString>("unitType");
        QTest::addColumn<QString>("loose");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        // Outer spaces and letter case in the input don't matter.
        QTest::newRow("bag trimmed") << "\"  BAG \""
                                     << "Kg"
                                     << "Bag"
                                     << "Bag"
                                     << "Bags";
        QTest::newRow("empty") << "\"\""
                               << "Qty"
                               << "Unit"
                               << "Unit"
                               << "Units";
        // A null unit type gets the same fallback names as an empty text.
        QTest::newRow("missing") << "null"
                                 << "Qty"
                                 << "Unit"
                                 << "Unit"
                                 << "Units";
        // Kg is its own measure, so loose and pack names agree and two packs take no plural s.
        QTest::newRow("kg self-measured") << "\"kg\""
                                          << "Kg"
                                          << "Kg"
                                          << "Kg"
                                          << "Kg";
        QTest::newRow("plate") << "\"plate\""
                               << "Half Plate"
                               << "Half Plate"
                               << "Half Plate"
                               << "Half Plate";
        QTest::newRow("full plate") << "\"full plate\""
                                    << "Half Plate"
                                    << "Half Plate"
                                    << "Half Plate"
                                    << "Half Plate";
        // Stays plural even for one, unlike tablets in the next row, which loses its s.
        QTest::newRow("units") << "\"units\""
                               << "Units"
                               << "Units"
                               << "Units"
                               << "Units";
        QTest::newRow("tablets") << "\"tablets\""
                                 << "Tablets"
                                 << "Tablets"
                                 << "Tablet"
                                 << "Tablets";
        // The pack name keeps the plural it was given, while the label for one drops the s.
        QTest::newRow("bottles") << "\"bottles\""
                                 << "Liter"
                                 << "Bottles"
                                 << "Bottle"
                                 << "Bottles";
        // The closing s belongs to the word: it is neither cut for one nor doubled for two.
        QTest::newRow("glass keeps s") << "\"glass\""
                                       << "Glass"
                                       << "Glass"
                                       << "Glass"
                                       << "Glass";
        QTest::newRow("pouch gets es") << "\"pouch\""
                                       << "Pouch"
                                       << "Pouch"
                                       << "Pouch"
                                       << "Pouches";
        QTest::newRow("box gets es") << "\"box\""
                                     << "Kg"
                                     << "Box"
                                     << "Box"
                                     << "Boxes";
        QTest::newRow("carton") << "\"carton\""
                                << "Carton"
                                << "Carton"
                                << "Carton"
                                << "Cartons";
        // Both words get a capital, but only the last takes the plural s.
        QTest::newRow("two words") << "\"tin can\""
                                   << "Tin Can"
                                   << "Tin Can"
                                   << "Tin Can"
                                   << "Tin Cans";
        QTest::newRow("sheet") << "\"sheet\""
                               << "Sq.Ft"
                               << "Sheet"
                               << "Sheet"
                               << "Sheets";
        QTest::newRow("dozen") << "\"dozen\""
                               << "Pcs"
                               << "Dozen"
                               << "Dozen"
                               << "Dozens";
        // A JSON number is used as its text, and the plural rule still applies to it.
        QTest::newRow("number") << "12"
                                << "12"
                                << "12"
                                << "12"
                                << "12s";
    }
    // QTEST compares with the column named in its second argument, so that name must match one
    // added in unitNames_data().
    void unitNames()
    {
        QFETCH(QString, unitType);
        const Json t = raw(unitType);
        QTEST(ProductUnits::looseUnit(t), "loose");
        QTEST(ProductUnits::packUnit(t), "pack");
        QTEST(ProductUnits::packLabel(t, 1.0), "one");
        QTEST(ProductUnits::packLabel(t, 2), "two");
    }

    // call: loose | packs | line-pack | line-loose | short-pack | short-loose | stock
    void quantityTexts_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("unitType");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<double>("q");
        QTest::addColumn<QString>("text");
        // The typed parameters keep the columns right: q makes a 2 in a row a double, where an int
        // streamed straight in would not match the double column.
        auto row = [](const char* name, const char* call, const char* type, const char* w, double q, const char* text) {
            QTest::newRow(name) << call << type << w << q << text;
        };
        row("loose 250 gm", "loose", "\"bag\"", "null", 0.25, "250 Gm");
        // The part below one kilogram is told in grams: 1.25 is 1 Kg and 0.25 * 1000 = 250 Gm.
        row("loose kg and gm", "loose", "\"bag\"", "null", 1.25, "1 Kg 250 Gm");
        row("loose whole kg", "loose", "\"bag\"", "null", 2, "2 Kg");
        row("loose zero", "loose", "\"bag\"", "null", 0, "0 Kg");
        row("loose 50 gm", "loose", "\"bag\"", "null", 12.05, "12 Kg 50 Gm");
        // The grams carry over: 0.9996 Kg rounds to 1000 Gm, which must become another whole Kg,
        // not "1 Kg 1000 Gm".
        row("loose rounds up", "loose", "\"bag\"", "null", 1.9996, "2 Kg");
        row("loose negative", "loose", "\"bag\"", "null", -0.5, "-500 Gm");
        row("loose ml", "loose", "\"bottle\"", "null", 0.5, "500 Ml");
        row("loose liter and ml", "loose", "\"bottle\"", "null", 1.75, "1 Liter 750 Ml");
        row("loose tablets", "loose", "\"strip\"", "null", 2.5, "2.5 Tablets");
        // Loose names are not made singular, whereas packLabel() gives "Tablet" for one.
        row("loose no singular", "loose", "\"strip\"", "null", 1, "1 Tablets");
        row("loose word unit", "loose", "\"carton\"", "null", 3, "3 Carton");
        row("loose qty", "loose", "\"\"", "null", 3, "3 Qty");
        row("packs whole", "packs", "\"bag\"", "50", 2, "2 Bags");
        row("packs one", "packs", "\"bag\"", "50", 1, "1 Bag");
        // The fraction of a pack is told in loose units through the weight: 0.5 * 50 = 25 Kg.
        row("packs with rest", "packs", "\"bag\"", "50", 2.5, "2 Bags, 25 Kg");
        // With no whole pack the pack part is left out: 0.1 * 50 = 5 Kg. Only a zero quantity
        // shows "0 Bags".
        row("packs rest only", "packs", "\"bag\"", "50", 0.1, "5 Kg");
        row("packs nothing", "packs", "\"bag\"", "50", 0, "0 Bags");
        row("packs strip rest", "packs", "\"strip\"", "10", 1.5, "1 Strip, 5 Tablets");
        row("packs tablets only", "packs", "\"strip\"", "10", 0.3, "3 Tablets");
        row("packs box", "packs", "\"box\"", "12", 1.25, "1 Box, 3 Kg");
        row("packs dozen", "packs", "\"dozen\"", "12", 1.5, "1 Dozen, 6 Pcs");
        // A rest that rounds to a full pack joins the packs, so this is not "2 Bottles, 1 Liter".
        row("packs roll over", "packs", "\"bottle\"", "1", 2.99999995, "3 Bottles");
        row("line pack", "line-pack", "\"bag\"", "50", 2, "2 Bags");
        row("line pack one", "line-pack", "\"bag\"", "50", 1, "1 Bag");
        row("line pack fraction", "line-pack", "\"bag\"", "50", 2.5, "2 Bags, 25 Kg");
        row("line pack weight as text", "line-pack", "\"bag\"", "\"50\"", 0.5, "25 Kg");
        // A weight with a word in it counts as 1, so half a bag is 0.5 Kg, shown as 500 Gm. The
        // row above has a plain number as text, which is accepted.
        row("line pack bad weight", "line-pack", "\"bag\"", "\"50 kg\"", 0.5, "500 Gm");
        // In loose mode q is already in kilograms, so the weight of 50 leaves the text alone.
        row("line loose kg", "line-loose", "\"bag\"", "50", 2.5, "2 Kg 500 Gm");
        row("line loose liter", "line-loose", "\"bottle\"", "null", 0.75, "750 Ml");
        row("line self-measured whole", "line-pack", "\"kg\"", "null", 2, "2 Kg");
        // The pack form puts a comma before the rest; the same amount in loose form has none.
        row("line self-measured fraction", "line-pack", "\"kg\"", "null", 2.5, "2 Kg, 500 Gm");
        row("line negative packs", "line-pack", "\"bag\"", "50", -2, "-2 Bags");
        // One minus at the front covers both parts: two bags and 25 Kg, all negative.
        row("line negative fraction", "line-pack", "\"bag\"", "50", -2.5, "-2 Bags, 25 Kg");
        row("line negative loose", "line-loose", "\"bag\"", "null", -1.25, "-1 Kg 250 Gm");
        row("short loose gm", "short-loose", "\"bag\"", "null", 0.25, "250 Gm");
        row("short loose kg", "short-loose", "\"bag\"", "null", 1.5, "1.5 Kg");
        // The short form doesn't carry: 0.9996 is below one, so it is told in grams, and 999.6
        // rounds to 1000. The long form gives whole kilograms for a like amount.
        row("short loose 1000 gm", "short-loose", "\"bag\"", "null", 0.9996, "1000 Gm");
        row("short loose ml", "short-loose", "\"bottle\"", "null", 0.5, "500 Ml");
        row("short loose ltr", "short-loose", "\"bottle\"", "null", 2, "2 Ltr");
        row("short loose tab", "short-loose", "\"strip\"", "null", 4, "4 Tab");
        row("short loose mtr", "short-loose", "\"roll\"", "null", 3, "3 Mtr");
        row("short loose plate", "short-loose", "\"plate\"", "null", 2, "2 H.Plate");
        row("short pack btl", "short-pack", "\"bottles\"", "null", 2, "2 Btl");
        // One pack keeps the full singular name; the short "Btl" is for more.
        row("short pack bottle", "short-pack", "\"bottles\"", "null", 1, "1 Bottle");
        row("short pack tab", "short-pack", "\"tablets\"", "null", 2, "2 Tab");
        row("short pack boxes", "short-pack", "\"box\"", "null", 2, "2 Boxes");
        // Stock of a self-measured unit reads like a loose amount, without the comma of the line
        // form.
        row("stock kg", "stock", "\"kg\"", "null", 12.5, "12 Kg 500 Gm");
        // 0.4 of a 50 Kg bag is the 20 Kg after the comma.
        row("stock bags", "stock", "\"bag\"", "50", 3.4, "3 Bags, 20 Kg");
        row("stock part bag", "stock", "\"bag\"", "50", 0.5, "25 Kg");
        row("stock cartons", "stock", "\"carton\"", "12", 7, "7 Cartons");
        row("stock negative", "stock", "\"bag\"", "50", -2, "-2 Bags");
    }
    void quantityTexts()
    {
        QFETCH(QString, call);
        QFETCH(QString, unitType);
        QFETCH(QString, weight);
        QFETCH(double, q);
        const Json t = raw(unitType);
        const Json w = raw(weight);
        // A call name that matches no branch leaves this empty, so a mistyped row fails against
        // its expected text. Only the packs branch runs the weight through unitWeight() first; the
        // line and stock calls take the raw Json.
        QString got;
        if (call == "loose")
            got = ProductUnits::formatLoose(t, q);
        else if (call == "packs")
            got = ProductUnits::formatPacks(t, q, ProductUnits::unitWeight(w));
        else if (call == "line-pack")
            got = ProductUnits::formatLine(SaleMode::pack, t, w, q);
        else if (call == "line-loose")
            got = ProductUnits::formatLine(SaleMode::loose, t, w, q);
        else if (call == "short-pack")
            got = ProductUnits::formatLineShort(SaleMode::pack, t, q);
        else if (call == "short-loose")
            got = ProductUnits::formatLineShort(SaleMode::loose, t, q);
        else if (call == "stock")
            got = ProductUnits::formatStock(q, t, w);
        QTEST(got, "text");
    }

    // Quantity and weight may come as text or as numbers. A missing quantity and the text "NaN"
    // both count as zero stock, which still names the pack.
    void stockFromText()
    {
        QCOMPARE(ProductUnits::formatStock("3.4", "bag", "50"), QStringLiteral("3 Bags, 20 Kg"));
        QCOMPARE(ProductUnits::formatStock(Json(), "bag", 50), QStringLiteral("0 Bags"));
        QCOMPARE(ProductUnits::formatStock("NaN", "bag", 50), QStringLiteral("0 Bags"));
    }

    void unitWeightAndPrices_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("pack");
        QTest::addColumn<double>("loose");
        // A zero loose price counts as not given, so the pack price is divided by the weight: 500
        // / 50 = 10.
        QTest::newRow("per sub unit zero falls back")
            << R"({"price_per_sub_unit":0,"selling_price":"500","unit_weight":50})" << 50.0 << 500.0 << 10.0;
        // A given loose price wins over the derived one, which would be 500 / 50 = 10.
        QTest::newRow("per sub unit given")
            << R"({"price_per_sub_unit":"12.5","selling_price":500,"unit_weight":"50"})" << 50.0 << 500.0 << 12.5;
        QTest::newRow("both prices missing") << R"({"unit_weight":12})" << 12.0 << 0.0 << 0.0;
        // A weight of zero, below zero or not a plain number counts as 1, so the division holds
        // and the loose price equals the pack price, 40 / 1 = 40.
        QTest::newRow("weight zero") << R"({"selling_price":40,"unit_weight":"0"})" << 1.0 << 40.0 << 40.0;
        QTest::newRow("weight negative") << R"({"selling_price":40,"unit_weight":"-5"})" << 1.0 << 40.0 << 40.0;
        QTest::newRow("weight with word") << R"({"selling_price":40,"unit_weight":"50 kg"})" << 1.0 << 40.0 << 40.0;
        QTest::newRow("weight missing, price a word") << R"({"selling_price":"abc"})" << 1.0 << 0.0 << 0.0;
    }
    void unitWeightAndPrices()
    {
        QFETCH(QString, product);
        const Json p = raw(product);
        // The last row has no unit_weight at all, so this lookup also covers a missing member.
        QTEST(ProductUnits::unitWeight(json::member(p, "unit_weight")), "weight");
        QTEST(ProductUnits::packPrice(p), "pack");
        QTEST(ProductUnits::looseUnitPrice(p), "loose");
    }

    // The step lists are compared in full, so order and length count as well as the values. The
    // extra brackets around each list keep the macro from splitting it at its commas.
    void stepsAndModes()
    {
        QCOMPARE(ProductUnits::looseSteps("bag"), (QList<double>{0.1, 0.25, 0.5, 1, 2, 5}));
        QCOMPARE(ProductUnits::looseSteps("bottle"), (QList<double>{0.25, 0.5, 1, 2, 5}));
        QCOMPARE(ProductUnits::looseSteps("strip"), (QList<double>{1, 2, 4, 5, 10, 15}));
        QCOMPARE(ProductUnits::looseSteps("roll"), (QList<double>{0.5, 1, 2, 5, 10}));
        QCOMPARE(ProductUnits::looseSteps("carton"), (QList<double>{1, 2, 5, 10, 20}));
        QCOMPARE(ProductUnits::packSteps(), (QList<double>{1, 2, 3, 5, 10}));
        // A loose sale takes a share of a pack, 25 / 50 = 0.5, while a pack sale's quantity
        // already counts packs and ignores the weight.
        QCOMPARE(ProductUnits::packsConsumed(SaleMode::loose, "50", 25), 0.5);
        QCOMPARE(ProductUnits::packsConsumed(SaleMode::pack, "50", 2), 2.0);
        QCOMPARE(ProductUnits::modeOf("loose"), SaleMode::loose);
        // Apart from "loose", the values tried here, another word and a null, give pack mode.
        QCOMPARE(ProductUnits::modeOf("unit"), SaleMode::pack);
        QCOMPARE(ProductUnits::modeOf(Json()), SaleMode::pack);
        // The text carries the "SaleMode." prefix, unlike the bare "loose" handed to modeOf()
        // above.
        QCOMPARE(ProductUnits::modeText(SaleMode::loose), QStringLiteral("SaleMode.loose"));
        QCOMPARE(ProductUnits::subLooseUnit("Kg"), std::optional<QString>("Gm"));
        // A unit with no smaller one gives nullopt, not an empty text.
        QCOMPARE(ProductUnits::subLooseUnit("Meter"), std::nullopt);
        QVERIFY(ProductUnits::isCountable("Half Plate"));
        QVERIFY(!ProductUnits::isCountable("Kg"));
    }
};

// The class with Q_OBJECT sits in a .cpp, so the .moc include below must stay, after the class it
// describes.
POS_TEST_CLASS(ProductUnitsTest)
#include "test_product_units.moc"
