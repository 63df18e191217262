/*
 * Checks the JSON records behind a restaurant order: how a stored cart line yields a quantity, an
 * amount and a shown name, and how lines become a bill, a receipt and a kitchen ticket. Most tests
 * come in pairs, where a _data function lists rows of JSON text with the expected results and
 * QtTest runs the function of the same name once per row. A row is parsed to Json, read through
 * the typed records and the free helpers, and both must agree. Later tests cover combos, layout
 * widths, ticket titles and product picture names and addresses.
 */
#include "core/deployment.h"
#include "core/money.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/product_images.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/cart_line_row.h"
#include "restaurant/tables/model/board_layout.h"
#include "restaurant/tables/model/live_table.h"
#include "support/json_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QTest>

class ResOrderRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The signature joins "id|qty" pairs with commas. Lines are put in a fixed order first, so the
    // same cart listed the other way round gives the same text; 12 stands before 7, as it does
    // when ids are compared as text.
    void signature_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << R"([{"id":12,"qty":2},{"id":7}])"
                                 << "12|2,7|1";
        QTest::newRow("order ignored") << R"([{"id":7},{"id":12,"qty":2}])"
                                       << "12|2,7|1";
        QTest::newRow("empty") << "[]"
                               << "";
        // The number is written as it is stored, so 2.0 gives "3|2.0" while a stored 2 gives "|2"
        // as in the first row. Two carts equal in value can therefore differ in signature.
        QTest::newRow("stored double") << R"([{"id":3,"qty":2.0}])"
                                       << "3|2.0";
        // A missing id becomes the word null and a null quantity counts 1, giving "null|1". Ids
        // and quantities held as text lose their quotes, so "5" and "4" give "5|4".
        QTest::newRow("null qty, missing id") << R"([{"qty":null},{"id":"5","qty":"4"}])"
                                              << "5|4,null|1";
    }
    void signature()
    {
        // QFETCH finds the column by this name and type, so both must match the addColumn calls in
        // the _data function.
        QFETCH(QString, lines);
        QFETCH(QString, expected);
        QCOMPARE(cart::signature(*json::parse(lines)), expected);
    }

    // One quantity rule: a ticket's line reads the same count and amount on
    // every path that shows or bills it (the screen's badge, the rail and
    // held counts, the board's bill base, the bill, the receipt, the kitchen
    // ticket, the pending panel, the cart row): "qty", else "quantity", as a
    // whole number; 1 when missing or not whole, never 0 and never truncated.
    void oneQuantityRule_data()
    {
        QTest::addColumn<QString>("line");
        // The column type must match the type put into the row exactly, which is why the counts
        // below are wrapped in qint64() instead of being plain int literals.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("amount");
        QTest::newRow("plain") << R"({"price":120.5,"qty":2})" << qint64(2) << 241.0;
        QTest::newRow("no qty") << R"({"price":40})" << qint64(1) << 40.0;
        QTest::newRow("numbers as text") << R"({"price":"12.5","qty":"4"})" << qint64(4) << 50.0;
        QTest::newRow("whole double") << R"({"price":10,"qty":2.0})" << qint64(2) << 20.0;
        QTest::newRow("unreadable qty") << R"({"price":60,"qty":"two"})" << qint64(1) << 60.0;
        QTest::newRow("quantity without qty") << R"({"price":"100","quantity":3})" << qint64(3) << 300.0;
        // 2.5 is not whole, so the count is 1 and the amount 100 x 1 = 100. Truncating would give
        // 200 and keeping the fraction 250.
        QTest::newRow("fraction counts 1") << R"({"price":100,"qty":2.5})" << qint64(1) << 100.0;
        QTest::newRow("fraction as text counts 1") << R"({"price":100,"qty":"2.5"})" << qint64(1) << 100.0;
        QTest::newRow("qty wins over quantity") << R"({"price":10,"qty":2,"quantity":3})" << qint64(2) << 20.0;
        // A missing price counts as 0, so the amount is 3 x 0 = 0 while the count stays 3. The
        // next row expects the same of a price that is not a number.
        QTest::newRow("no price") << R"({"qty":3})" << qint64(3) << 0.0;
        QTest::newRow("unreadable price") << R"({"price":"ten","qty":3})" << qint64(3) << 0.0;
    }
    void oneQuantityRule()
    {
        QFETCH(QString, line);
        QFETCH(qint64, count);
        QFETCH(double, amount);
        Json l = *json::parse(line);
        // The id and name are added here so that the rows can hold just the numbers under test;
        // the pending panel's text below needs the name "Thali".
        l["id"] = 7;
        l["name"] = "Thali";
        QCOMPARE(ResCartLine::qtyOf(l), count);
        QCOMPARE(ResCartLine::amountOf(l), amount);
        QCOMPARE(ResCartLine::fromJson(l).qty, count);
        QCOMPARE(ResCartLine::fromJson(l).amount(), amount);
        // The same line twice, so each total below must be double the single line's. For a row
        // with qty 4 at 12.5 that is 8 items and 100.0.
        const Json lines = Json::array({l, l});
        // Counts: the screen's badge, the rail's pill, the held order's pill.
        TempAppDir dir;
        ResPosScreenState state(nullptr);
        state.masterCarts.set(QStringLiteral("T1"), lines);
        state.selectedTable.select(QStringLiteral("T1"));
        QCOMPARE(state.totalItems(), 2 * count);
        QCOMPARE(TicketRail::itemCount(lines), 2 * count);
        QCOMPARE(BoardLayout::heldItemCount(lines), 2 * count);
        // Amounts: the board's bill base, the bill, the receipt (merged into one row).
        QCOMPARE(LiveTable::cartSum(lines), 2 * amount);
        QCOMPARE(BillFigures::of(lines, QStringLiteral("T1"), Json(), 0, std::nullopt).subTotal, 2 * amount);
        ResReceipt receipt;
        receipt.setLines(lines);
        // Two equal lines must fold into one receipt row that carries both quantities, so the
        // total is the same as for two separate rows.
        QCOMPARE(receipt.lines.size(), 1);
        QCOMPARE(receipt.lines[0].wholeQty(), 2 * count);
        QCOMPARE(receipt.subTotal(), 2 * amount);
        // The kitchen ticket sends the count, then marks it sent: nothing is due again.
        const QList<KotSentItem> due = KitchenOutput::collectDue(Json::array({l}), false);
        QCOMPARE(due.size(), count > 0 ? 1 : 0);
        // value(0) gives a default item when the list is empty, where indexing with [0] would
        // assert.
        QCOMPARE(due.value(0).qty, count);
        QVERIFY(KitchenOutput::collectDue(KitchenOutput::markSentLines(Json::array({l}), Json::array({l})), false)
                    .isEmpty());
        // The pending panel's item and the cart row.
        QCOMPARE(PendingPayments::itemText(l), QStringLiteral("Thali x%1").arg(count));
        QCOMPARE(PendingPayments::itemAmountText(l),
                 money::rupees(amount, money::Places::Whole, money::Grouping::None));
        // The row's action callback does nothing, because this test reads the row's texts and
        // presses none of its buttons.
        CartLineRow row([](int, CartLineRow::Action) {}, false);
        row.showLine(l, false);
        QVERIFY(ui::showsText(&row, QString::number(count)));
        QVERIFY(ui::showsText(&row, money::rupees(amount, money::Places::Whole, money::Grouping::None)));
    }

    // Numbers from outside: a negative or non-finite price or quantity, or one past the bounds,
    // makes the line malformed (skipped); the rest of the cart is kept.
    void saneLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sane");
        QTest::newRow("plain") << R"({"id":3,"price":120.5,"qty":2,"sent_qty":1})" << true;
        QTest::newRow("numbers as text") << R"({"id":"3","price":"120.50","qty":"2"})" << true;
        QTest::newRow("no price, no qty") << R"({"id":3})" << true;
        QTest::newRow("free item") << R"({"id":3,"price":0,"qty":1})" << true;
        QTest::newRow("negative price") << R"({"id":3,"price":-10,"qty":1})" << false;
        QTest::newRow("negative qty") << R"({"id":3,"price":10,"qty":-1})" << false;
        QTest::newRow("price 1e308") << R"({"id":3,"price":1e308,"qty":1})" << false;
        // 18446744073709551615 is the largest unsigned 64-bit number. Converted to a signed 64-bit
        // count it would turn into -1, so the range has to be checked before the value is used as
        // a quantity.
        QTest::newRow("qty 2^64-1") << R"({"id":3,"price":10,"qty":18446744073709551615})" << false;
        QTest::newRow("qty as huge text") << R"({"id":3,"qty":"18446744073709551615"})" << false;
        QTest::newRow("price inf text") << R"({"id":3,"price":"inf"})" << false;
        // Stricter than the amount rule: amountOf reads the price "ten" as 0, while this check
        // refuses the line altogether. A missing price is still accepted, as the "no price, no
        // qty" row shows.
        QTest::newRow("price words") << R"({"id":3,"price":"ten"})" << false;
        QTest::newRow("base price negative") << R"({"id":3,"price":10,"base_price":-1})" << false;
        // The quantity already sent to the kitchen and the base price are held to the same check
        // as qty and price, so one bad side value drops an otherwise good line.
        QTest::newRow("sent qty negative") << R"({"id":3,"qty":1,"sent_qty":-1})" << false;
        QTest::newRow("no id") << R"({"price":10,"qty":1})" << false;
        QTest::newRow("not an object") << R"(7)" << false;
    }
    void saneLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, sane);
        const Json l = *json::parse(line);
        QCOMPARE(cart::isSaneLine(l), sane);
        // A good line is placed ahead of the one under test, to show that a malformed neighbour
        // neither removes nor alters it.
        const Json good = J(R"({"id":1,"price":5,"qty":1})");
        const auto kept = cart::saneLines(Json::array({good, l}), "a test");
        // The result is optional, and it must hold a cart in every row here: a bad line costs that
        // line, not the cart.
        QVERIFY(kept.has_value());
        QCOMPARE(int(kept->size()), sane ? 2 : 1);
        QCOMPARE((*kept)[0], good);
    }

    // A product is dropped whole when one of its prices is bad. Gold is past the upper bound,
    // Refund is negative, and Thali goes because of its small price "nan" although its selling
    // price is fine. Tea stays with its price as text, and Dosa stays with a second price of 120.
    void menuSkipsProductsWithBadPrices()
    {
        const Json menu = J(R"([{"id":1,"name":"Tea","selling_price":"20"},
                                {"id":2,"name":"Gold","selling_price":1e308},
                                {"id":3,"name":"Refund","selling_price":-5},
                                {"id":4,"name":"Thali","selling_price":150,"price_small":"nan"},
                                {"id":5,"name":"Dosa","selling_price":80,"price_large":120}])");
        const Json kept = cart::saneProducts(menu, "a test");
        QCOMPARE(int(kept.size()), 2);
        // The products kept stay in menu order, so ids 1 and 5 end up next to each other.
        QCOMPARE(kept[0]["id"], Json(1));
        QCOMPARE(kept[1]["id"], Json(5));
    }

    // Reading fills the typed members, with numbers taken from text ("3" gives 3, "20" gives 20.0)
    // and defaults where a key is absent: nothing sent yet, variant "base". Writing back must
    // still carry keys the typed line gave no default for, such as "size".
    void cartLineKeepsUnknownKeys()
    {
        const Json in = J(R"({"id":1,"name":"Tea","qty":"3","size":"Large","price":"20"})");
        const ResCartLine l = ResCartLine::fromJson(in);
        QCOMPARE(l.qty, 3);
        QCOMPARE(l.sentQty, 0);
        QCOMPARE(l.price, 20.0);
        QCOMPARE(l.variant, QStringLiteral("base"));
        const Json out = l.toJson();
        QCOMPARE(out["size"], Json("Large"));
        // Nobody was named as having added the line, so no empty "added_by" may appear in the
        // output.
        QVERIFY(!out.contains("added_by"));
        // The key joins id, variant and notes with bars, so the same dish with another note has a
        // key of its own.
        QCOMPARE(ResCartLine::flashKey(J(R"({"id":1,"variant":"Half","notes":"no onion"})")),
                 QStringLiteral("1|Half|no onion"));
    }

    // The name a line shows, read from the typed line (the sheet, receipt and
    // kitchen ticket all use it).
    void lineDisplayName_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << R"({"name":"Tea"})"
                               << "Tea";
        QTest::newRow("variant") << R"({"name":"Pizza","variant":"Large"})"
                                 << "Pizza (Large)";
        // The raw string uses the delimiter x because the JSON contains a closing bracket followed
        // by a quote, which would end a plain R"( literal early.
        QTest::newRow("variant already in name") << R"x({"name":"Pizza (Large)","variant":"Large"})x"
                                                 << "Pizza (Large)";
        // "base" is matched whatever its letter case, and it adds nothing to the name. The variant
        // "Combo Deal" in the next row is left out as well.
        QTest::newRow("base") << R"({"name":"Tea","variant":"BASE"})"
                              << "Tea";
        QTest::newRow("combo deal") << R"({"name":"Meal","variant":"Combo Deal"})"
                                    << "Meal";
        QTest::newRow("size without variant") << R"({"name":"Tea","size":"Small"})"
                                              << "Tea (Small)";
        QTest::newRow("empty variant, size") << R"({"name":"Tea","variant":"","size":"Small"})"
                                             << "Tea (Small)";
        // A size is used when the variant is missing or empty, as in the two rows above. A variant
        // of "base" is an answer in itself, so the size "Small" is not looked at.
        QTest::newRow("base variant wins over size") << R"({"name":"Tea","variant":"base","size":"Small"})"
                                                     << "Tea";
        QTest::newRow("no name") << R"({"variant":"Half"})"
                                 << "Item (Half)";
    }
    void lineDisplayName()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        const Json l = *json::parse(line);
        // "Item" is the word used for a line without a name. It is passed by the caller, and the
        // variant is still added to it: "Item (Half)".
        QCOMPARE(ResCartLine::fromJson(l).displayName(QStringLiteral("Item")), shown);
        QCOMPARE(cart::lineDisplayName(l, QStringLiteral("Item")), shown);
    }

    // A typed line keeps the stored line beside it, and its combo parts come
    // from "comboItemsText" even without "combo_items".
    void cartLineKeepsRawAndComboText()
    {
        const Json in = J(R"({"id":7,"name":"Meal","qty":2.0,"price":"99","comboItemsText":"1 x Burger + 1 x Coke"})");
        // The bare 3 beside the line is not an object, so listOf leaves it out and the list has
        // one entry.
        const QList<ResCartLine> lines = ResCartLine::listOf(Json::array({in, Json(3)}));
        QCOMPARE(lines.size(), 1);
        QVERIFY(cart::sameJson(lines[0].raw, in));
        QCOMPARE(lines[0].qty, 2);
        // The text price "99" times the stored 2.0 gives 198.0.
        QCOMPARE(lines[0].amount(), 198.0);
        QCOMPARE(lines[0].combo().summary(), QStringLiteral("1 x Burger + 1 x Coke"));
    }

    // A line read and written back is the same JSON, byte for byte: keys,
    // their order and number kinds (2.0 stays 2.0, "20" stays text).
    void cartLineWrittenBackAsRead_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("stored double and text price") << R"({"id":1,"name":"Tea","qty":2.0,"price":"20"})";
        // The typed quantity of this line is 1, because 2.5 is not whole, yet 2.5 must be written
        // back. Saving a line that was merely read must not change what was stored.
        QTest::newRow("fractional qty") << R"({"price":60,"qty":2.5,"id":3,"name":"Lassi"})";
        // The count comes from "quantity", and no "qty" key may be added beside it on the way out.
        QTest::newRow("quantity without qty") << R"({"id":2,"name":"Tea","quantity":3,"price":10})";
        QTest::newRow("size and unknown keys") << R"({"id":"9","size":"Large","product_id":9,"consumed":[]})";
        QTest::newRow("empty variant, added by") << R"({"id":4,"variant":"","added_by":"Ravi","sent_qty":"1"})";
        QTest::newRow("combo") << R"({"id":7,"name":"Meal","combo_items":[{"name":"Coke","qty":"2"}],)"
                                  R"("comboItemsText":"2 x Coke","combo_text":null})";
    }
    void cartLineWrittenBackAsRead()
    {
        QFETCH(QString, line);
        const Json in = J(line.toStdString());
        // Compared as dumped text, so that key order and the difference between 2 and 2.0 count
        // too; a comparison by value could miss both.
        QCOMPARE(json::dump(ResCartLine::fromJson(in).toJson()), json::dump(in));
        QCOMPARE(json::dump(ResBillLine::fromJson(in).toJson()), json::dump(in));
    }

    // A changed member is written in its place; the rest stays as read.
    void cartLineWritesOnlyWhatChanged()
    {
        // The stored qty is the text "2". Once the member is set to 3 it is written as the number
        // 3 in the same position, while the untouched price stays the text "20".
        ResCartLine l = ResCartLine::fromJson(J(R"({"id":1,"qty":"2","price":"20","added_by":"Ravi","x":1})"));
        l.qty = 3;
        // An emptied name removes the "added_by" key instead of writing an empty text. Keys in
        // extra follow the map: "x" goes, and the new "y" is written last.
        l.addedBy.clear();
        l.extra.erase("x");
        l.extra["y"] = 2;
        QCOMPARE(json::dump(l.toJson()), std::string(R"({"id":1,"qty":3,"price":"20","y":2})"));
        // A line that was not read from JSON has no stored keys to follow, so it writes its full
        // set with the defaults: a null id, quantity 1, nothing sent, variant "base".
        QCOMPARE(json::dump(ResCartLine{}.toJson()),
                 std::string(R"({"id":null,"name":"","sku":"","price":0.0,"base_price":0.0,"qty":1,"sent_qty":0,)"
                             R"("unit":"unit","variant":"base","notes":""})"));
    }

    // A bill's line: its quantity kept as a number for receipts and the
    // products sold, as a whole number for a reprint; the cart line's name.
    void billLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("qty");
        QTest::addColumn<qint64>("wholeQty");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("wholeAmount");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("combo");
        // The two readings part on a fraction: amount is 2.5 x 60 = 150, while wholeQty falls back
        // to 1 and wholeAmount is 1 x 60 = 60. For whole quantities, as in the "whole double" row,
        // both give the same.
        QTest::newRow("fractional") << R"({"name":"Lassi","qty":2.5,"price":60})" << 2.5 << qint64(1) << 150.0 << 60.0
                                    << "Lassi"
                                    << "";
        QTest::newRow("fraction as text")
            << R"({"name":"Dal","qty":"1.5","price":"10"})" << 1.5 << qint64(1) << 15.0 << 10.0 << "Dal"
            << "";
        QTest::newRow("whole double") << R"({"name":"Roti","qty":2.0,"price":5})" << 2.0 << qint64(2) << 10.0 << 10.0
                                      << "Roti"
                                      << "";
        QTest::newRow("quantity without qty")
            << R"({"name":"Tea","quantity":3,"price":10})" << 3.0 << qint64(3) << 30.0 << 30.0 << "Tea"
            << "";
        // A null "qty" counts as absent, so "quantity" is read in its place. An unreadable one
        // does not pass on in this way in the rows here; it counts 1.
        QTest::newRow("null qty, quantity")
            << R"({"name":"Tea","qty":null,"quantity":"2","price":10})" << 2.0 << qint64(2) << 20.0 << 20.0 << "Tea"
            << "";
        QTest::newRow("variant already in the name")
            << R"x({"name":"Pizza (Large)","variant":"Large","qty":"2","price":"100"})x" << 2.0 << qint64(2) << 200.0
            << 200.0 << "Pizza (Large)"
            << "";
        QTest::newRow("variant added") << R"({"name":"Pizza","variant":"Large","price":100})" << 1.0 << qint64(1)
                                       << 100.0 << 100.0 << "Pizza (Large)"
                                       << "";
        QTest::newRow("unreadable qty") << R"({"name":"Dal","qty":"two","price":90})" << 1.0 << qint64(1) << 90.0
                                        << 90.0 << "Dal"
                                        << "";
        QTest::newRow("no qty, no price") << R"({"name":"Water"})" << 1.0 << qint64(1) << 0.0 << 0.0 << "Water"
                                          << "";
        // The variant "Combo Deal" is kept out of the name, and the parts are listed with their
        // own counts: the text "2" is read as 2, and the size label follows the part's name in
        // brackets.
        QTest::newRow("combo")
            << R"({"name":"Meal","variant":"Combo Deal","qty":2,"price":"99",)"
               R"("combo_items":[{"name":"Burger","qty":1},{"name":"Coke","variant_label":"Large","qty":"2"}]})"
            << 2.0 << qint64(2) << 198.0 << 198.0 << "Meal"
            << "1 x Burger + 2 x Coke (Large)";
    }
    void billLine()
    {
        QFETCH(QString, line);
        const Json in = J(line.toStdString());
        const ResBillLine l = ResBillLine::fromJson(in);
        // QTEST compares the value with the current row's column of that name, so no QFETCH is
        // needed for the expected results.
        QTEST(l.qty(), "qty");
        QTEST(l.wholeQty(), "wholeQty");
        QTEST(l.amount(), "amount");
        QTEST(l.wholeAmount(), "wholeAmount");
        QTEST(l.line.displayName(), "name");
        QTEST(l.line.combo().summary(), "combo");
        QCOMPARE(json::dump(l.toJson()), json::dump(in));
    }

    // Merged for the bill: equal lines become one whose quantities are summed,
    // a fraction kept; the merged line is what the typed line writes back.
    void billLinesMerged()
    {
        const Json lines = J(R"([{"id":1,"name":"Lassi","qty":1.5,"price":60},{"id":2,"name":"Tea","qty":1,"price":10},
                                 {"id":1,"name":"lassi ","qty":1,"price":"60.00"},7])");
        const QList<ResBillLine> merged = ResBillLine::mergedOf(lines);
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged[0].qty(), 2.5);
        // The merged line keeps the first line's spelling and price, with the quantity replaced by
        // 1.5 + 1 = 2.5. The sum is then 2.5 x 60 + 1 x 10 = 160.
        QCOMPARE(json::dump(merged[0].toJson()), std::string(R"({"id":1,"name":"Lassi","qty":2.5,"price":60})"));
        QCOMPARE(ResBillLine::sumOf(merged), 160.0);
        QCOMPARE(ResBillLine::mergedOf(J(R"([{"id":1,"qty":1.5},{"id":1,"qty":1.5}])"))[0].toJson()["qty"], Json(3));
        // A value that is not a list gives no lines at all, not an error.
        QVERIFY(ResBillLine::mergedOf(Json("not lines")).isEmpty());
    }

    void productLooseSale_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("loose");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("\"1\"") << "\"1\"" << true;
        QTest::newRow("true") << "true" << true;
        // The word "true" as text does not switch loose sale on, though the bare true and the text
        // "1" do.
        QTest::newRow("\"true\"") << "\"true\"" << false;
        QTest::newRow("0") << "0" << false;
    }
    void productLooseSale()
    {
        QFETCH(QString, value);
        QFETCH(bool, loose);
        const auto p = ResProduct::fromJson(*json::parse(
            QStringLiteral(R"({"id":"4","name":"Dal","selling_price":"90.5","allow_loose_sale":%1})").arg(value)));
        QVERIFY(p);
        QCOMPARE(p->id, 4);
        QCOMPARE(p->sellingPrice, 90.5);
        QCOMPARE(p->unitType, QStringLiteral("unit"));
        QCOMPARE(p->allowLooseSale, loose);
        // A product without an id gives no product, so callers have to test the result before
        // reading it.
        QVERIFY(!ResProduct::fromJson(J(R"({"name":"no id"})")));
    }

    void comboContents_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("summary");  // the rows as "qty x name", joined with " + "
        QTest::newRow("entry with size") << R"({"combo_items":[{"name":"  Coke ","variant_label":"Large","qty":"2"}]})"
                                         << "2 x Coke (Large)";
        // The size label is not added a second time when the name already ends with it. The
        // delimiter j is needed because of the bracket and quote inside the JSON.
        QTest::newRow("size already named") << R"j({"combo_items":[{"name":"Coke (Large)","variant_label":"Large"}]})j"
                                            << "1 x Coke (Large)";
        // An entry's quantity must be a whole number above zero. Zero, negative, fractional,
        // missing and unreadable values each count 1, so no part vanishes from the list.
        QTest::newRow("odd quantities count 1")
            << R"({"combo_items":[{"name":"A","qty":0},{"name":"B","qty":-1},{"name":"C","qty":2.5},{"name":"D"},{"name":"E","qty":"x"}]})"
            << "1 x A + 1 x B + 1 x C + 1 x D + 1 x E";
        // A blank name and a bare 7 give no usable entry, so the parts are read from the text
        // instead. There the multiplication sign is accepted like the letter x, and a part without
        // a count gets 1.
        QTest::newRow("blank names fall back to the text")
            << R"({"combo_items":[{"name":" "},7],"comboItemsText":"2 x Veg Burger + 1 × Coke + Fries"})"
            << "2 x Veg Burger + 1 x Coke + 1 x Fries";
        QTest::newRow("empty list, text key") << R"({"combo_items":[],"comboItemsText":"2x Burger"})"
                                              << "2 x Burger";
        // A count is recognised only when a blank follows the x. "2x Burger" above is two burgers,
        // while "2xBurger" is taken as a name with count 1.
        QTest::newRow("no blank after x") << R"({"comboItemsText":"2xBurger"})"
                                          << "1 x 2xBurger";
        // A count in the text is kept as written, even 0, unlike a 0 in an entry of "combo_items",
        // which counts 1.
        QTest::newRow("zero as written") << R"({"comboItemsText":"0 x Coke"})"
                                         << "0 x Coke";
        // A capital X works too, blanks are trimmed, and the empty part between the two plus signs
        // is dropped.
        QTest::newRow("other text key") << R"({"combo_text":" 3 X Naan +  + Dal "})"
                                        << "3 x Naan + 1 x Dal";
        // "comboItemsText" is present though empty, and that ends the search: "combo_text" is not
        // consulted.
        QTest::newRow("first text key wins") << R"({"comboItemsText":"","combo_text":"Dal"})"
                                             << "";
        QTest::newRow("not a combo") << R"({"id":1,"name":"Tea"})"
                                     << "";
        QTest::newRow("not an object") << R"([{"name":"A"}])"
                                       << "";
    }
    void comboContents()
    {
        QFETCH(QString, item);
        QFETCH(QString, summary);
        const ComboContents c = ComboContents::of(*json::parse(item));
        QCOMPARE(c.summary(), summary);
        QCOMPARE(c.isEmpty(), summary.isEmpty());
    }

    // Rows sit on both sides of each limit. Narrow reaches up to 600 and wide begins at 1024, with
    // neither true in between. The larger texts start at 1101, so they do not coincide with the
    // wide layout.
    void layoutBreakpoints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("nameSize");
        QTest::addColumn<double>("priceSize");
        QTest::newRow("600") << 600 << true << false << 11.0 << 13.0;
        QTest::newRow("601") << 601 << false << false << 12.0 << 13.0;
        QTest::newRow("1023") << 1023 << false << false << 12.0 << 13.0;
        QTest::newRow("1024") << 1024 << false << true << 12.0 << 13.0;
        QTest::newRow("1100") << 1100 << false << true << 12.0 << 13.0;
        QTest::newRow("1101") << 1101 << false << true << 14.0 << 16.0;
    }
    void layoutBreakpoints()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        QFETCH(bool, wide);
        QFETCH(double, nameSize);
        QFETCH(double, priceSize);
        QCOMPARE(ResPosScreenState::isNarrowLayout(width), narrow);
        QCOMPARE(ResPosScreenState::_isWideLayout(width), wide);
        QCOMPARE(ResPosScreenState::nameTextSize(width), nameSize);
        QCOMPARE(ResPosScreenState::priceTextSize(width), priceSize);
    }

    // Reading the cart of a ticket that has none must give an empty list without creating an
    // entry, or merely selecting T-9 would leave an empty cart among the stored ones.
    void currentCartOfMissingTicketIsNotStored()
    {
        TempAppDir dir;
        ResPosScreenState s;
        s.selectedTable.select(QStringLiteral("T-9"));
        QVERIFY(s.currentCart().empty());
        QVERIFY(!s.masterCarts.contains(QStringLiteral("T-9")));
        QCOMPARE(s.billingTitle(), QStringLiteral("Billing · T-9"));
        s.selectedTable.clear();
        QCOMPARE(s.billingTitle(), QStringLiteral("No ticket selected"));
        QCOMPARE(ResPosScreenState::_onTint(QColor(200, 100, 0), true), QColor(200, 100, 0));
        // With false the colour is darkened in proportion: 200 becomes 116 and 100 becomes 58,
        // which is 58 percent of each, and 0 stays 0. With true the colour is returned unchanged.
        QCOMPARE(ResPosScreenState::_onTint(QColor(200, 100, 0), false), QColor(116, 58, 0));
        QCOMPARE(ResPosScreenState::newDeviceId().count(QLatin1Char('-')), 1);
    }

    void pictureNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        QTest::newRow("abc") << "abc"
                             << "1a47e90b_3";
        // The part before the underscore has eight hex digits for "abc" and seven here, so it is
        // not padded to a fixed width.
        QTest::newRow("akd") << "akd"
                             << "d368b73_3";
    }
    void pictureNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QCOMPARE(ProductImages::_fileName(url), file);
    }

    void pictureListAddress()
    {
        TempAppDir dir;
        // Sets a known base address, so that the full address built below can be compared as text.
        Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        // The owner id is one path segment, whatever it holds.
        QCOMPARE(ProductImages::listUrl(QStringLiteral("7/../x y")),
                 QStringLiteral("http://127.0.0.1:9/api/app/products/7%2F..%2Fx%20y"));
        // The first usable owner id wins. Zero, an empty text and a missing key are passed over,
        // and the number 12 comes back as text. The text "0" and null do not count either, which
        // leaves an empty string in the next check.
        QCOMPARE(ProductImages::_adminIdFrom(J(R"([{"admin_id":0},{"admin_id":""},{"x":1},{"admin_id":12}])")),
                 QStringLiteral("12"));
        QCOMPARE(ProductImages::_adminIdFrom(J(R"([{"admin_id":"0"},{"admin_id":null}])")), QString());
        // The width asked for is multiplied by the screen's scale and kept between 64 and 1024: 10
        // is raised to 64, 2000 is cut to 1024, and 150 at scale 2 gives 300.
        QCOMPARE(ProductImages::decodeWidth(10, 1), 64);
        QCOMPARE(ProductImages::decodeWidth(2000, 1), 1024);
        QCOMPARE(ProductImages::decodeWidth(150, 2), 300);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated moc code included in that same file,
// after the class is complete, so the include has to stay below.
POS_TEST_CLASS(ResOrderRecordsTest)
#include "test_res_order_records.moc"
