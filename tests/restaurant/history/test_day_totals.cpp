/*
 * Checks the arithmetic and the wording of the sales history's day figures. Small JSON arrays of
 * bills, deposits and expenses are parsed into a HistoryDay, the figures are computed from it, and
 * the results are compared as numbers or as the rupee texts built from them. The same helpers feed
 * the day totals, the expense chip, the drawer line, the salesman cards and the title. Unsynced
 * earlier days take plain lists of bills and expenses instead of a HistoryDay. Most cases are rows
 * of a table, so a new rule usually needs a new row and no new code.
 */
#include "restaurant/history/model/day_totals.h"
#include "core/money.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

using namespace history;

namespace {

// Takes JSON arrays as text; deposits and expenses default to an empty array, so a test names just
// the lists it is about.
HistoryDay dayOf(const char* sales, const char* deposits = "[]", const char* expenses = "[]")
{
    HistoryDay d;
    for (const Json& s : J(sales))
        d.sales.push_back(ResSaleRecord::fromJson(s));
    for (const Json& x : J(deposits))
        d.deposits.push_back(DepositRecord::fromJson(x));
    for (const Json& x : J(expenses))
        d.expenses.push_back(ExpenseRecord::fromJson(x));
    // The lists are filled directly, so reindex has to come last: it can take in just what is
    // already there.
    d.reindex();
    return d;
}

// Gives the row numbers of the whole day, voided bills included, in the form getDynamicTotals
// takes them. Leaving voided bills out is therefore up to the totals, which the "voided bill" row
// checks.
QList<int> all(const HistoryDay& d)
{
    QList<int> rows;
    for (int i = 0; i < d.sales.size(); ++i)
        rows << i;
    return rows;
}

// Filter that hides nothing: all order types, no search text, and an unlocked view of all billers
// with Ravi as the signed-in user.
const HistoryFilter kEveryone{kAll, QString(), BillerView(QStringLiteral("Ravi"), kAll, true)};
}  // namespace

// Qt Test runs the private slots as tests. A slot named x_data fills the table for x, which then
// runs once per row, and QFETCH finds a column by the variable's name and type, so the two must be
// changed together.
class DayTotalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("deposits");
        QTest::addColumn<QString>("expected");  // "sales cash upi card app due payLater"
        // Holds the fields shared by the bills of this table, without braces. Text passed to
        // bill() must start with a comma: ,"paid_amount":200 gives
        // {"invoice_number":"INV-1","total_amount":500,"paid_amount":200}.
        const QString inv = QStringLiteral(R"("invoice_number":"INV-1","total_amount":500)");
        auto bill = [&](const QString& more) { return QStringLiteral("{") + inv + more + QStringLiteral("}"); };
        QTest::newRow("cash in full") << bill(R"(,"paid_amount":500)") << "[]"
                                      << "500 500 0 0 0 0 0";
        // Money handed over beyond the total is change, so 600 paid on a 500 bill still gives 500
        // in sales and in cash.
        QTest::newRow("overpaid counts the total") << bill(R"(,"paid_amount":600)") << "[]"
                                                   << "500 500 0 0 0 0 0";
        QTest::newRow("no paid amount: paid in full") << bill("") << "[]"
                                                      << "500 500 0 0 0 0 0";
        // 200 was paid at the sale, and a deposit without a method counts as cash: cash is 200 +
        // 100 = 300, upi 50, payLater 100 + 50 = 150, and due 500 - 200 - 150 = 150.
        QTest::newRow("due less deposits")
            << bill(R"(,"paid_amount":200)")
            << R"([{"ref_invoice":"INV-1","amount":100},{"ref_invoice":"INV-1","amount":50,"method":"upi"}])"
            << "200 300 50 0 0 150 150";
        // The deposit of 400 is more than the 300 owed. The due stops at 0 and does not go
        // negative, while cash (200 + 400) and payLater keep the whole deposit.
        QTest::newRow("due paid off") << bill(R"(,"paid_amount":200)") << R"([{"ref_invoice":"INV-1","amount":400}])"
                                      << "200 600 0 0 0 0 400";
        // A due below one rupee stays in the figures; rounding belongs to the texts.
        QTest::newRow("small due kept") << bill(R"(,"paid_amount":499.6)") << "[]"
                                        << "499.6 499.6 0 0 0 0.4 0";
        QTest::newRow("split in full") << bill(R"(,"paid_amount":500,"payment_method":"split:cash=300|upi=200")")
                                       << "[]"
                                       << "500 300 200 0 0 0 0";
        // The parts make 450 of the 500 paid, so the missing 50 goes to cash: 300 + 50 = 350. The
        // capital SPLIT also shows that the prefix is read in any case.
        QTest::newRow("split short: rest to cash")
            << bill(R"(,"paid_amount":500,"payment_method":"SPLIT:cash=300|upi=150")") << "[]"
            << "500 350 150 0 0 0 0";
        // The parts make 520 for 500 paid. The 20 too much comes off cash, 320 - 20 = 300, and upi
        // stays as written.
        QTest::newRow("split over: change from cash")
            << bill(R"(,"paid_amount":500,"payment_method":"split:cash=320|upi=200")") << "[]"
            << "500 300 200 0 0 0 0";
        // The parts fall short by 0.5, which is too little to move to cash. The boxes then add up
        // to 499.5 while sales stays 500.
        QTest::newRow("small remainder dropped")
            << bill(R"(,"paid_amount":500,"payment_method":"split:cash=300|upi=199.5")") << "[]"
            << "500 300 199.5 0 0 0 0";
        // The 100 for wallet has no box of its own and is not moved to cash either, so the boxes
        // show 400 of the 500 in sales. A part without "=" is skipped and does not spoil the
        // others.
        QTest::newRow("unknown part and part without =")
            << bill(R"(,"paid_amount":500,"payment_method":"split:wallet=100|cash|card=400")") << "[]"
            << "500 0 0 400 0 0 0";
        QTest::newRow("app payment") << bill(R"(,"payment_method":"APP_PAYMENT")") << "[]"
                                     << "500 0 0 0 500 0 0";
        QTest::newRow("app in small letters") << bill(R"(,"payment_method":"app")") << "[]"
                                              << "500 0 0 0 500 0 0";
        QTest::newRow("other method is cash") << bill(R"(,"payment_method":"CREDIT")") << "[]"
                                              << "500 500 0 0 0 0 0";
        // A deposit is booked under its own method, not the bill's, and counts as payLater even
        // when the bill owes nothing.
        QTest::newRow("deposit by upi for a paid bill")
            << bill("") << R"([{"ref_invoice":"INV-1","amount":100,"method":"UPI"}])"
            << "500 500 100 0 0 0 100";
        // A deposit counts here just when its ref_invoice names a bill of the day; 100 for INV-9
        // and 70 with no invoice change no figure.
        QTest::newRow("deposits of another day or none")
            << bill("") << R"([{"ref_invoice":"INV-9","amount":100},{"ref_invoice":"","amount":70}])"
            << "500 500 0 0 0 0 0";
        // Voiding takes the bill's deposit out as well, or 100 would remain in cash and payLater.
        QTest::newRow("voided bill") << bill(R"(,"is_voided":true)") << R"([{"ref_invoice":"INV-1","amount":100}])"
                                     << "0 0 0 0 0 0 0";
    }
    void figures()
    {
        QFETCH(QString, bill);
        QFETCH(QString, deposits);
        QFETCH(QString, expected);
        // Both byte arrays are named because dayOf gets bare pointers into them, which must stay
        // valid until it has parsed the text.
        const QByteArray sales = "[" + bill.toUtf8() + "]";
        const QByteArray deps = deposits.toUtf8();
        const HistoryDay d = dayOf(sales.constData(), deps.constData());
        const DayTotals t = getDynamicTotals(d, all(d), kEveryone);
        const QStringList want = expected.split(QLatin1Char(' '));
        // The order must match the words of the "expected" column, since a figure is known by its
        // position alone, also in the failure text.
        const double got[] = {t.sales, t.cash, t.upi, t.card, t.app, t.due, t.payLater};
        // The loop's 7, the array and the words of a row go together. The fixed tolerance is there
        // because 499.6 and 0.4 have no exact binary form, so 500 - 499.6 is not exactly 0.4.
        for (int i = 0; i < 7; ++i)
            QVERIFY2(qAbs(got[i] - want[i].toDouble()) < 1e-9,
                     qPrintable(QStringLiteral("figure %1: %2").arg(i).arg(got[i])));
        // The total is money received, so the due is not in it: the "due less deposits" row gives
        // 200 + 150 = 350.
        QCOMPARE(t.total, t.sales + t.payLater);
    }

    // A bill whose amounts the till cannot believe shows a marker and adds
    // nothing; the good bill beside it is counted as ever.
    void unbelievableAmounts_data()
    {
        QTest::addColumn<QString>("amounts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("due");
        const QString marker = money::unbelievableAmountText();
        // The second bill in the test always brings 300, so sales is 1000 + 300 = 1300 and due is
        // 1550 - 1000 = 550. A row that expects 300 says that the first bill added nothing.
        QTest::newRow("believable") << R"("total_amount":1550,"paid_amount":1000)" << "₹1550" << 1300.0 << 550.0;
        QTest::newRow("negative total") << R"("total_amount":-1550)" << marker << 300.0 << 0.0;
        // A bad paid amount does not discard the bill: the total is still shown, paid counts as 0
        // and the whole 1550 is due.
        QTest::newRow("negative paid held at 0") << R"("total_amount":1550,"paid_amount":-1550)" << "₹1550" << 300.0
                                                 << 1550.0;
        QTest::newRow("huge negative text") << R"("total_amount":"-1000000000000583.0")" << marker << 300.0 << 0.0;
        QTest::newRow("over the bill limit") << R"("total_amount":2e12,"paid_amount":2e12)" << marker << 300.0
                                             << 0.0;
        QTest::newRow("NaN as text") << R"("total_amount":"NaN")" << marker << 300.0 << 0.0;
        // Unlike a negative one, a paid amount that is not a number is treated as absent, which
        // means paid in full: 500 + 300 = 800.
        QTest::newRow("paid NaN as text: paid in full") << R"("total_amount":500,"paid_amount":"nan")" << "₹500" << 800.0
                                          << 0.0;
        QTest::newRow("text that is no number") << R"("total_amount":"12abc")" << marker << 300.0 << 0.0;
    }
    void unbelievableAmounts()
    {
        QFETCH(QString, amounts);
        QFETCH(QString, shown);
        QFETCH(double, sales);
        QFETCH(double, due);
        // The row's fields are put in place of %1, inside the first bill's object, so they are
        // written without braces or a trailing comma.
        const QByteArray sale = QStringLiteral(R"([{"invoice_number":"B1","billed_by":"Ravi",%1},)"
                                               R"({"invoice_number":"B2","billed_by":"Ravi",)"
                                               R"("total_amount":300,"paid_amount":300}])")
                                    .arg(amounts)
                                    .toUtf8();
        const HistoryDay d = dayOf(sale.constData());
        QCOMPARE(d.sales.at(0).shownTotal(), shown);
        const DayTotals t = getDynamicTotals(d, all(d), kEveryone);
        QCOMPARE(t.sales, sales);
        QCOMPARE(t.due, due);
        // Neither bill names a payment method, so all that was received must be in cash.
        QCOMPARE(t.cash, sales);
        // The salesman collections are computed by a separate call and must leave out the same
        // amounts as the day totals.
        QCOMPARE(computeSalesmanCollections(d).of(QStringLiteral("Ravi")).total, sales);
    }

    // The boxes and the DUE figure as the screen writes them.
    void boxTexts()
    {
        const HistoryDay split =
            dayOf(R"([{"total_amount":500,"paid_amount":500,"payment_method":"split:cash=300|upi=150"}])");
        const DayTotals a = getDynamicTotals(split, all(split), kEveryone);
        QCOMPARE(QStringLiteral("CASH ") + rupees(a.cash), QStringLiteral("CASH ₹350"));
        QCOMPARE(QStringLiteral("UPI ") + rupees(a.upi), QStringLiteral("UPI ₹150"));
        // 500 - 200 paid - 150 in deposits leaves 150.
        const HistoryDay due = dayOf(R"([{"invoice_number":"B","total_amount":500,"paid_amount":200}])",
                                     R"([{"ref_invoice":"B","amount":100},{"ref_invoice":"B","amount":50}])");
        QCOMPARE(rupees(getDynamicTotals(due, all(due), kEveryone).due), QStringLiteral("₹150"));
        // The sign follows the rounded value, so there is no "minus zero". Halves round away from
        // zero on both sides, and the minus is U+2212, not a hyphen.
        QCOMPARE(rupees(-0.4), QStringLiteral("₹0"));
        QCOMPARE(rupees(2.5), QStringLiteral("₹3"));
        QCOMPARE(rupees(-2.5), QString::fromUtf8("\u2212₹3"));
    }

    void tillCash_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expenses");
        QTest::addColumn<QString>("chip");  // "" = none
        QTest::addColumn<QString>("drawer");
        // Entries of type cash_in count against the expenses: 300 - 500 = -200. A negative sum
        // turns the chip into TILL CASH and is added to the drawer: 1000 + 200 = 1200.
        QTest::newRow("till cash above expenses") << "All"
                                                  << R"([{"amount":300},{"amount":500,"transaction_type":"cash_in"}])"
                                                  << "TILL CASH +₹200"
                                                  << "In drawer = Cash ₹1000 + Till-cash ₹200 = ₹1200";
        // The amount may come as text. The figures are rounded one by one from the exact values:
        // 250.5 shows as 251, and 1000 - 250.5 = 749.5 shows as 750, so the printed numbers need
        // not add up.
        QTest::newRow("expenses") << "All"
                                  << R"([{"amount":"250.5"}])" << QString::fromUtf8("CASH EXPENSES \u2212₹251")
                                  << QString::fromUtf8("In drawer = Cash ₹1000 \u2212 Expenses ₹251 = ₹750");
        QTest::newRow("half a rupee is nothing") << "All"
                                                 << R"([{"amount":0.4}])"
                                                 << ""
                                                 << "";
        // Expenses belong to no order type, so a filter on one leaves them out although the day
        // has 300.
        QTest::newRow("an order type: no expenses") << "Dine-In"
                                                    << R"([{"amount":300}])"
                                                    << ""
                                                    << "";
    }
    void tillCash()
    {
        QFETCH(QString, type);
        QFETCH(QString, expenses);
        QFETCH(QString, chip);
        QFETCH(QString, drawer);
        const QByteArray e = expenses.toUtf8();
        const HistoryDay d = dayOf(R"([{"total_amount":1000,"order_type":"Dine-In"}])", "[]", e.constData());
        const HistoryFilter f{type, QString(), BillerView(QStringLiteral("Ravi"), kAll, true)};
        const DayTotals t = getDynamicTotals(d, all(d), f);
        QCOMPARE(t.net, t.cash - t.expenses);
        const auto c = cashAdjustmentChip(relevantExpensesTotal(d, f));
        // No chip and no drawer line are both compared as an empty text, which is what the table
        // uses for "none".
        QCOMPARE(c ? c->title + QLatin1Char(' ') + c->amount : QString(), chip);
        const SummaryTexts s = summaryTexts(t, type);
        QCOMPARE(s.inDrawerLine.value_or(QString()), drawer);
        if (type != kAll)
            QCOMPARE(s.caption, QStringLiteral("COLLECTED · ") + type);
    }

    // Salesman cards find their biller whatever the case and blanks, and a
    // split part that is no payment method adds nothing to the total.
    void salesmanCards()
    {
        // The names differ in case and blanks on purpose. Meena's one bill is voided, so she must
        // get no key below.
        const HistoryDay d = dayOf(R"([{"billed_by":"RAVI","total_amount":500,"paid_amount":500,
                                        "payment_method":"split:cash=400|total=100"},
                                       {"billed_by":" ravi","total_amount":200,"payment_method":"UPI"},
                                       {"billed_by":"Meena","total_amount":90,"is_voided":true}])",
                                   R"([{"ref_invoice":"X","amount":60,"received_by":"ravi"}])",
                                   R"([{"amount":100,"created_by_name":"Ravi "}])");
        const SalesmanCollections c = computeSalesmanCollections(d);
        QCOMPARE(c.keys, QStringList{QStringLiteral("ravi")});
        const SalesmanCard card = salesmanCard(d, c, J(R"({"salesman_name":"Ravi"})"));
        QCOMPARE(card.label, QStringLiteral("Ravi"));
        QCOMPARE(card.cash, QStringLiteral("₹300"));  // 400 less the expense of 100
        // A deposit stands beside the cash figure and is in neither cash nor total; it is credited
        // to received_by, although its invoice X is not a bill of this day.
        QCOMPARE(card.cashDeposit.value_or(QString()), QStringLiteral(" +₹60"));
        QCOMPARE(card.upi, QStringLiteral("₹200"));
        QCOMPARE(card.total, QStringLiteral("₹600"));  // 700 paid less 100
        QCOMPARE(card.badge.value_or(QString()), QString::fromUtf8("\u2212₹100"));
        // A salesman without a name still gets a card, with zero figures and not those of another
        // biller.
        const SalesmanCard nobody = salesmanCard(d, c, J(R"({})"));
        QCOMPARE(nobody.label, QStringLiteral("Unknown"));
        QCOMPARE(nobody.total, QStringLiteral("₹0"));
    }

    void titles_data()
    {
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("biller");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        // While the admin lock is closed, the view stays with the signed-in user even though "All"
        // is chosen.
        QTest::newRow("own") << false << "All"
                             << "All"
                             << ""
                             << "MY TOTALS TODAY • Ravi (3 bills)";
        QTest::newRow("everyone") << true << "All"
                                  << "All"
                                  << ""
                                  << "TODAY's TOTALS";
        // The order type replaces TODAY's, the search text is quoted, and the bill count appears
        // because the list is narrowed.
        QTest::newRow("type and search") << true << "All"
                                         << "Delivery"
                                         << "45"
                                         << "Delivery TOTALS • \"45\" (3 bills)";
    }
    void titles()
    {
        QFETCH(bool, unlocked);
        QFETCH(QString, biller);
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QString, title);
        QCOMPARE(titleText(HistoryFilter{type, search, BillerView(QStringLiteral("Ravi"), biller, unlocked)}, 3),
                 title);
    }

    // Earlier days: newest first, day/month/year, till cash in no figure.
    void earlierDays()
    {
        // The bill gives its day in offline_day and the expenses in date; equal days are merged
        // into one entry.
        QList<ResSaleRecord> sales{ResSaleRecord::fromJson(
            J(R"({"offline_day":"2026-03-05","total_amount":450.0,"billed_by":"Ravi","is_offline_pending":true})"))};
        QList<ExpenseRecord> expenses{
            ExpenseRecord::fromJson(J(R"({"date":"2026-03-06","amount":90,"transaction_type":"cash_in"})")),
            ExpenseRecord::fromJson(J(R"({"date":"2026-03-05","amount":30,"created_by_name":"ravi"})"))};
        const auto days = unsyncedDays(sales, expenses, BillerView(kAll));
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].label, QStringLiteral("06/03/2026"));
        QCOMPARE(days[0].countLine, QStringLiteral("0 bills"));
        QCOMPARE(days[0].salesTotal, QStringLiteral("₹0"));
        QCOMPARE(days[1].countLine, QStringLiteral("1 bill · Expenses ₹30"));
        QCOMPARE(days[1].salesTotal, QStringLiteral("₹450"));
        // With a biller chosen, days that hold nothing of hers are left out altogether and not
        // shown with zeros.
        QCOMPARE(unsyncedDays(sales, expenses, BillerView(QStringLiteral("Meena"))).size(), 0);
    }
    // Only an entry of type "expense" (or of no type) adds to an earlier day's expenses; any other type
    // only makes the day show.
    void earlierDayExpenseTypes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("countLine");
        QTest::newRow("no type") << R"({"date":"2026-03-05","amount":30})"
                                 << "0 bills · Expenses ₹30";
        QTest::newRow("expense") << R"({"date":"2026-03-05","amount":30,"transaction_type":"expense"})"
                                 << "0 bills · Expenses ₹30";
        QTest::newRow("till cash") << R"({"date":"2026-03-05","amount":30,"transaction_type":"cash_in"})"
                                   << "0 bills";
        QTest::newRow("other type") << R"({"date":"2026-03-05","amount":30,"transaction_type":"cash_out"})"
                                    << "0 bills";
    }
    void earlierDayExpenseTypes()
    {
        QFETCH(QString, entry);
        QFETCH(QString, countLine);
        // There are no bills here, so the day's entry comes from the expense alone.
        const auto days = unsyncedDays({}, {ExpenseRecord::fromJson(J(entry.toStdString()))}, BillerView(kAll));
        QCOMPARE(days.size(), 1);
        QCOMPARE(days[0].countLine, countLine);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included below it or
// its meta-object code would not be built.
POS_TEST_CLASS(DayTotalsTest)
#include "test_day_totals.moc"
