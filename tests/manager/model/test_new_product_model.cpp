/*
 * Runs the new-product form's inputs through its validation, body building, unit wording and
 * barcode functions, and checks when an upload keeps or changes its client id. The inputs start
 * from a shared base whose name and SKU carry stray spaces, so trimming is tested along the way.
 * Request bodies are compared as dumped JSON text, which makes key order, missing keys and the
 * difference between null and an empty string part of the expectation.
 */
#include "manager/model/product_create.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
QString newProductText(const Json& v) { return QString::fromStdString(json::dump(v)); }
// Sets just the name and SKU. The "bag" and "50" seen in the expected bodies come from the
// defaults of NewProductInputs, so changing those defaults breaks rows that never mention a unit.
NewProductInputs named()
{
    NewProductInputs in;
    in.name = QStringLiteral(" Urea ");
    in.sku = QStringLiteral("U1 ");
    return in;
}
}  // namespace

// The new-product form's rules: what stops a submit, the create body and
// its keys, the unit wording, the barcode field's filter and the upload's client id.
class NewProductModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty error text means that the form may be sent. Text made of spaces counts as missing,
    // and the name is checked before the SKU, so a form lacking both reports the name.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("error");
        QTest::newRow("spaces only") << "   "
                                     << "U1"
                                     << "Product Name is required.";
        QTest::newRow("name before sku") << ""
                                         << ""
                                         << "Product Name is required.";
        QTest::newRow("no sku") << "Urea"
                                << " "
                                << "Choose or add a SKU / code.";
        QTest::newRow("ready") << "Urea"
                               << "U1"
                               << "";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(QString, sku);
        QFETCH(QString, error);
        NewProductInputs in;
        in.name = name;
        in.sku = sku;
        QCOMPARE(stock::newProductError(in), error);
    }

    // The variant column selects which inputs body() adds to the base: 0 adds nothing, 1 fills the
    // retail fields and 2 turns on portions.
    void body_data()
    {
        QTest::addColumn<bool>("barcodes");
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("body");
        // Blank fields are not treated alike: barcode is sent as "", stock and cost as null, and
        // the selling and loose prices are left out.
        QTest::newRow("retail, blanks")
            << true << false << 0
            << R"({"name":"Urea","sku":"U1","barcode":"","unit_type":"bag","unit_value":"50","stock_quantity":null,"price_per_unit":null,"allow_loose_sale":false})";
        // Without barcode support the key is absent altogether, not sent as an empty text.
        QTest::newRow("no barcode support")
            << false << false << 0
            << R"({"name":"Urea","sku":"U1","unit_type":"bag","unit_value":"50","stock_quantity":null,"price_per_unit":null,"allow_loose_sale":false})";
        // Typed numbers travel as trimmed text, so "10.50" keeps its final zero. The empty unit
        // value becomes null.
        QTest::newRow("typed texts")
            << true << false << 1
            << R"({"name":"Urea","sku":"U1","barcode":"890-1","unit_type":"kg","unit_value":null,"stock_quantity":"10.50","price_per_unit":"40","selling_price":"45","price_per_sub_unit":"0.05","allow_loose_sale":true})";
        // Small, medium and large are sent together, blank ones as "". Extra large holds just
        // spaces here and its key is dropped.
        QTest::newRow("portions, only small")
            << false << true << 2
            << R"({"name":"Urea","sku":"U1","unit_type":"plate","unit_value":"2","stock_quantity":null,"price_per_unit":null,"allow_loose_sale":false,"has_portions":true,"price_small":"80","price_medium":"","price_large":""})";
        // Uses the same inputs as the row before; with restaurant mode off, the portions flag and
        // its prices are ignored.
        QTest::newRow("portions outside restaurant mode")
            << false << false << 2
            << R"({"name":"Urea","sku":"U1","unit_type":"plate","unit_value":"2","stock_quantity":null,"price_per_unit":null,"allow_loose_sale":false})";
    }
    void body()
    {
        QFETCH(bool, barcodes);
        QFETCH(bool, restaurant);
        QFETCH(int, variant);
        QFETCH(QString, body);
        NewProductInputs in = named();
        if (variant == 1) {
            in.barcode = QStringLiteral(" 890-1 ");
            in.unit = {QStringLiteral("kg"), QString()};
            in.quantity = QStringLiteral(" 10.50");
            in.cost = QStringLiteral("40");
            in.sell = QStringLiteral("45 ");
            in.loose = QStringLiteral("0.05");
            in.allowLoose = true;
        } else if (variant == 2) {
            in.unit = {QStringLiteral("plate"), QStringLiteral("2")};
            in.portions = true;
            in.small = QStringLiteral("80");
            in.extraLarge = QStringLiteral("  ");
        }
        QCOMPARE(newProductText(stock::productCreateForm(in, barcodes, restaurant)), body);
    }

    // Kg is measured ("in Kg") while bags and plates are counted ("how many"). The loose note
    // names the smaller unit sold: a bag is split by the Kg and a plate into halves.
    void unitNotes_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("loose");
        QTest::newRow("kg") << "kg"
                            << "(in Kg)"
                            << "Kg"
                            << "(optional, per Kg)";
        QTest::newRow("bag") << "bag"
                             << "(how many Bag)"
                             << "Bag"
                             << "(optional, per Kg)";
        QTest::newRow("plate") << "plate"
                               << "(how many Plate)"
                               << "Plate"
                               << "(optional, per Half Plate)";
        // An unrecognised unit takes the wording of a bag in all three functions.
        QTest::newRow("unknown as bag") << "zz"
                                        << "(how many Bag)"
                                        << "Bag"
                                        << "(optional, per Kg)";
    }
    void unitNotes()
    {
        QFETCH(QString, unit);
        QFETCH(QString, qty);
        QFETCH(QString, word);
        QFETCH(QString, loose);
        QCOMPARE(stock::quantityNote(unit), qty);
        QCOMPARE(stock::unitWord(unit), word);
        QCOMPARE(stock::looseNote(unit), loose);
    }

    void barcodeField()
    {
        // The space and the # are dropped, while letters, digits and the signs - _ . / pass.
        QCOMPARE(stock::barcodeFilter(QStringLiteral("89 01#23-a_b.c/d")), QStringLiteral("890123-a_b.c/d"));
        // Longer input is cut at 64 characters, not rejected.
        QCOMPARE(stock::barcodeFilter(QString(70, QLatin1Char('7'))).size(), qsizetype(64));
        // The escapes are Devanagari digits, which a general Unicode digit test would let through.
        QCOMPARE(stock::barcodeFilter(QString::fromUtf8("\u0966\u0967A")), QStringLiteral("A"));  // no other digits
        const std::optional<QString> next = QStringLiteral("8901234500017");
        // The field is trimmed before it is compared with the next number, so a trailing space
        // still counts as the automatic barcode.
        QCOMPARE(stock::barcodeNote(QStringLiteral("8901234500017 "), next),
                 QString::fromUtf8("(auto \u2014 next in sequence)"));
        QCOMPARE(stock::barcodeNote(QString(), next), QStringLiteral("(type or scan your own, or use next)"));
        // An empty field with no next number must not count as a match between two absent values.
        QCOMPARE(stock::barcodeNote(QString(), std::nullopt), QStringLiteral("(type or scan your own, or use next)"));
    }

    // The id belongs to a body: it stays the same while the body does and changes when the body
    // changes, so a retry can be told from a new product.
    void clientIdFollowsTheBody()
    {
        UploadAttempt a;
        const Json one = stock::productCreateForm(named(), true, false);
        const QString first = a.idFor(one);
        QCOMPARE(first.size(), qsizetype(36));
        QCOMPARE(a.idFor(one), first);  // a retry of the same upload
        NewProductInputs other = named();
        other.name = QStringLiteral("Urea 2");
        const QString second = a.idFor(stock::productCreateForm(other, true, false));
        QVERIFY(second != first);
        // Confirming ends the attempt. The same body sent afterwards gets a fresh id, so adding an
        // identical product on purpose is not taken for a retry.
        a.confirmed();
        QVERIFY(a.idFor(stock::productCreateForm(other, true, false)) != second);
    }
};

POS_TEST_CLASS(NewProductModelTest)
#include "test_new_product_model.moc"
