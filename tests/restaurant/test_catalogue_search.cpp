/*
 * Checks how the menu is searched, grouped and labelled on the order screen. CatalogueIndex is
 * reset with a product list and answers queries with positions in it: main for the matches in the
 * chosen category, others for those elsewhere. ProductCardInfo turns one product into the texts,
 * diet mark and tint of its card, and addflight supplies the curve of the chip that flies to the
 * cart. Apart from the reload test, which goes through the order state, these are plain calls
 * without a server.
 */
#include "order_fixture.h"
#include "restaurant/model/add_flight_path.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/model/product_card_info.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
// The SKU serves as the category. The list holds "PIZZA" and "Pizza" as a pair that differs in
// case, a small-letter code, and one product without any SKU.
Json menu()
{
    return J(R"([
      {"id":1,"name":"Veg Pizza","sku":"PIZZA"},
      {"id":2,"name":"Paneer Pizza","sku":"PIZZA"},
      {"id":3,"name":"Pasta Alfredo","sku":"pasta"},
      {"id":4,"name":"Pizza Fries","sku":"SIDES"},
      {"id":5,"name":"Lemon Soda"},
      {"id":6,"name":"Garlic Bread","sku":"SIDES"},
      {"id":7,"name":"Spanish Rice","sku":"Pizza"}
    ])");
}

// Results are positions in the product array, not ids, so they make sense just with the array the
// index was reset from.
QString ids(const Json& products, const QVector<int>& at)
{
    QStringList out;
    for (int i : at)
        out << json::textOf(products[size_t(i)]["id"]);
    return out.join(QLatin1Char(','));
}
}  // namespace

class CatalogueSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("others");
        QTest::newRow("all, empty query") << ""
                                          << "All"
                                          << "1,2,3,4,5,6,7"
                                          << "";
        // Paneer and Pasta begin with it, and Spanish Rice has it inside a word: a match may sit
        // anywhere.
        QTest::newRow("'pa' in name or sku, any case") << "pa"
                                                       << "All"
                                                       << "2,3,7"
                                                       << "";
        // "Veg Pizza" ends where the blank would have to be, so "Pizza Fries" is left as the one
        // match.
        QTest::newRow("trailing blank is kept") << "pizza "
                                                << "All"
                                                << "4"
                                                << "";
        QTest::newRow("category alone") << ""
                                        << "PIZZA"
                                        << "1,2"
                                        << "";
        // The search goes beyond the chosen category: Pizza Fries is in SIDES, products 1 and 2
        // match by name elsewhere, and 7 matches through its SKU.
        QTest::newRow("category and query: other matches") << "pizza"
                                                           << "SIDES"
                                                           << "4"
                                                           << "1,2,7";
        // Spanish Rice contains an "a" too, but its SKU "Pizza" equals the chosen category apart
        // from case, so it appears in neither list.
        QTest::newRow("sku compared exactly, other matches skip its case twin") << "a"
                                                                                << "PIZZA"
                                                                                << "1,2"
                                                                                << "3,4,5,6";
        QTest::newRow("no sku: found by name only") << "soda"
                                                    << "All"
                                                    << "5"
                                                    << "";
        QTest::newRow("nothing") << "zzz"
                                 << "PIZZA"
                                 << ""
                                 << "";
    }
    // The order inside each list is checked as well, since the ids are joined as they come: menu
    // order, not by quality of match.
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QString, main);
        QFETCH(QString, others);
        const Json products = menu();
        CatalogueIndex index;
        index.reset(products, 1);
        const auto r = index.filter(query, category);
        QCOMPARE(ids(products, r.main), main);
        QCOMPARE(ids(products, r.others), others);
    }

    void categoriesAndCounts()
    {
        CatalogueIndex index;
        index.reset(menu(), 1);
        // Character codes: capitals before small letters; no empty code.
        QCOMPARE(index.categories(), (QStringList{"PIZZA", "Pizza", "SIDES", "pasta"}));
        const auto counts = index.categoryCounts();
        // Counts come in the order of the categories and add up to 6; the Lemon Soda has no SKU
        // and belongs to none.
        QCOMPARE(counts.size(), 4);
        QCOMPARE(counts[0], qMakePair(QStringLiteral("PIZZA"), 2));
        QCOMPARE(counts[1], qMakePair(QStringLiteral("Pizza"), 1));
        QCOMPARE(index.size(), 7);  // "All items" counts the product without SKU
    }

    // Just an empty query with "All" and a false flag counts as not browsing. A single blank is
    // already a query, since queries are not trimmed.
    void browsing()
    {
        QVERIFY(!CatalogueIndex::browsing("", "All", false));
        QVERIFY(CatalogueIndex::browsing(" ", "All", false));
        QVERIFY(CatalogueIndex::browsing("", "PIZZA", false));
        QVERIFY(CatalogueIndex::browsing("", "All", true));
    }

    // The query stays while the menu is replaced. An index kept from the old list would still give
    // four matches and positions that do not exist in the new one.
    void stateFollowsAReloadedMenu()
    {
        OrderFixture f;
        f.make();
        auto& s = f.s();
        s.shopData.setProductsForTest(menu());
        s.searchQuery = QStringLiteral("pizza");
        QCOMPARE(s.browseResult().main.size(), 4);  // the sku "Pizza" matches too
        s.shopData.setProductsForTest(J(R"([{"id":9,"name":"Pizza Roll","sku":"X"}])"));
        QCOMPARE(s.browseResult().main.size(), 1);
        QCOMPARE(s.categoryCodes(), QStringList{"X"});
    }

    // Codes in one case are rewritten word by word, with underscores and runs of blanks becoming
    // one blank. A code that already mixes cases is taken as written by hand and kept.
    void labels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("capitals") << "NON_VEG_STARTERS"
                                  << "Non Veg Starters";
        QTest::newRow("small, double blank") << "main  course"
                                             << "Main Course";
        QTest::newRow("digits kept") << "PIZZA-2"
                                     << "Pizza-2";
        QTest::newRow("mixed case unchanged") << "South Indian"
                                              << "South Indian";
    }
    void labels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(CatalogueIndex::_prettyCategoryLabel(code), label);
    }

    // "NONVEG" also contains "VEG", so the non-veg test has to win over the veg one. Case and the
    // separator, be it dash, underscore or nothing, make no difference.
    void dietMarks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("mark");
        QTest::newRow("Non-Veg Starters") << "Non-Veg Starters" << int(DietMark::NonVeg);
        QTest::newRow("NONVEG") << "NONVEG" << int(DietMark::NonVeg);
        QTest::newRow("non_veg") << "non_veg" << int(DietMark::NonVeg);
        QTest::newRow("VEG_SOUP") << "VEG_SOUP" << int(DietMark::Veg);
        QTest::newRow("VEGAN") << "VEGAN" << int(DietMark::Veg);
        QTest::newRow("Desserts") << "Desserts" << int(DietMark::None);
        QTest::newRow("empty") << "" << int(DietMark::None);
    }
    void dietMarks()
    {
        QFETCH(QString, code);
        QFETCH(int, mark);
        QCOMPARE(int(CatalogueIndex::_skuDietDot(code)), mark);
    }

    // The limits themselves belong to the smaller count: 1500 gives 6 columns and 1501 gives 7,
    // and 520 gives 2 where 521 gives 3.
    void columns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1501") << 1501.0 << 7;
        QTest::newRow("1500") << 1500.0 << 6;
        QTest::newRow("1001") << 1001.0 << 5;
        QTest::newRow("761") << 761.0 << 4;
        QTest::newRow("521") << 521.0 << 3;
        QTest::newRow("520") << 520.0 << 2;
    }
    void columns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(CatalogueIndex::columnsFor(width), columns);
    }

    void cardLabels_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("from");
        QTest::addColumn<QString>("kind");
        // A small price of 0 means that there is no such size, so the selling price is shown,
        // without "from".
        QTest::newRow("plain, selling price")
            << R"({"id":1,"name":"Tea","sku":"BEV","price_small":0,"selling_price":180})"
            << "BEV" << int(DietMark::None) << "₹180" << false << "";
        // The diet words leave the subtitle and become the mark, and the text price "149.5" is
        // read as a number and rounded to 150.
        QTest::newRow("sizes")
            << R"({"id":1,"name":"Pizza","sku":"Main Course - Non Veg","price_small":"149.5","price_medium":220})"
            << "MAIN COURSE" << int(DietMark::NonVeg) << "₹150" << true << "SIZES";
        // With the diet word taken out nothing is left for a label, and a price that is not a
        // number counts as 0.
        QTest::newRow("veg only: no label") << R"({"id":1,"name":"Dal","sku":"veg","selling_price":"abc"})"
                                            << "" << int(DietMark::Veg) << "₹0" << false << "";
        // "From" takes the lowest size price there is, 329; the selling price of 0 must not win as
        // the least.
        QTest::newRow("medium and large only: from the least")
            << R"({"id":1,"name":"Farmhouse","sku":"PIZZA","selling_price":0,"price_medium":329,"price_large":479})"
            << "PIZZA" << int(DietMark::None) << "₹329" << true << "SIZES";
        QTest::newRow("brackets")
            << R"j({"id":1,"name":"Wings","sku":"Starters (Non-Veg)","selling_price":90,"addons":["Dip"]})j"
            << "STARTERS" << int(DietMark::NonVeg) << "₹90" << false << "ADD-ONS";
        // The subtitle counts parts and not units: two burgers and a Coke are 2 items.
        QTest::newRow("combo wins over add-ons")
            << R"({"id":1,"name":"Meal","sku":"COMBO","is_combo":"1","addons":["Dip"],"combo_items":[{"name":"Burger","qty":2},{"name":"Coke"}]})"
            << "2 ITEMS INSIDE" << int(DietMark::None) << "₹0" << false << "COMBO";
        // A part without a name is not counted, yet the product remains a combo.
        QTest::newRow("combo without named parts")
            << R"({"id":1,"name":"Meal","is_combo":true,"combo_items":[{"qty":2}]})"
            << "0 ITEMS INSIDE" << int(DietMark::None) << "₹0" << false << "COMBO";
        // Text "1" and a real true make a combo; the word "true" does not, and its parts are then
        // ignored.
        QTest::newRow("is_combo as text true is no combo")
            << R"({"id":1,"name":"Meal","is_combo":"true","combo_items":[{"name":"A"}]})"
            << "" << int(DietMark::None) << "₹0" << false << "";
    }
    void cardLabels()
    {
        QFETCH(QString, product);
        QFETCH(QString, subtitle);
        QFETCH(int, mark);
        QFETCH(QString, price);
        QFETCH(bool, from);
        QFETCH(QString, kind);
        const auto c = ProductCardInfo::of(J(product.toStdString()));
        QCOMPARE(c.subtitle(), subtitle);
        QCOMPARE(int(c.diet), mark);
        QCOMPARE(c.priceText(), price);
        QCOMPARE(c.showsFrom(), from);
        QCOMPARE(c.kindPill(), kind);
    }

    // Initials of the first two words, in capitals. Tabs part words just as blanks do, and a blank
    // name still needs a sign to show.
    void monograms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("monogram");
        QTest::newRow("three words") << "Paneer Tikka Masala"
                                     << "PT";
        QTest::newRow("one word") << "lassi"
                                  << "L";
        QTest::newRow("blank") << "   "
                               << "?";
        QTest::newRow("runs of blanks") << "  masala \t chai "
                                        << "MC";
    }
    void monograms()
    {
        QFETCH(QString, name);
        QFETCH(QString, monogram);
        QCOMPARE(ProductCardInfo::_monogram(name), monogram);
    }

    void flight()
    {
        // The height of the arc depends on the distance: 70 with no distance at all, 82 over 100
        // and 220 over 1000.
        QCOMPARE(addflight::lift(QPointF(10, 10), QPointF(10, 10)), 70.0);
        QCOMPARE(addflight::lift(QPointF(0, 0), QPointF(1000, 0)), 220.0);
        QCOMPARE(addflight::lift(QPointF(0, 0), QPointF(100, 0)), 82.0);
        // The path has to start and end exactly on the given points, or the chip would jump at
        // either end.
        QCOMPARE(addflight::point(QPointF(0, 100), QPointF(200, 300), 0), QPointF(0, 100));
        QCOMPARE(addflight::point(QPointF(0, 100), QPointF(200, 300), 1), QPointF(200, 300));
        // Widget y grows downwards, so a y below 100 lies above the start, the higher of the two
        // ends.
        QVERIFY(addflight::point(QPointF(0, 100), QPointF(200, 300), 0.5).y() < 100);  // arcs above the higher end
        QCOMPARE(addflight::opacity(0.5), 1.0);
        QCOMPARE(addflight::opacity(0.9), 0.5);
        QCOMPARE(addflight::monogram(QStringLiteral("Paneer Tikka Masala")), QStringLiteral("PT"));
        QCOMPARE(addflight::monogram(QStringLiteral("lassi")), QStringLiteral("L"));
        // A blank name gives "+" here, unlike the "?" on the product card.
        QCOMPARE(addflight::monogram(QStringLiteral("  ")), QStringLiteral("+"));
    }

    void tints()
    {
        // Empty seed: accent red; products of one sku share a tint; the name seeds when no sku.
        QCOMPARE(ProductCardInfo::_seedTint("", ""), 0xFFE5303Bu);
        // The SKU takes precedence over the name, so Tea and Coffee match although their names
        // differ.
        QCOMPARE(ProductCardInfo::_seedTint("BEV", "Tea"), ProductCardInfo::_seedTint("BEV", "Coffee"));
        QCOMPARE(ProductCardInfo::_seedTint("", "A"), 0xFFEC8C1Cu);  // 65 mod 8 = 1
    }
};

POS_TEST_CLASS(CatalogueSearchTest)
#include "test_catalogue_search.moc"
