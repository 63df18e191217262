/*
 * Checks the figures and wording of the dues, cash and products sheets directly on the model, with
 * no window or server. JSON literals become a HistoryDay through sheetDay, and the sheet functions
 * turn that day into rows and totals, which the text functions then format. A BillerView decides
 * whose bills and entries count, and lists of row numbers choose the sales taken in. Most tests
 * are table-driven: a slot ending in _data supplies the rows and the slot of the same name runs
 * once for each.
 */
#include "restaurant/history/model/cash_sheet.h"
#include "restaurant/history/model/dues_sheet.h"
#include "restaurant/history/model/products_sold.h"
#include "restaurant/history/model/sale_receipt.h"
#include "restaurant/model/res_records.h"
#include "support/test_runner.h"

#include <QTest>

using namespace history;

namespace {
// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json sheetJ(const QString& text) { return *json::parse(text.toStdString()); }

// Each argument is a JSON array, and deposits and expenses default to empty ones. The index is
// rebuilt last, once all three lists are filled; a record added afterwards would need another
// reindex().
HistoryDay sheetDay(const QString& sales, const QString& deposits = QStringLiteral("[]"),
                    const QString& expenses = QStringLiteral("[]"))
{
    HistoryDay d;
    for (const Json& s : sheetJ(sales))
        d.sales.push_back(ResSaleRecord::fromJson(s));
    for (const Json& x : sheetJ(deposits))
        d.deposits.push_back(DepositRecord::fromJson(x));
    for (const Json& x : sheetJ(expenses))
        d.expenses.push_back(ExpenseRecord::fromJson(x));
    d.reindex();
    return d;
}

// Lists positions in d.sales, not copies of the sales. Nothing is filtered, so voided bills are
// included and the function under test has to leave them out itself.
QList<int> sheetAll(const HistoryDay& d)
{
    QList<int> rows;
    for (int i = 0; i < d.sales.size(); ++i)
        rows << i;
    return rows;
}

// U+2212, the typographic minus. It is a different character from the ASCII hyphen, so an expected
// text typed with "-" would not match.
const QString kMinusSign = QString(QChar(0x2212));
}  // namespace

// A bill's due is its total less the paid amount and less the deposits that name its invoice. The
// cases fix which dues are listed, what the two totals add up, and how rounding and the lock
// affect them.
class DuesSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dues_data()
    {
        QTest::addColumn<QString>("bills");
        QTest::addColumn<QString>("deposits");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QStringList>("dues");  // due texts of the listed bills
        QTest::addColumn<QString>("billDues");
        QTest::addColumn<QString>("received");
        // 300 is open on this bill before any deposit is counted.
        const QString b500 = R"([{"invoice_number":"INV-1","total_amount":500,"paid_amount":200,"billed_by":"Ravi"}])";
        // 500 - 200 - 100 leaves 200 to pay.
        QTest::newRow("deposits 100 leave 200") << b500 << R"([{"ref_invoice":"INV-1","amount":100}])" << true
                                                << QStringList{kMinusSign + "₹200"} << "BILL DUES ₹200"
                                                << "RECEIVED ₹100";
        QTest::newRow("deposits 300 settle it")
            << b500 << R"([{"ref_invoice":"INV-1","amount":300}])" << true << QStringList{} << "BILL DUES ₹0"
            << "RECEIVED ₹300";
        // Without a paid_amount the bill counts as paid in full, not as wholly unpaid.
        QTest::newRow("paid missing counts as paid") << R"([{"invoice_number":"INV-1","total_amount":500}])"
                                                     << "[]" << true << QStringList{} << "BILL DUES ₹0"
                                                     << "RECEIVED ₹0";
        // 100 - 99.4 is 0.6, which rounds to a whole rupee and is therefore listed.
        QTest::newRow("due 0.6 listed as 1") << R"([{"total_amount":100,"paid_amount":99.4}])"
                                             << "[]" << true << QStringList{kMinusSign + "₹1"} << "BILL DUES ₹1"
                                             << "RECEIVED ₹0";
        // 0.4 would show as ₹0, so the bill is left out altogether.
        QTest::newRow("due 0.4 not listed") << R"([{"total_amount":100,"paid_amount":99.6}])"
                                            << "[]" << true << QStringList{} << "BILL DUES ₹0"
                                            << "RECEIVED ₹0";
        // Together the two make 0.6, which would show as ₹1 if unlisted dues were summed. The
        // total must match the listed rows, so it stays at 0.
        QTest::newRow("two dues of 0.3 list nothing")
            << R"([{"total_amount":100,"paid_amount":99.7},{"total_amount":50,"paid_amount":49.7}])"
            << "[]" << true << QStringList{} << "BILL DUES ₹0"
            << "RECEIVED ₹0";
        QTest::newRow("voided never listed") << R"([{"total_amount":500,"paid_amount":0,"is_voided":true}])"
                                             << "[]" << true << QStringList{} << "BILL DUES ₹0"
                                             << "RECEIVED ₹0";
        // A negative stored paid amount is held at 0, as the day totals hold it: the due is the total.
        QTest::newRow("negative paid clamped") << R"([{"total_amount":500,"paid_amount":-300}])"
                                               << "[]" << true << QStringList{kMinusSign + "₹500"} << "BILL DUES ₹500"
                                               << "RECEIVED ₹0";
        // The 400 paid in excess gives no negative due and does not lower the total.
        QTest::newRow("overpaid never listed") << R"([{"total_amount":500,"paid_amount":900}])"
                                               << "[]" << true << QStringList{} << "BILL DUES ₹0"
                                               << "RECEIVED ₹0";
        // Names are compared trimmed and without regard to case, so " ravi " and "RAVI " both
        // belong to Ravi. Meena's 500 and her deposit of 70 drop out of the rows and of both
        // totals.
        QTest::newRow("locked: own bills and deposits only")
            << R"([{"total_amount":500,"paid_amount":0,"billed_by":"Meena"},
                  {"total_amount":300,"paid_amount":0,"billed_by":" ravi "}])"
            << R"([{"amount":70,"received_by":"Meena"},{"amount":40,"received_by":"RAVI "}])" << false
            << QStringList{kMinusSign + "₹300"} << "BILL DUES ₹300"
            << "RECEIVED ₹40";
    }
    void dues()
    {
        QFETCH(QString, bills);
        QFETCH(QString, deposits);
        QFETCH(bool, unlocked);
        QFETCH(QStringList, dues);
        QFETCH(QString, billDues);
        QFETCH(QString, received);
        const HistoryDay day = sheetDay(bills, deposits);
        const BillerView biller(QStringLiteral("Ravi"), kAll, unlocked);
        // The bills are filtered beforehand by visibleSales; the biller is passed as well because
        // the deposits have to be narrowed in the same way.
        const DuesSheet s = duesSheet(day, visibleSales(day.sales, biller), biller);
        QStringList got;
        for (const DueEntry& e : s.dues)
            got << dueText(e.due);
        QCOMPARE(got, dues);
        QCOMPARE(billDuesText(s.billDues), billDues);
        QCOMPARE(receivedText(s.received), received);
    }

    // Covers the two text lines and the method label of a deposit. Parts that have no value
    // disappear together with their separator.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<QString>("balances");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("upi");
        // The mobile arrives as a number and is shown as text, and the receiver's name is trimmed.
        // Customer id 7, also a number, finds the balance under the text key "7"; a positive
        // balance reads as a due.
        QTest::newRow("full") << R"({"customer_name":"Asha","customer_mobile":98,"received_by":" Ravi ",
                                     "created_at":"10:00","method":"upi","amount":250,"customer_id":7})"
                              << R"({"7":120})"
                              << "Asha • 98"
                              << "received by Ravi • 10:00 • Bal: Due ₹120"
                              << "UPI" << true;
        // Customer 8 has no entry among the balances, so no "Bal" part appears, and with no
        // receiver or time the second line is empty.
        QTest::newRow("bare card") << R"({"customer_name":"Asha","method":"card","amount":5,"customer_id":8})"
                                   << R"({"7":120})"
                                   << "Asha"
                                   << ""
                                   << "CARD" << false;
        QTest::newRow("no method is cash") << R"({"amount":5})"
                                           << "{}"
                                           << ""
                                           << ""
                                           << "CASH" << false;
    }
    void rowTexts()
    {
        QFETCH(QString, deposit);
        QFETCH(QString, balances);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, method);
        QFETCH(bool, upi);
        const DepositRecord d = DepositRecord::fromJson(sheetJ(deposit));
        const Json aggregates{{"customer_balances", sheetJ(balances)}};
        // The customer id is taken from the deposit's raw JSON, and the balance is looked up in
        // the day's aggregates rather than in the deposit itself.
        const DepositRow r = depositRow(d, liveBalanceOf(aggregates, json::member(d.raw, "customer_id")));
        QCOMPARE(r.firstLine, first);
        QCOMPARE(r.secondLine, second);
        QCOMPARE(r.method, method);
        QCOMPARE(r.upi, upi);
    }

    void dueRowTexts()
    {
        const HistoryDay day = sheetDay(R"([{"invoice_number":"INV-9","total_amount":500,"paid_amount":100,
            "customer_name":"Asha","customer_mobile":"98","customer_id":7,"created_at":"12:30"}])");
        const BillerView biller(QStringLiteral("Ravi"), kAll, true);
        const DuesSheet s = duesSheet(day, sheetAll(day), biller);
        QCOMPARE(s.dues.size(), 1);
        QCOMPARE(dueFirstLine(s.dues[0]), QStringLiteral("Asha • 98"));
        // A negative balance is money the customer has in hand: it is worded as an advance and
        // shown without its sign.
        QCOMPARE(dueSecondLine(s.dues[0], -200.0), QStringLiteral("INV-9 • 12:30 • Bal: Advance ₹200"));
        // An unknown balance drops the part, instead of passing for a balance of zero.
        QCOMPARE(dueSecondLine(s.dues[0], std::nullopt), QStringLiteral("INV-9 • 12:30"));
    }
};

// Entries are grouped by who made them, and a group's net is its added cash less its expenses. The
// tone runs opposite to the sign of the net: 1 when more went out, 0 when even, -1 when more came
// in.
class CashSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groups_data()
    {
        QTest::addColumn<QString>("expenses");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QStringList>("groups");  // "name|net text|tone|rows"
        QTest::addColumn<QString>("totals");
        // A missing and a blank name share the Unknown group, 50 + 20 = 70. " Ravi " is trimmed
        // but stays apart from "ravi", since grouping respects case. Sorting by character code
        // puts R before U and both before the lower-case r.
        QTest::newRow("unknown, trimmed, case apart, sorted by codes")
            << R"([{"amount":100,"created_by_name":"ravi"},{"amount":50},{"amount":20,"created_by_name":"  "},
                  {"amount":30,"created_by_name":" Ravi "}])"
            << true
            << QStringList{"Ravi|net " + kMinusSign + "₹30|1|1", "Unknown|net " + kMinusSign + "₹70|1|2",
                           "ravi|net " + kMinusSign + "₹100|1|1"}
            << "EXPENSES " + kMinusSign + "₹200 ADDED CASH +₹0";
        // 300 in and 300 out cancel in the net, yet the two totals still show both amounts.
        QTest::newRow("even net is grey")
            << R"([{"amount":300,"created_by_name":"A"},
              {"amount":300,"created_by_name":"A","transaction_type":"cash_in"}])"
            << true << QStringList{"A|net ₹0|0|2"} << "EXPENSES " + kMinusSign + "₹300 ADDED CASH +₹300";
        QTest::newRow("more cash in is green")
            << R"([{"amount":100,"created_by_name":"A"},
              {"amount":400,"created_by_name":"A","transaction_type":"cash_in"}])"
            << true << QStringList{"A|net +₹300|-1|2"} << "EXPENSES " + kMinusSign + "₹100 ADDED CASH +₹400";
        // Only the exact lower-case cash_in adds cash; any other spelling tested here falls to the
        // expenses.
        QTest::newRow("CASH_IN in capitals is an expense")
            << R"([{"amount":100,"created_by_name":"A","transaction_type":"CASH_IN"}])" << true
            << QStringList{"A|net " + kMinusSign + "₹100|1|1"} << "EXPENSES " + kMinusSign + "₹100 ADDED CASH +₹0";
        // The own-entries filter ignores case although the grouping does not: RAVI passes for the
        // user Ravi and keeps its spelling as the group's name.
        QTest::newRow("locked: own entries only") << R"([{"amount":100,"created_by_name":"Meena"},
              {"amount":40,"created_by_name":"RAVI"}])"
                                                  << false << QStringList{"RAVI|net " + kMinusSign + "₹40|1|1"}
                                                  << "EXPENSES " + kMinusSign + "₹40 ADDED CASH +₹0";
    }
    void groups()
    {
        QFETCH(QString, expenses);
        QFETCH(bool, unlocked);
        QFETCH(QStringList, groups);
        QFETCH(QString, totals);
        const HistoryDay day = sheetDay(QStringLiteral("[]"), QStringLiteral("[]"), expenses);
        const CashSheet s = cashSheet(day, BillerView(QStringLiteral("Ravi"), kAll, unlocked));
        QStringList got;
        // Flattens a group into one string, so that a single comparison covers name, net, tone,
        // row count and the order of the groups.
        for (const CashGroup& g : s.groups)
            got << g.name + "|" + cashNetText(g.net()) + "|" + QString::number(cashNetTone(g.net())) + "|" +
                    QString::number(g.rows.size());
        QCOMPARE(got, groups);
        QCOMPARE(cashExpensesText(s.expenses) + " " + cashAddedText(s.addedCash), totals);
        QVERIFY(!s.noEntries);
    }

    void rows()
    {
        const HistoryDay day = sheetDay(QStringLiteral("[]"), QStringLiteral("[]"),
                                        R"([{"amount":200,"transaction_type":"cash_in","created_at":" 9:05 AM "},
                                            {"amount":75.5,"note":"  gas  "}])");
        const CashSheet s = cashSheet(day, BillerView(QStringLiteral("Ravi"), kAll, true));
        // Neither entry names its maker, so both land in the same group.
        QCOMPARE(s.groups.size(), 1);
        const QList<CashRow>& r = s.groups[0].rows;
        // Added cash without a note gets a default wording.
        QCOMPARE(r[0].note, QStringLiteral("Cash added to till"));
        QCOMPARE(r[0].time, QStringLiteral("9:05 AM"));
        QCOMPARE(r[0].amount, QStringLiteral("+₹200"));
        QCOMPARE(r[1].note, QStringLiteral("gas"));
        // 75.5 is shown rounded to 76; the amount carries its sign in the text.
        QCOMPARE(r[1].amount, kMinusSign + "₹76");
        // A day without any expense or cash entry raises the flag.
        QVERIFY(cashSheet(HistoryDay(), BillerView()).noEntries);
    }
};

// Covers the path from bill lines to the products list: the display name that lines are grouped
// under, the number formats, the merged rows with their search, and the stock detail of one
// product.
class ProductsSoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("variant") << R"({"name":"Coffee","variant":"Large"})"
                                 << "Coffee (Large)";
        // The size serves as the variant when no variant is given.
        QTest::newRow("size when no variant") << R"({"name":"Coffee","size":"Small"})"
                                              << "Coffee (Small)";
        // "Base" adds nothing to the name, so it is left off whatever its case.
        QTest::newRow("base any case") << R"({"name":"Tea","variant":"BaSe"})"
                                       << "Tea";
        QTest::newRow("combo deal") << R"({"name":"Meal","variant":"Combo Deal"})"
                                    << "Meal";
        // The name already ends in the variant, so it is not appended twice. The literal needs its
        // own delimiter j because the text contains )" and would otherwise end there.
        QTest::newRow("already in the name") << R"j({"name":"Tea (Large)","variant":"Large"})j"
                                             << "Tea (Large)";
        QTest::newRow("no name") << R"({"qty":2})"
                                 << "Item";
    }
    void names()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QCOMPARE(itemDisplayName(ResBillLine::fromJson(sheetJ(line))), name);
    }

    // Quantities sold and stock figures are formatted by different rules, and 2.999 tells them
    // apart: it becomes "3.0" as a quantity but keeps all its decimals as stock.
    void numbers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("stock");
        QTest::newRow("2") << 2.0 << "2"
                           << "2";
        QTest::newRow("1.5") << 1.5 << "1.5"
                             << "1.5";
        QTest::newRow("1.25") << 1.25 << "1.25"
                              << "1.25";
        QTest::newRow("2.999") << 2.999 << "3.0"
                               << "2.999";
        QTest::newRow("12.5") << 12.5 << "12.5"
                              << "12.5";
        // A tiny negative must read "0" and not "-0". The empty qty marks that only the stock
        // format is checked for this value.
        QTest::newRow("-0.0001") << -0.0001 << ""
                                 << "0";
    }
    void numbers()
    {
        QFETCH(double, x);
        QFETCH(QString, qty);
        QFETCH(QString, stock);
        if (!qty.isEmpty())
            QCOMPARE(qtyText(x), qty);
        QCOMPARE(stockText(x), stock);
    }

    // Mixes clean lines with odd ones: numbers given as text, unreadable values, an entry that is
    // not an object, items that are no list, and a voided bill.
    void rows()
    {
        const HistoryDay day = sheetDay(R"([
            {"billed_by":"Ravi","items":[{"name":"Coffee","variant":"Large","qty":2,"price":100,"sku":"C1"},
                                         {"name":"coffee","variant":"large","qty":"1","price":"100","product_id":5},
                                         {"name":"Tea","qty":"x","price":"y"}, "junk"]},
            {"billed_by":"Meena","items":[{"name":"Tea","quantity":2,"price":20}]},
            {"billed_by":"Ravi","is_voided":true,"items":[{"name":"Tea","qty":50,"price":20}]},
            {"billed_by":"Ravi","items":"not a list"}])");
        const QList<ProductSalesRow> rows = productWiseSales(day, sheetAll(day));
        QCOMPARE(rows.size(), 2);
        // Lines merge without regard to case, and the spelling met first is kept.
        QCOMPARE(rows[0].name, QStringLiteral("Coffee (Large)"));
        // The first Coffee line has a SKU but no product id and the second the reverse; the merged
        // row collects both.
        QCOMPARE(rows[0].productId, QStringLiteral("5"));
        QCOMPARE(rows[0].sku, QStringLiteral("C1"));
        QCOMPARE(rows[0].qty, 3.0);
        // Counts bill lines, not bills: both Coffee lines stand on the same bill.
        QCOMPARE(rows[0].bills, 2);
        QCOMPARE(productRowSubline(rows[0]), QStringLiteral("C1 • in 2 bill lines • ₹300"));
        QCOMPARE(rows[1].name, QStringLiteral("Tea"));
        QCOMPARE(rows[1].qty, 3.0);  // an unreadable qty counts 1
        // The unreadable price counts as 0, so only Meena's 2 × 20 adds to the amount. The voided
        // 50 teas are in neither figure.
        QCOMPARE(productRowSubline(rows[1]), QStringLiteral("in 2 bill lines • ₹40"));

        // Gives positions in rows, and an empty search matches every row. The totals are then
        // taken over just those positions.
        const QList<int> all = productRowsMatching(rows, QString());
        QCOMPARE(productsTotalsLine(rows, all), QStringLiteral("2 PRODUCTS • QTY 6"));
        QCOMPARE(productsTotalAmount(rows, all), QStringLiteral("₹340"));
        // The search also looks at the SKU and ignores case.
        QCOMPARE(productRowsMatching(rows, QStringLiteral("c1")), QList<int>{0});
        const QList<int> none = productRowsMatching(rows, QStringLiteral("zzz"));
        QCOMPARE(productsTotalsLine(rows, none), QStringLiteral("0 PRODUCTS • QTY 0"));
        QCOMPARE(productsTotalAmount(rows, none), QStringLiteral("₹0"));
        QCOMPARE(productsEmptyText(true, QStringLiteral("zzz")), QStringLiteral("No product matches \"zzz\""));
        QCOMPARE(productsEmptyText(false, QString()), QStringLiteral("No products sold yet today"));
        // "All" for the order type gives a general heading, and "All" for the biller adds nothing
        // to it.
        QCOMPARE(productsHeading(kAll, kAll, QString()), QStringLiteral("All order types"));
        QCOMPARE(productsHeading(QStringLiteral("Delivery"), QStringLiteral("Ravi"), QStringLiteral("inv")),
                 QStringLiteral("Delivery • Ravi • bills matching \"inv\""));
    }

    // Follows one product through two separate counts: what the filtered bills sold of this row,
    // and what the day took from stock.
    void stockDetail()
    {
        // Product 9 is sold as plain Tea on three bills and once as Large, and one of those bills
        // is still waiting offline. Both Tea and Coffee use raw material 1.
        const HistoryDay day = sheetDay(R"([
            {"billed_by":"Ravi","items":[{"name":"Tea","qty":2,"price":20,"product_id":9,
               "consumed":[{"raw_material_id":1,"quantity":0.2,"name":"Milk","unit":"l"},
                           {"raw_material_id":2,"quantity":"0.01","name":"Sugar","unit":"kg"}, "x",
                           {"quantity":5}]},
               {"name":"Coffee","qty":1,"price":50,"product_id":10,
               "consumed":[{"raw_material_id":1,"quantity":0.3,"name":"Milk","unit":"l"}]}]},
            {"billed_by":"","items":[{"name":"Tea","qty":1,"price":20,"product_id":9,"variant":"Large"},
                                     {"name":"Tea","qty":3,"price":20,"product_id":9}]},
            {"billed_by":"Meena","is_offline_pending":true,"items":[{"name":"Tea","qty":1,"price":20,"product_id":9}]}])");
        const Json aggregates = sheetJ(R"({"product_stock":{"9":{"stock":"40","unit":"cup"}},
                                            "raw_material_stock":{"1":{"stock":-1.5}}})");
        const QList<int> filtered = sheetAll(day);
        const QList<ProductSalesRow> rows = productWiseSales(day, filtered);
        const ProductSalesRow& tea = rows[0];
        QCOMPARE(tea.name, QStringLiteral("Tea"));
        const ProductStockDetail d = productStockDetail(day, filtered, aggregates, tea, false);
        // The row counts plain Tea only, the offline bill included: 2 + 3 + 1 = 6, at 20 each. The
        // Large tea is a row of its own.
        QCOMPARE(d.subtitle, QStringLiteral("Sold 6 today • ₹120"));
        QCOMPARE(d.sellers.size(), 3);
        // A blank biller is shown as Unknown; with 3 sold this seller comes first, ahead of Ravi's
        // 2 and Meena's 1.
        QCOMPARE(d.sellers[0].name, QStringLiteral("Unknown"));
        QCOMPARE(d.sellers[0].qty, 3.0);
        QVERIFY(d.ownOnly);
        QCOMPARE(d.offlineBills, 1);
        QCOMPARE(d.offlineLine(),
                 QStringLiteral("1 offline bill with this item not synced yet — not in the stock figures."));
        // Also 6, but by another sum: 2 + 3 plain and 1 Large. The two figures agree here by
        // chance, so neither may replace the other.
        QCOMPARE(d.productSold, 6.0);  // every size of product 9, the queued bill left out
        QVERIFY(d.hasRecipe);
        // The text entry and the one without a raw_material_id are skipped.
        QCOMPARE(d.materials.size(), 2);
        QCOMPARE(d.materials[0].name, QStringLiteral("Milk"));
        // Tea's 0.2 is kept apart from the 0.3 that Coffee used of the same milk.
        QCOMPARE(d.materials[0].note(), QStringLiteral("this item used 0.2 l • other items 0.3"));
        // No other product used sugar, so the second part of the note is left out.
        QCOMPARE(d.materials[1].note(), QStringLiteral("this item used 0.01 kg"));
        const StockStrip milk = stockStrip(d.materials[0].stock, d.materials[0].total, d.materials[0].unit);
        // The stored stock is the closing figure, and the opening is worked back from it: -1.5 +
        // 0.5 = -1. A negative stock uses the plain hyphen, whereas the consumption below carries
        // the typographic minus.
        QCOMPARE(milk.opening, QStringLiteral("-1 l"));
        QCOMPARE(milk.consumption, kMinusSign + "0.5 l");
        QCOMPARE(milk.closing, QStringLiteral("-1.5 l"));
        QVERIFY(milk.closingRed);
        const StockStrip own = stockStrip(d.productStock, d.productSold, d.productUnit);
        // 40 in stock plus 6 sold. The stock arrives as text in the aggregates and is read as a
        // number.
        QCOMPARE(own.opening, QStringLiteral("46 cup"));
        QCOMPARE(own.closing, QStringLiteral("40 cup"));
        QVERIFY(!own.closingRed);

        // Unknown stock shows dashes rather than 0 and is not marked red, while the consumption is
        // still given.
        const StockStrip none = stockStrip(std::nullopt, 0, QString());
        QCOMPARE(none.opening, QStringLiteral("—"));
        QCOMPARE(none.consumption, kMinusSign + "0");
        QCOMPARE(none.closing, QStringLiteral("—"));
        QVERIFY(!none.closingRed);
    }
};

POS_TEST_CLASS(DuesSheetTest)
POS_TEST_CLASS(CashSheetTest)
POS_TEST_CLASS(ProductsSoldTest)

#include "test_report_sheets.moc"
