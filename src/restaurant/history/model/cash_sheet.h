#pragma once
#include "restaurant/history/model/history_filters.h"

#include <QList>
#include <QString>

// "Cash & Expenses — Today": the day's expense and till-cash entries grouped
// by who made them, computed once when the sheet opens.
namespace history {

// Entries the user may see: all while the admin lock is open, else the
// effective biller's own (positions in day.expenses, in list order).
QList<int> visibleExpenses(const HistoryDay& day, const BillerView& biller);

struct CashRow {
    bool cashIn = false;  // green plus, else red minus
    QString note;         // "Expense" / "Cash added to till" when blank
    QString time;         // trimmed created_at, may be empty
    QString amount;       // "−₹300" / "+₹200"
};

struct CashGroup {
    QString name;  // trimmed created_by_name, "Unknown" when blank
    QList<CashRow> rows;
    double expenses = 0, addedCash = 0;
    double net() const { return expenses - addedCash; }
};

struct CashSheet {
    QList<CashGroup> groups;  // names in character-code order
    double expenses = 0, addedCash = 0;
    bool noEntries = false;  // the day holds no entry at all, whoever made it
};

CashSheet cashSheet(const HistoryDay& day, const BillerView& biller);

QString cashExpensesText(double v);  // "EXPENSES −₹300"
QString cashAddedText(double v);     // "ADDED CASH +₹200"
// "net ₹0" within half a rupee, "net −₹…" above, "net +₹…" below; tone 1 red, -1 green, 0 grey.
QString cashNetText(double net);
int cashNetTone(double net);

}  // namespace history
