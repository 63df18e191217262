#include "manager/model/addons_model.h"
#include "manager/model/bulk_addons_model.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
Json parse(const char* text) { return json::parse(std::string_view(text)).value(); }
QString s(const Json& v) { return QString::fromStdString(json::dump(v)); }

const char* kRaws =
    R"([{"id":1,"name":"Cheese","unit_type":"Kg","stock":2.5},{"id":"2","name":"Milk","unit_type":"Ml","stock":900},
  {"id":3,"name":"Sugar","unit_type":"Gm","stock":0},{"id":4,"name":"Bun","unit_type":"Pcs","stock":30},{"id":5,"name":"Oil","unit_type":"Liter","stock":1}])";
}  // namespace

// The add-ons dialog's and the bulk add-ons page's rules: unit conversion
// within a kind only, stored rows and missing materials, the request bodies.
class AddonsModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversion_data()
    {
        QTest::addColumn<QString>("material");  // raw id
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<double>("sent");  // -1: refused
        QTest::newRow("500 g on Kg") << "1"
                                     << "g"
                                     << "500" << 0.5;
        QTest::newRow("2 l on Ml") << "2"
                                   << "l"
                                   << "2" << 2000.0;
        QTest::newRow("0.33333 kg on Gm") << "3"
                                          << "kg"
                                          << "0.33333" << 333.33;
        QTest::newRow("1.5 kg on Kg") << "1"
                                      << "kg"
                                      << "1.5" << 1.5;
        QTest::newRow("3 pieces on Pcs") << "4"
                                         << "unit"
                                         << "3" << 3.0;
        QTest::newRow("250 ml on Liter") << "5"
                                         << "ml"
                                         << "250" << 0.25;
        QTest::newRow("a count into weight") << "1"
                                             << "unit"
                                             << "3" << -1.0;
        QTest::newRow("volume into weight") << "3"
                                            << "ml"
                                            << "250" << -1.0;
        QTest::newRow("weight into volume") << "2"
                                            << "g"
                                            << "10" << -1.0;
        QTest::newRow("weight into a count") << "4"
                                             << "g"
                                             << "10" << -1.0;
        QTest::newRow("zero in any unit") << "1"
                                          << "unit"
                                          << "0" << 0.0;
        QTest::newRow("two points count as 0") << "1"
                                               << "kg"
                                               << "1.2.3" << 0.0;
    }
    void conversion()
    {
        QFETCH(QString, material);
        QFETCH(QString, unit);
        QFETCH(QString, qty);
        QFETCH(double, sent);
        AddonsModel m(parse(R"({"id":9,"name":"Burger"})"), parse(kRaws));
        m.chooseItem(0, material);
        m.rows[0].unit = unit;
        m.rows[0].qty = qty;
        const Json body = m.request();
        if (sent < 0) {
            QVERIFY(!m._baseQty(m.rows[0]));
            QVERIFY(!m.saveError().isEmpty());
            QCOMPARE(m.saveError(), m._preview(m.rows[0]));
        } else {
            QCOMPARE(m.saveError(), QString());
            QCOMPARE(body["addons"][0]["quantity_used"].get<double>(), sent);
        }
    }

    void refusalMessages()
    {
        AddonsModel m(parse(R"({"id":9})"), parse(kRaws));
        m.chooseItem(0, QStringLiteral("1"));
        m.rows[0].unit = QStringLiteral("unit");
        m.rows[0].qty = QStringLiteral("2");
        QCOMPARE(m.saveError(), QStringLiteral("Cheese is kept by weight: enter its quantity in g or kg."));
        m.chooseItem(0, QStringLiteral("4"));
        m.rows[0].unit = QStringLiteral("ml");
        QCOMPARE(m.saveError(), QStringLiteral("Bun is counted in pcs: choose \"pcs\" as the unit."));
    }

    void storedRowsAndBody()
    {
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
        QCOMPARE(m.rows[1].unit, QStringLiteral("g"));
        QCOMPARE(m._preview(m.rows[1]), QString::fromUtf8("Priced add-on only \u2014 no stock deducted."));
        QCOMPARE(m._unitOptions(m.rows[0]).back().second, QStringLiteral("Piece / unit"));

        m.addRow();
        m.chooseItem(2, QStringLiteral("__new__"));
        m.rows[2].newName = QStringLiteral(" Extra Cheese ");
        m.rows[2].unit = QStringLiteral("kg");
        m.rows[2].qty = QStringLiteral("2");
        m.rows[2].price = QStringLiteral("1.2.3");
        m.addRow();  // left on "— Select item —"
        QCOMPARE(m._preview(m.rows[2]), QStringLiteral("= 2 kg deducted per sale"));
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
        m.removeRow(0);
        QCOMPARE(s(m.request()), QStringLiteral(R"({"product_id":9,"variant":"large","addons":[]})"));
        m.switchTo(QStringLiteral("base"));  // tabs load the rows as stored
        QCOMPARE(int(m.rows.size()), 2);
    }

    void noVariantsAndMissingMaterial()
    {
        AddonsModel m(parse(R"({"id":4,"addon_variants":null})"), parse(kRaws));
        QCOMPARE(m._variant, QStringLiteral("base"));
        QCOMPARE(m._label(), QStringLiteral("Base (all sizes)"));
        QCOMPARE(int(m.rows.size()), 1);

        AddonsModel gone(
            parse(
                R"j({"id":4,"addon_variants":[{"key":"base","label":"Base (all sizes)","rows":[{"raw_material_id":77,"quantity_used":2}]}]})j"),
            parse(kRaws));
        const AddonRow& row = gone.rows[0];
        QVERIFY(gone.missing(row));
        QCOMPARE(gone.itemOptions(row)[1],
                 (std::pair<QString, QString>{QStringLiteral("77"), QString::fromUtf8("\u26A0 Missing item #77")}));
        QCOMPARE(gone.stockLine(row), QString());
        QCOMPARE(gone.saveError(),
                 QStringLiteral("An add-on's item (#77) is no longer in your raw materials. Choose another item or "
                                "remove that add-on."));
        gone.chooseItem(0, QStringLiteral("4"));
        QCOMPARE(gone.saveError(), QString());
        QCOMPARE(gone.rows[0].unit, QStringLiteral("unit"));
    }

    void numberText_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("3") << 3.0 << "3";
        QTest::newRow("0.125") << 0.125 << "0.125";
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
        QVERIFY(!m.apply(parse(R"({"products":{}})"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(m.apply(
            parse(R"({"products":[{"id":"3","name":"Pizza","sku":"PZ01","sizes":["small","medium"],"addons":["Cheese"]},
            {"id":4,"name":"Pasta","sku":"PZ02","sizes":["large"]}],"materials":["Cheese","Olives"],
            "sizes":{"regular":"Regular","small":"Small","medium":"Medium","large":"Large"}})")));
        QCOMPARE(m.chipKeys(), (QStringList{"regular", "small", "medium", "large"}));
        QCOMPARE(m.products[0].id, qint64(3));
        QCOMPARE(m.products[1].addons, QStringList());
        m._toggleSize(QStringLiteral("medium"));
        m._toggleSize(QStringLiteral("regular"));
        m._toggleSize(QStringLiteral("medium"));
        QCOMPARE(m.ticked, (QStringList{"regular", "small", "medium", "large"}));
        QVERIFY(!m.apply(parse(R"({"products":[],"sizes":[]})")));  // a broken reload keeps what is held
        QCOMPARE(int(m.products.size()), 2);
    }

    void bulkMissingSizeCanBeUnticked()
    {
        BulkAddonsModel m;
        QVERIFY(m.apply(parse(
            R"({"products":[],"materials":[],"sizes":{"regular":"Regular","small":"Small","medium":"Medium"}})")));
        QCOMPARE(m.chipKeys(), (QStringList{"regular", "small", "medium", "large"}));
        QCOMPARE(m.sizeLabel(QStringLiteral("large")), QStringLiteral("large"));
        m._toggleSize(QStringLiteral("large"));
        QCOMPARE(m.ticked, (QStringList{"small", "medium"}));
        QCOMPARE(m.chipKeys(), (QStringList{"regular", "small", "medium"}));
    }

    void bulkSendsTheCountedRows()
    {
        BulkAddonsModel m;
        QVERIFY(
            m.apply(parse(R"({"products":[{"id":3,"name":"Pizza","sku":"PZ01","sizes":["small","medium"],"addons":[]},
            {"id":4,"name":"Pasta","sku":"PZ02","sizes":["small","medium","large"],"addons":[]},
            {"id":5,"name":"Soup","sku":"SP","sizes":[],"addons":[]}],"materials":["Cheese","cheddar","Olives"],
            "sizes":{"small":"Small","medium":"Medium","large":"Large"}})")));
        m.rows[0].name = QStringLiteral(" Cheese ");
        m.setSame(0, QStringLiteral("20"));
        QCOMPARE(m.rows[0].priceOf(QStringLiteral("large")), QStringLiteral("20"));
        m.rows[0].price(QStringLiteral("small")) = QStringLiteral("12.50");
        m.rows[0].price(QStringLiteral("medium")) = QStringLiteral(" ");
        m.rows.push_back({});
        m.rows[1].name = QStringLiteral("Olives");
        m.rows[1].price(QStringLiteral("small")) = QStringLiteral("0");  // not ready
        m.rows.push_back({});
        m.rows[2].price(QStringLiteral("small")) = QStringLiteral("5");  // no name: not ready
        QVERIFY(!m.canApply(false));                                     // nothing selected

        QCOMPARE(m._selectSkus(QStringLiteral("pz01, PZ02 ;pz99")), QStringList{QStringLiteral("pz99")});
        QCOMPARE(m.selected, (std::vector<qint64>{3, 4}));
        QVERIFY(m.canApply(false));
        QVERIFY(!m.canApply(true));
        QCOMPARE(m._clean(), (std::vector<int>{0}));
        QCOMPARE(
            s(m.request()),
            QStringLiteral(
                R"({"product_ids":[3,4],"addons":[{"name":"Cheese","prices":{"small":"12.50","medium":null,"large":"20"}}]})"));

        m.onlyAllSizes = true;
        QCOMPARE(m._visible(), (std::vector<int>{1}));
        m.clearAll();
        m._selectVisible(true);
        QCOMPARE(m.selected, (std::vector<qint64>{4}));
        m.onlyAllSizes = false;
        m.search = QStringLiteral(" SOUP");
        QCOMPARE(m._visible(), (std::vector<int>{2}));
        m._selectVisible(true);
        m.search.clear();
        m._selectVisible(false);
        QVERIFY(m.selected.empty());
        QCOMPARE(m.suggestions(QStringLiteral("CHE")), (QStringList{"Cheese", "cheddar"}));
        m.applied();
        QCOMPARE(int(m.rows.size()), 1);
        QCOMPARE(m.ticked, (QStringList{"small", "medium", "large"}));
    }
};

POS_TEST_CLASS(AddonsModelTest)
#include "test_addons_model.moc"
