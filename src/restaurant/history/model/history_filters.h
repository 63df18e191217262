#pragma once
#include "restaurant/history/model/history_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace history {

inline const QString kAll = QStringLiteral("All");

// Whose bills the screen shows: the signed-in user's own while the admin lock
// is closed, the chosen biller's ("All": everyone's) while it is open.
// Names are compared trimmed and without regard to letter case.
class BillerView {
public:
    BillerView(QString currentUserName = QString(), QString selectedBiller = kAll, bool adminUnlocked = false);

    const QString& effBiller() const { return _eff; }
    bool everyone() const { return _eff == kAll; }
    bool isBiller(const QString& name) const { return nameKey(name) == _key; }
    // The same test for a key already trimmed and lower-cased.
    bool isBillerKey(const QString& key) const { return key == _key; }
    bool adminUnlocked() const { return _unlocked; }

private:
    QString _eff, _key;
    bool _unlocked = false;
};

// The order-type chip, the search text (trimmed) and the biller view.
struct HistoryFilter {
    QString selectedFilter = kAll;
    QString searchText;
    BillerView biller;
};

// The day the screen holds: today's queued bills first, then the server's,
// the deposits and expenses, and look-ups by invoice built once per load.
struct HistoryDay {
    QList<ResSaleRecord> sales;
    QList<DepositRecord> deposits;
    QList<ExpenseRecord> expenses;
    QStringList salesmanNames;  // salesman_name of each salesman_collections entry ("" when missing)
    bool hasSalesmanList = false;

    // Call after changing the lists.
    void reindex();
    // The first bill with this invoice number; nothing for an empty one.
    const ResSaleRecord* saleForInvoice(const QString& invoice) const;
    // The sum of the deposits that refer to this invoice (0 for an empty one).
    double refPaidForInvoice(const QString& invoice) const;

private:
    QHash<QString, int> _firstByInvoice;
    QHash<QString, double> _depositsByInvoice;
};

bool saleMatchesSearchText(const ResSaleRecord& sale, const QString& searchText);
bool matchesSearchAndBiller(const ResSaleRecord& sale, const HistoryFilter& f);
// Positions in `sales` of the bills that pass the order type, biller and search, in order.
QList<int> applyFilter(const QList<ResSaleRecord>& sales, const HistoryFilter& f);
// Positions of the bills the user may see whatever the filters.
QList<int> visibleSales(const QList<ResSaleRecord>& sales, const BillerView& biller);
// Bills of that order type among the visible ones, voided ones not counted.
int countForType(const QList<ResSaleRecord>& sales, const QList<int>& visible, const QString& type);
// The billers offered after "All": every biller of the day and every salesman,
// sorted by character codes; not trimmed.
QStringList billerNames(const HistoryDay& day);

}  // namespace history
