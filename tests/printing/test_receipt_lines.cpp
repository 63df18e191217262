/*
 * Checks how receipt lines are merged and how the parts of a combo are read, printed and copied to
 * a cart line. The tests are tables of JSON input and expected output, run directly on
 * mergeReceiptLines and ComboLines without a printer or stored settings. The combo tests follow
 * one path: parts come from a list or a text, and are then multiplied and wrapped for paper.
 */
#include "printing/combo_lines.h"
#include "printing/receipt_merge.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

// Test data columns keep their values through Qt's meta-type system, so the list type is declared
// to it.
Q_DECLARE_METATYPE(QList<ComboPart>)

class ReceiptMergeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<Json>("in");
        QTest::addColumn<Json>("out");
        // Name and variant match without regard to case or outer blanks, and 250 equals "250.00".
        // The first two lines add up to 2 + 1 = 3 and keep the first line's spelling.
        QTest::newRow("case, blanks, 250 vs \"250.00\"; a note keeps its own line")
            << J(R"([{"id":1,"name":"Paneer Tikka","variant":"Half","notes":"","price":250,"qty":2},
                     {"id":1,"name":"paneer tikka ","variant":"half","notes":"","price":"250.00","qty":1},
                     {"id":1,"name":"Paneer Tikka","variant":"Half","notes":"less spicy","price":250,"qty":1}])")
            << J(R"([{"id":1,"name":"Paneer Tikka","variant":"Half","notes":"","price":250,"qty":3},
                     {"id":1,"name":"Paneer Tikka","variant":"Half","notes":"less spicy","price":250,"qty":1}])");
        // Both prices round to 100.00, and the merged line keeps the first price unrounded. In the
        // next row 99.994 rounds to 99.99, so the lines stay apart.
        QTest::newRow("99.999 and 100 agree to two decimals")
            << J(R"([{"id":2,"price":99.999,"qty":1},{"id":2,"price":100,"qty":1}])")
            << J(R"([{"id":2,"price":99.999,"qty":2}])");
        QTest::newRow("99.994 and 100 do not")
            << J(R"([{"id":2,"price":99.994,"qty":1},{"id":2,"price":100,"qty":1}])")
            << J(R"([{"id":2,"price":99.994,"qty":1},{"id":2,"price":100,"qty":1}])");
        QTest::newRow("fractions: 1.5+1.5 whole, 1.5+1 real, a word counts 0")
            << J(R"([{"id":3,"qty":1.5},{"id":3,"qty":1.5},{"id":4,"qty":1.5},{"id":4,"qty":1},{"id":5,"qty":"two"},{"id":5,"qty":3}])")
            << J(R"([{"id":3,"qty":3},{"id":4,"qty":2.5},{"id":5,"qty":3}])");
        // The first line's missing sent_qty counts as 0, giving 0 + 2 = 2.
        QTest::newRow("sent_qty from the second line; no quantity key made")
            << J(R"([{"id":6,"qty":1},{"id":6,"qty":1,"sent_qty":2}])") << J(R"([{"id":6,"qty":2,"sent_qty":2}])");
        QTest::newRow("product_id stands for a missing id")
            << J(R"([{"product_id":7,"qty":1},{"id":7,"qty":1}])") << J(R"([{"product_id":7,"qty":2}])");
        QTest::newRow("SKU compares with case") << J(R"([{"id":8,"sku":"a","qty":1},{"id":8,"sku":"A","qty":1}])")
                                                << J(R"([{"id":8,"sku":"a","qty":1},{"id":8,"sku":"A","qty":1}])");
        QTest::newRow("not maps disappear") << J(R"([1,"x",null,{"id":9,"qty":1}])") << J(R"([{"id":9,"qty":1}])");
        QTest::newRow("empty") << J("[]") << J("[]");
    }
    void merge()
    {
        QFETCH(Json, in);
        // The copy shows that merging leaves its input unchanged.
        const Json before = in;
        QTEST(mergeReceiptLines(in), "out");
        QCOMPARE(in, before);
    }

    void parts_data()
    {
        QTest::addColumn<Json>("item");
        QTest::addColumn<QList<ComboPart>>("parts");
        QTest::newRow("entry: blanks, label, qty as text")
            << J(R"({"combo_items":[{"name":" Coke ","variant_label":"Large","qty":"2"}]})")
            << QList<ComboPart>{{"Coke (Large)", 2}};
        // The raw string needs the j delimiter because the text contains a closing bracket
        // followed by a quote, which would end a plain one.
        QTest::newRow("label already in the name")
            << J(R"j({"combo_items":[{"name":"Coke (Large)","variant_label":"Large"}]})j")
            << QList<ComboPart>{{"Coke (Large)", 1}};
        QTest::newRow("odd quantities count 1")
            << J(R"({"combo_items":[{"name":"A","qty":0},{"name":"B","qty":-1},{"name":"C","qty":2.5},{"name":"D"}]})")
            << QList<ComboPart>{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}};
        // Entries with blank names are dropped. Once none is left, the text is split at the plus
        // signs, with "x" or "×" after a count and 1 where no count is given.
        QTest::newRow("blank names fall back to the text")
            << J(R"({"combo_items":[{"name":"  "}],"comboItemsText":"2 x Veg Burger + 1 × Coke + Fries"})")
            << QList<ComboPart>{{"Veg Burger", 2}, {"Coke", 1}, {"Fries", 1}};
        QTest::newRow("combo_text when comboItemsText is absent")
            << J(R"({"combo_items":[],"combo_text":"2x Burger"})") << QList<ComboPart>{{"Burger", 2}};
        QTest::newRow("no blank after x") << J(R"({"comboItemsText":"2xBurger"})") << QList<ComboPart>{{"2xBurger", 1}};
        // A count of 0 in the text is kept, whereas a qty of 0 in combo_items becomes 1.
        QTest::newRow("leading zero as written")
            << J(R"({"comboItemsText":"0 x Coke"})") << QList<ComboPart>{{"Coke", 0}};
        QTest::newRow("not a map") << J(R"([1])") << QList<ComboPart>{};
    }
    void parts()
    {
        QFETCH(Json, item);
        QTEST(ComboLines::parts(item), "parts");
    }

    void printLines_data()
    {
        QTest::addColumn<Json>("item");
        QTest::addColumn<int>("q");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // The part's own count times the line quantity: 2 x 3 = 6.
        QTest::newRow("multiplied") << J(R"({"comboItemsText":"2 x Veg Burger"})") << 3 << 32
                                    << QStringList{"  > 6 x Veg Burger"};
        QTest::newRow("q 0 counts 1") << J(R"({"comboItemsText":"2 x Veg Burger"})") << 0 << 32
                                      << QStringList{"  > 2 x Veg Burger"};
        // The 20 letters split into 8 + 8 + 4. With the indent of 4 a row takes 12 characters, so
        // pieces don't shrink to fit the width of 10.
        QTest::newRow("long word cut at 8") << J(R"({"comboItemsText":"ABCDEFGHIJKLMNOPQRST"})") << 1 << 10
                                            << QStringList{"  > 1 x", "    ABCDEFGH", "    IJKLMNOP", "    QRST"};
    }
    void printLines()
    {
        QFETCH(Json, item);
        QFETCH(int, q);
        QFETCH(int, width);
        QTEST(ComboLines::printLines(item, q, width), "lines");
    }

    void cartFields()
    {
        // The text "1" counts as the combo flag, and the stray 5 is dropped, leaving one item.
        const Json combo = J(R"({"is_combo":"1","combo_items":[{"name":"Coke","qty":1},5]})");
        const Json fields = ComboLines::cartFieldsFor(combo);
        QCOMPARE(fields["combo_items"].size(), size_t(1));
        QCOMPARE(fields["comboItemsText"], Json("1 x Coke"));
        QCOMPARE(ComboLines::cartFieldsFor(J(R"({"is_combo":1,"combo_items":[]})")), Json::object());
        // "yes" is not taken as the flag, so nothing is copied although there is an item.
        QCOMPARE(ComboLines::cartFieldsFor(J(R"({"is_combo":"yes","combo_items":[{"name":"A"}]})")), Json::object());
    }
};

POS_TEST_CLASS(ReceiptMergeTest)
#include "test_receipt_lines.moc"
