/*
 * Decides which bills of a day are listed and counted, and finds bills and deposits by invoice.
 * BillerView settles whose bills apply, and the filters compare its key with the one stored in
 * each bill. They return positions in the sales list, which hold only while that list is
 * unchanged; the invoice look-ups likewise need reindex after a change.
 */
#include "restaurant/history/model/history_filters.h"

#include <QSet>
#include <algorithm>

namespace history {

// While the admin lock is closed the selected biller is dropped, so a leftover choice can't widen
// the view.
BillerView::BillerView(QString currentUserName, QString selectedBiller, bool adminUnlocked)
    : _eff(adminUnlocked ? std::move(selectedBiller) : std::move(currentUserName)), _unlocked(adminUnlocked)
{
    _key = nameKey(_eff);
}

void HistoryDay::reindex()
{
    // With bills 2 and 5 sharing a number, 5 is entered first and then overwritten by 2.
    _firstByInvoice.clear();
    _depositsByInvoice.clear();
    // From the last bill up: the first bill with an invoice number wins.
    for (int i = int(sales.size()) - 1; i >= 0; --i)
        if (!sales[i].invoice.isEmpty())
            _firstByInvoice.insert(sales[i].invoice, i);
    for (const auto& d : deposits)
        _depositsByInvoice[d.refInvoice] += d.amount;
}

// Points into the sales list, so don't keep it across a reload.
const ResSaleRecord* HistoryDay::saleForInvoice(const QString& invoice) const
{
    if (invoice.isEmpty())
        return nullptr;
    const auto it = _firstByInvoice.constFind(invoice);
    return it == _firstByInvoice.constEnd() ? nullptr : &sales[*it];
}

double HistoryDay::refPaidForInvoice(const QString& invoice) const
{
    return invoice.isEmpty() ? 0.0 : _depositsByInvoice.value(invoice, 0.0);
}

bool saleMatchesSearchText(const ResSaleRecord& sale, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    return sale.searchText.contains(searchText.toLower());
}

namespace {
    // The needle must already be lower-case; applyFilter converts it once for the whole list.
    bool passes(const ResSaleRecord& sale, const HistoryFilter& f, const QString& needle)
    {
        if (!f.biller.everyone() && !f.biller.isBillerKey(sale.billerKey))
            return false;
        return needle.isEmpty() || sale.searchText.contains(needle);
    }
}  // namespace

bool matchesSearchAndBiller(const ResSaleRecord& sale, const HistoryFilter& f)
{
    return passes(sale, f, f.searchText.toLower());
}

QList<int> applyFilter(const QList<ResSaleRecord>& sales, const HistoryFilter& f)
{
    const QString needle = f.searchText.toLower();
    const bool anyType = f.selectedFilter == kAll;
    QList<int> out;
    for (int i = 0; i < sales.size(); ++i) {
        const auto& s = sales[i];
        if ((anyType || s.orderType == f.selectedFilter) && passes(s, f, needle))
            out.push_back(i);
    }
    return out;
}

// Unlike applyFilter, an open admin lock shows every bill here, even with one biller selected.
QList<int> visibleSales(const QList<ResSaleRecord>& sales, const BillerView& biller)
{
    QList<int> out;
    out.reserve(sales.size());
    for (int i = 0; i < sales.size(); ++i)
        if (biller.adminUnlocked() || biller.isBillerKey(sales[i].billerKey))
            out.push_back(i);
    return out;
}

// The positions must come from this same list.
int countForType(const QList<ResSaleRecord>& sales, const QList<int>& visible, const QString& type)
{
    int n = 0;
    for (int i : visible)
        if (!sales[i].voided && sales[i].orderType == type)
            ++n;
    return n;
}

// Names are compared exactly, so two spellings differing only in letter case are both offered.
QStringList billerNames(const HistoryDay& day)
{
    QSet<QString> seen;
    QStringList names;
    auto add = [&](const QString& n) {
        if (!n.isEmpty() && !seen.contains(n)) {
            seen.insert(n);
            names.push_back(n);
        }
    };
    for (const auto& s : day.sales)
        add(s.billedBy);
    for (const auto& n : day.salesmanNames)
        add(n);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace history
