/*
 * Builds the dues sheet: the deposits the user may see with their sum, and the bills that still
 * carry a due with theirs. duesSheet() computes the entries once, and the text functions word them
 * later, taking the customer's balance as an optional argument so that a row can be shown without
 * it.
 */
#include "restaurant/history/model/dues_sheet.h"

#include "core/money.h"
#include "restaurant/history/model/sale_receipt.h"

namespace history {

namespace {

    const QString kDuesMinus = QString(QChar(0x2212));
    const QString kDuesDot = QStringLiteral(" • ");

    QString duesText(const Json& v) { return v.is_null() ? QString() : json::textOf(v); }

}  // namespace

QList<int> visibleDeposits(const HistoryDay& day, const BillerView& biller)
{
    QList<int> out;
    for (int i = 0; i < day.deposits.size(); ++i)
        if (biller.adminUnlocked() || biller.isBiller(day.deposits[i].receivedBy))
            out.push_back(i);
    return out;
}

DuesSheet duesSheet(const HistoryDay& day, const QList<int>& visibleSales, const BillerView& biller)
{
    DuesSheet s;
    s.deposits = visibleDeposits(day, biller);
    // Sums all visible deposits, including those that name no bill of the day.
    for (int i : s.deposits)
        s.received += day.deposits[i].amount;
    for (int i : visibleSales) {
        const ResSaleRecord& r = day.sales[i];
        if (r.voided)
            continue;
        double due = r.due();  // paid held within 0..total; missing counts as paid in full
        // The biller is not part of this lookup, so a deposit hidden from the user's list can
        // still lower the due.
        if (due > 0.5)
            due -= day.refPaidForInvoice(r.invoice);
        // Tested again after the deduction: 300 open less 300 received drops the bill, and so does
        // an overpayment, so no negative due reaches the sum.
        if (due <= 0.5)
            continue;
        DueEntry e;
        e.invoice = r.invoice;
        e.customer = r.customerName;
        e.mobile = r.customerMobile;
        e.customerId = r.customerId;
        e.time = r.createdAt;
        e.due = due;
        s.billDues += due;
        s.dues.push_back(std::move(e));
    }
    return s;
}

QString billDuesText(double v)
{
    return QStringLiteral("BILL DUES ") + money::rupees(v, money::Places::Whole, money::Grouping::None);
}

QString receivedText(double v)
{
    return QStringLiteral("RECEIVED ") + money::rupees(v, money::Places::Whole, money::Grouping::None);
}

QString dueText(double due) { return kDuesMinus + money::rupees(due, money::Places::Whole, money::Grouping::None); }

QString dueFirstLine(const DueEntry& e) { return e.mobile.isEmpty() ? e.customer : e.customer + kDuesDot + e.mobile; }

QString dueSecondLine(const DueEntry& e, std::optional<double> balance)
{
    QString t = e.invoice + kDuesDot + e.time;
    if (balance)
        t += QStringLiteral(" • Bal: ") + balText(*balance);
    return t;
}

DepositRow depositRow(const DepositRecord& d, std::optional<double> balance)
{
    const Json& j = d.raw;
    DepositRow r;
    r.firstLine = duesText(json::member(j, "customer_name"));
    if (const QString mobile = duesText(json::member(j, "customer_mobile")); !mobile.isEmpty())
        r.firstLine += kDuesDot + mobile;
    // The dot is added only together with a name, so a deposit without a receiver starts straight
    // with its time.
    if (const QString by = d.receivedBy.trimmed(); !by.isEmpty())
        r.secondLine = QStringLiteral("received by ") + by + kDuesDot;
    r.secondLine += duesText(json::member(j, "created_at"));
    if (balance)
        r.secondLine += QStringLiteral(" • Bal: ") + balText(*balance);
    const Json& method = json::member(j, "method");
    // A missing method counts as cash; upper-casing lets a stored "upi" match the chip test below.
    r.method = method.is_null() ? QStringLiteral("CASH") : json::textOf(method).toUpper();
    r.upi = r.method == QLatin1String("UPI");
    r.amount = QStringLiteral("+") + money::rupees(d.amount, money::Places::Whole, money::Grouping::None);
    return r;
}

}  // namespace history
