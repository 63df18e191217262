/*
 * Computes the day's money figures and words them for the summary, the header title, the salesman
 * strip and the tiles of days not yet uploaded. getDynamicTotals() adds the filtered bills and the
 * pay-later deposits, takes the expenses from relevantExpensesTotal(), and its DayTotals goes to
 * summaryTexts(). The salesman strip runs apart from those filters: computeSalesmanCollections()
 * gathers the bills by biller, and salesmanCard() joins that with deposits and expenses looked up
 * by name. The functions keep no state between calls.
 */
#include "restaurant/history/model/day_totals.h"

#include "core/money.h"

#include <QMap>
#include <cmath>

namespace history {

namespace {

    const QString kMinus = QString(QChar(0x2212));

    // Whole rupees; a negative amount with the minus sign after the symbol.
    QString dayRupees(double v)
    {
        return money::rupees(v, money::Places::Whole, money::Grouping::None, money::Sign::MinusAfterSymbol);
    }

    void addShares(double& cash, double& upi, double& card, double& app, const MethodShares& s)
    {
        cash += s.cash;
        upi += s.upi;
        card += s.card;
        app += s.app;
    }

}  // namespace

// `filtered` holds positions in day.sales that the caller has already narrowed; deposits arrive
// unfiltered, so the filter is applied to them here. Example: a bill with 400 paid in cash, a cash
// deposit of 100 and an expense of 50 give cash 500, total 500 and net 450.
DayTotals getDynamicTotals(const HistoryDay& day, const QList<int>& filtered, const HistoryFilter& f)
{
    DayTotals t;
    for (int i : filtered) {
        const ResSaleRecord& s = day.sales[i];
        if (s.voided)
            continue;
        // Money received later against the bill lowers its due: 300 open less a deposit of 100
        // leaves 200. The floor at 0 keeps an overpaid bill from reducing the dues of others.
        double due = s.due();
        if (due > 0.5)
            due = std::max(0.0, due - day.refPaidForInvoice(s.invoice));
        addShares(t.cash, t.upi, t.card, t.app, s.shares);
        t.sales += s.paid;
        t.due += due;
    }
    const bool anyType = f.selectedFilter == kAll;
    for (const DepositRecord& d : day.deposits) {
        // A deposit that names no bill cannot be matched to an order type or a search, so it stays
        // out of these totals.
        if (d.refInvoice.isEmpty())
            continue;
        // Counts for whoever received the money, even when another biller made the bill.
        if (!f.biller.everyone() && !f.biller.isBiller(d.receivedBy))
            continue;
        const ResSaleRecord* bill = day.saleForInvoice(d.refInvoice);
        if (!bill || bill->voided)
            continue;
        if (!anyType && bill->orderType != f.selectedFilter)
            continue;
        if (!saleMatchesSearchText(*bill, f.searchText))
            continue;
        (d.upi ? t.upi : t.cash) += d.amount;
        t.payLater += d.amount;
    }
    t.expenses = relevantExpensesTotal(day, f);
    t.total = t.sales + t.payLater;
    // Only cash lies in the drawer, so expenses are set against cash here and not against UPI,
    // card or app money.
    t.net = t.cash - t.expenses;
    return t;
}

double relevantExpensesTotal(const HistoryDay& day, const HistoryFilter& f)
{
    // Expenses are not split by order type, so they would distort the totals of a single type.
    if (f.selectedFilter != kAll)
        return 0;
    double sum = 0;
    for (const ExpenseRecord& e : day.expenses)
        if (f.biller.everyone() || f.biller.isBiller(e.createdBy))
            sum += e.signedAmount();
    return sum;
}

SalesmanCollections computeSalesmanCollections(const HistoryDay& day)
{
    SalesmanCollections c;
    // Uses what was paid on the bills; deposits are not mixed in, and salesmanCard() shows them
    // separately.
    for (const ResSaleRecord& s : day.sales) {
        if (s.voided || s.billerKey.isEmpty())
            continue;
        auto it = c.figures.find(s.billerKey);
        if (it == c.figures.end()) {
            // The hash has no order of its own, so `keys` records the order in which billers first
            // appear.
            c.keys.push_back(s.billerKey);
            it = c.figures.insert(s.billerKey, SalesmanFigures{});
        }
        it->total += s.paid;
        addShares(it->cash, it->upi, it->card, it->app, s.shares);
    }
    return c;
}

// Unlike getDynamicTotals(), this also counts deposits that name no bill.
DepositSplit depositsForSalesman(const HistoryDay& day, const QString& name)
{
    DepositSplit d;
    const QString key = nameKey(name);
    for (const DepositRecord& r : day.deposits)
        if (nameKey(r.receivedBy) == key)
            (r.upi ? d.upi : d.cash) += r.amount;
    return d;
}

double expensesForName(const HistoryDay& day, const QString& name)
{
    const QString key = nameKey(name);
    double sum = 0;
    for (const ExpenseRecord& e : day.expenses)
        if (nameKey(e.createdBy) == key)
            sum += e.signedAmount();
    return sum;
}

// Puts the minus before the symbol, "−₹350", where dayRupees() puts it after, "₹−350".
QString rupees(double v) { return money::rupees(v, money::Places::Whole, money::Grouping::None, money::Sign::Minus); }

std::optional<CashChip> cashAdjustmentChip(double x)
{
    if (std::abs(x) < 0.5)
        return std::nullopt;
    if (x > 0)
        return CashChip{QStringLiteral("CASH EXPENSES"), kMinus + dayRupees(x), true};
    // Negative x means more till cash than expenses; it is negated so that -200 reads "+₹200" with
    // no second sign.
    return CashChip{QStringLiteral("TILL CASH"), QStringLiteral("+") + dayRupees(-x), false};
}

SummaryTexts summaryTexts(const DayTotals& t, const QString& selectedFilter)
{
    SummaryTexts s;
    // Expenses come off the collected figure: sales 400, pay-later 100 and expenses 50 give 450.
    const double collected = t.total - t.expenses;
    s.caption =
        selectedFilter == kAll ? QStringLiteral("COLLECTED TODAY") : QStringLiteral("COLLECTED · ") + selectedFilter;
    s.collected = rupees(collected);
    s.salesLine =
        QStringLiteral("= Sales ") + dayRupees(t.sales) + QStringLiteral("  +  Pay-Later ") + dayRupees(t.payLater);
    const bool shown = std::abs(t.expenses) > 0.5;
    if (shown && t.expenses > 0) {
        s.expenseLine = kMinus + QStringLiteral(" Expenses ") + dayRupees(t.expenses);
        s.expenseLineRed = true;
        s.inDrawerLine = QStringLiteral("In drawer = Cash ") + dayRupees(t.cash) + QStringLiteral(" ") + kMinus +
            QStringLiteral(" Expenses ") + dayRupees(t.expenses) + QStringLiteral(" = ") + dayRupees(t.net);
        s.inDrawerRed = true;
    } else if (shown) {
        s.expenseLine = QStringLiteral("+ Till Cash ") + dayRupees(-t.expenses);
        s.inDrawerLine = QStringLiteral("In drawer = Cash ") + dayRupees(t.cash) + QStringLiteral(" + Till-cash ") +
            dayRupees(-t.expenses) + QStringLiteral(" = ") + dayRupees(t.net);
    }
    // Built from the collected figure, so expenses are already off "All Sales" too and the line
    // adds up: with 450 collected and 200 due it shows 650.
    s.allSalesLine = QStringLiteral("( All Sales ") + dayRupees(collected + t.due) + QStringLiteral(" = Collected ") +
        dayRupees(collected) + QStringLiteral(" + Due ") + dayRupees(t.due) + QStringLiteral(" )");
    s.explanation = QStringLiteral("CASH · UPI · CARD · APP = amount collected by that method (includes pay-later "
                                   "received today).");
    if (t.due > 0.5)
        s.explanation += QStringLiteral("  DUE = billed on account, not paid yet — tap it for the breakdown.");
    return s;
}

QString titleText(const HistoryFilter& f, int notVoidedShown)
{
    QString t;
    if (f.selectedFilter == kAll)
        t = f.biller.adminUnlocked() ? QStringLiteral("TODAY's TOTALS") : QStringLiteral("MY TOTALS TODAY");
    else
        t = f.selectedFilter + QStringLiteral(" TOTALS");
    if (!f.biller.everyone())
        t += QStringLiteral(" • ") + f.biller.effBiller();
    if (!f.searchText.isEmpty())
        t += QStringLiteral(" • \"") + f.searchText + QLatin1Char('"');
    // The bill count appears only when a biller or a search narrows the list; an order type alone
    // does not add it.
    if (!f.biller.everyone() || !f.searchText.isEmpty())
        t += QStringLiteral(" (") + QString::number(notVoidedShown) + QStringLiteral(" bills)");
    return t;
}

// `entry` supplies just the name; the amounts are computed from the day and `c`. With cash 500 and
// expenses 50 the card shows ₹450, while a net till cash of 200 would raise it to ₹700. Deposits
// are shown beside the cash and UPI amounts and are not part of the total.
SalesmanCard salesmanCard(const HistoryDay& day, const SalesmanCollections& c, const Json& entry)
{
    const Json& nameValue = json::member(entry, "salesman_name");
    const QString key = json::textOf(nameValue);
    SalesmanCard card;
    card.label = nameValue.is_null() ? QStringLiteral("Unknown") : key;
    const double exp = expensesForName(day, key);
    const DepositSplit dep = depositsForSalesman(day, key);
    const SalesmanFigures fig = c.of(key);
    if (std::abs(exp) >= 0.5) {
        card.badgeRed = exp > 0;
        card.badge = exp > 0 ? kMinus + dayRupees(exp) : QStringLiteral("+") + dayRupees(-exp);
    }
    card.cash = dayRupees(fig.cash - exp);
    if (dep.cash > 0.5)
        card.cashDeposit = QStringLiteral(" +") + dayRupees(dep.cash);
    card.upi = dayRupees(fig.upi);
    if (dep.upi > 0.5)
        card.upiDeposit = QStringLiteral(" +") + dayRupees(dep.upi);
    card.card = dayRupees(fig.card);
    // App money has no line on the card and shows up only within this total.
    card.total = dayRupees(fig.total - exp);
    return card;
}

QList<Json> salesmanEntries(const Json& aggregates, const BillerView& biller)
{
    QList<Json> out;
    const Json& list = json::member(aggregates, "salesman_collections");
    // Aggregates without a proper list give an empty strip, and entries that are not objects are
    // passed over.
    if (!list.is_array())
        return out;
    for (const Json& e : list)
        if (e.is_object() &&
            (biller.adminUnlocked() || biller.isBiller(json::textOf(json::member(e, "salesman_name")))))
            out.push_back(e);
    return out;
}

QList<UnsyncedDay> unsyncedDays(const QList<ResSaleRecord>& sales, const QList<ExpenseRecord>& expenses,
                                const BillerView& biller)
{
    struct Figures {
        int bills = 0;
        double sales = 0, expenses = 0;
    };
    // Bills and expenses meet under the same date string, so a day with only expenses still gets a
    // tile. YYYY-MM-DD keys sort as dates.
    QMap<QString, Figures> days;
    for (const ResSaleRecord& s : sales)
        if (biller.everyone() || biller.isBillerKey(s.billerKey)) {
            auto& d = days[s.offlineDay];
            ++d.bills;
            // Adds the billed total, not the paid amount that the day totals use.
            d.sales += s.total;
        }
    for (const ExpenseRecord& e : expenses)
        if (biller.everyone() || biller.isBiller(e.createdBy)) {
            auto& d = days[e.date];
            // Till cash and entries of any other type only make the day show.
            if (e.expense)
                d.expenses += e.amount;
        }
    QList<UnsyncedDay> out;
    // Walks the ascending map backwards for newest first. The step back comes before the read
    // because constEnd() is past the last element; an empty map never enters the loop.
    for (auto it = days.constEnd(); it != days.constBegin();) {
        --it;
        UnsyncedDay u;
        u.key = it.key();
        const QStringList parts = u.key.split(QLatin1Char('-'));
        // "2026-03-06" becomes "06/03/2026"; a key that does not split into three parts is shown
        // as it is.
        u.label = parts.size() == 3 ? parts[2] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[0] : u.key;
        const Figures& f = it.value();
        u.countLine =
            QString::number(f.bills) + QStringLiteral(" bill") + (f.bills == 1 ? QString() : QStringLiteral("s"));
        if (f.expenses > 0)
            u.countLine += QStringLiteral(" · Expenses ") + dayRupees(f.expenses);
        u.salesTotal = dayRupees(f.sales);
        out.push_back(u);
    }
    return out;
}

}  // namespace history
