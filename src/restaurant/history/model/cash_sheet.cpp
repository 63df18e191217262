/*
 * Turns the day's expense and till-cash records into the rows, groups and sums of the cash sheet,
 * and words its totals. cashSheet() walks the records that visibleExpenses() lets through once,
 * adding each amount to its group and to the sheet together, so the group sums agree with the
 * sheet's.
 */
#include "restaurant/history/model/cash_sheet.h"

#include "core/money.h"

#include <QMap>
#include <cmath>

namespace history {

namespace {

    const QString kCashMinus = QString(QChar(0x2212));

}  // namespace

QList<int> visibleExpenses(const HistoryDay& day, const BillerView& biller)
{
    QList<int> out;
    for (int i = 0; i < day.expenses.size(); ++i)
        if (biller.adminUnlocked() || biller.isBiller(day.expenses[i].createdBy))
            out.push_back(i);
    return out;
}

CashSheet cashSheet(const HistoryDay& day, const BillerView& biller)
{
    CashSheet s;
    // Taken from the whole day before the biller filter: no groups with this false means that
    // entries exist but are hidden from this user.
    s.noEntries = day.expenses.isEmpty();
    QMap<QString, CashGroup> groups;  // QString's operator< compares character codes
    for (int i : visibleExpenses(day, biller)) {
        const ExpenseRecord& e = day.expenses[i];
        // The raw field decides whether a name was stored at all; a null one goes to "Unknown"
        // whatever createdBy holds.
        QString name = json::member(e.raw, "created_by_name").is_null() ? QString() : e.createdBy.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Unknown");
        CashGroup& g = groups[name];
        g.name = name;
        CashRow r;
        r.cashIn = e.cashIn;
        const Json& note = json::member(e.raw, "note");
        r.note = note.is_null() ? QString() : json::textOf(note).trimmed();
        if (r.note.isEmpty())
            r.note = e.cashIn ? QStringLiteral("Cash added to till") : QStringLiteral("Expense");
        const Json& at = json::member(e.raw, "created_at");
        r.time = at.is_null() ? QString() : json::textOf(at).trimmed();
        // The sign is put on by hand because the direction comes from cashIn and not from the
        // amount.
        r.amount = (e.cashIn ? QStringLiteral("+") : kCashMinus) +
            money::rupees(e.amount, money::Places::Whole, money::Grouping::None);
        (e.cashIn ? g.addedCash : g.expenses) += e.amount;
        (e.cashIn ? s.addedCash : s.expenses) += e.amount;
        g.rows.push_back(std::move(r));
    }
    // values() follows the map's key order, so "Zed" comes before "adam".
    s.groups = groups.values();
    return s;
}

QString cashExpensesText(double v)
{
    return QStringLiteral("EXPENSES ") + kCashMinus + money::rupees(v, money::Places::Whole, money::Grouping::None);
}

QString cashAddedText(double v)
{
    return QStringLiteral("ADDED CASH +") + money::rupees(v, money::Places::Whole, money::Grouping::None);
}

// Net is expenses less added cash, so a positive net is money that left the till: 300 spent and
// 200 added gives "net −₹100", 100 spent and 200 added gives "net +₹100".
QString cashNetText(double net)
{
    if (std::abs(net) < 0.5)
        return QStringLiteral("net ₹0");
    if (net > 0)
        return QStringLiteral("net ") + kCashMinus + money::rupees(net, money::Places::Whole, money::Grouping::None);
    return QStringLiteral("net +") + money::rupees(net, money::Places::Whole, money::Grouping::None, money::Sign::None);
}

int cashNetTone(double net) { return net > 0.5 ? 1 : net < -0.5 ? -1 : 0; }

}  // namespace history
