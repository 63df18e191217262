#pragma once
#include "restaurant/history/model/history_filters.h"

#include <QList>
#include <QString>
#include <optional>

// "Account Dues — Today": the deposits received today and the bills of the
// day that still carry a due, computed once when the sheet opens. Balances
// come from liveBalanceOf and are worded by balText (sale_receipt.h).
namespace history {

struct DueEntry {
    QString invoice, customer, mobile, time;
    Json customerId;
    double due = 0;
};

struct DuesSheet {
    QList<int> deposits;  // positions in day.deposits, in stored order
    QList<DueEntry> dues;
    double billDues = 0;  // the listed bills' dues
    double received = 0;  // every listed deposit
};

// Deposits the user may see: all while the admin lock is open, else those the
// effective biller received.
QList<int> visibleDeposits(const HistoryDay& day, const BillerView& biller);
// `visibleSales`: positions in day.sales (the order type and search do not
// apply). A voided bill is never listed; the paid amount is held within 0 and
// the total, as the day totals hold it, so a bad stored amount never lists a
// due above the bill.
DuesSheet duesSheet(const HistoryDay& day, const QList<int>& visibleSales, const BillerView& biller);

// The sheet's texts.
QString billDuesText(double v);  // "BILL DUES ₹300"
QString receivedText(double v);  // "RECEIVED ₹100"
QString dueText(double due);     // "−₹200"
QString dueFirstLine(const DueEntry& e);
QString dueSecondLine(const DueEntry& e, std::optional<double> balance);

struct DepositRow {
    QString firstLine, secondLine, method, amount;
    bool upi = false;  // blue chip, else green
};
DepositRow depositRow(const DepositRecord& d, std::optional<double> balance);

}  // namespace history
