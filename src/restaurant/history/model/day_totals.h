#pragma once
#include "restaurant/history/model/history_filters.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace history {

// The day's figures under the current filters.
struct DayTotals {
    double total = 0, sales = 0, payLater = 0, cash = 0, upi = 0, card = 0, app = 0, due = 0, expenses = 0, net = 0;
};

// One biller's collection.
struct SalesmanFigures {
    double cash = 0, upi = 0, card = 0, app = 0, total = 0;
};

DayTotals getDynamicTotals(const HistoryDay& day, const QList<int>& filtered, const HistoryFilter& f);
// Expenses less till cash of the effective biller (everyone's for "All");
// 0 while an order type is chosen.
double relevantExpensesTotal(const HistoryDay& day, const HistoryFilter& f);

// Per biller, keyed by the name trimmed and lower-cased, in first-seen order:
// every bill of the day that is not voided, whatever the filters.
struct SalesmanCollections {
    QStringList keys;
    QHash<QString, SalesmanFigures> figures;
    SalesmanFigures of(const QString& name) const { return figures.value(nameKey(name)); }
};
SalesmanCollections computeSalesmanCollections(const HistoryDay& day);
struct DepositSplit {
    double cash = 0, upi = 0;
};
// Deposits received by, and expenses entered by, a name (trimmed, any case).
DepositSplit depositsForSalesman(const HistoryDay& day, const QString& name);
double expensesForName(const HistoryDay& day, const QString& name);

// --- Texts. Amounts in whole rupees, halves away from zero, no grouping.
QString rupees(double v);  // "₹350"; a negative amount "−₹350"

// The chip beside the expense buttons: nothing while |x| < 0.5.
struct CashChip {
    QString title;   // "CASH EXPENSES" or "TILL CASH"
    QString amount;  // "−₹300" or "+₹200"
    bool expense = true;
};
std::optional<CashChip> cashAdjustmentChip(double expenses);

// The money lines of the summary, in order.
struct SummaryTexts {
    QString caption;  // "COLLECTED TODAY" or "COLLECTED · Delivery"
    QString collected;
    QString salesLine;
    std::optional<QString> expenseLine;  // "− Expenses ₹…" or "+ Till Cash ₹…"
    bool expenseLineRed = false;
    QString allSalesLine;
    QString explanation;
    std::optional<QString> inDrawerLine;  // "In drawer = Cash ₹…"
    bool inDrawerRed = false;
};
SummaryTexts summaryTexts(const DayTotals& t, const QString& selectedFilter);
// The header title ("MY TOTALS TODAY • Ravi (3 bills)").
QString titleText(const HistoryFilter& f, int notVoidedShown);

// One card of the SALESMAN COLLECTION strip.
struct SalesmanCard {
    QString label;
    std::optional<QString> badge;  // expenses "−₹…" (red) or till cash "+₹…" (green)
    bool badgeRed = false;
    QString cash, upi, card, total;
    std::optional<QString> cashDeposit, upiDeposit;  // " +₹…"
};
SalesmanCard salesmanCard(const HistoryDay& day, const SalesmanCollections& c, const Json& entry);
// The salesman_collections entries the strip shows: all while unlocked, else the user's own.
QList<Json> salesmanEntries(const Json& aggregates, const BillerView& biller);

// One tile of the earlier days whose queued bills or expenses wait to upload.
struct UnsyncedDay {
    QString key;         // YYYY-MM-DD
    QString label;       // "06/03/2026"
    QString countLine;   // "1 bill", "0 bills · Expenses ₹300"
    QString salesTotal;  // "₹450"
};
// Newest day first; only the effective biller's entries (everyone's for "All").
QList<UnsyncedDay> unsyncedDays(const QList<ResSaleRecord>& sales, const QList<ExpenseRecord>& expenses,
                                const BillerView& biller);

}  // namespace history
