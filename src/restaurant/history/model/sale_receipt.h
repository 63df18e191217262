#pragma once
#include "core/json.h"
#include "restaurant/history/model/history_records.h"
#include "restaurant/model/res_records.h"

#include <QByteArray>
#include <QString>
#include <optional>

class PaperSize;

// One past bill as the sales history shows, reprints and acts on it: the
// bill's figures, the 48-column text receipt, the reprint PDF, the tile's
// chips, the customer's live balance and suspicious mark. Pure functions over
// the bill's record and the day's look-ups; a malformed value takes its default.
namespace history {

// "SPLIT" for a split method, else the method as stored.
QString displayPaymentMethod(const QString& method);
// Teal for a split method; else green CASH, blue UPI, purple CARD, orange anything else.
quint32 paymentColour(const QString& method);

// An aggregator channel's icon and brand colour, else by the order type (restaurant table in green).
QString orderTypeIcon(const QString& type);
quint32 orderTypeColour(const QString& type);

// The customer's balance in `customer_balances`, or nothing when it is not a number.
std::optional<double> liveBalanceOf(const Json& aggregates, const Json& customerId);
// "Due ₹700", "Settled" or "Advance ₹200".
QString balText(double balance);
// Whether the customer is a key of `suspicious_customers`, and its note (trimmed, "" for none).
bool isSuspiciousCustId(const Json& aggregates, const Json& customerId);
QString suspiciousNoteFor(const Json& aggregates, qint64 customerId);

// The figures a reprint prints.
struct BillFigures {
    bool appBill = false;      // app or aggregator: no tax lines
    QList<ResBillLine> lines;  // the bill's lines, merged as a reprint shows them
    double subtotal = 0, discount = 0, cgst = 0, sgst = 0, igst = 0, total = 0, paid = 0;
    double paidLater = 0, currentDue = 0, newBalance = 0, previousBalance = 0;
    bool showBalance() const { return newBalance > 0.5 || paidLater > 0.5; }
};
// `paidLater`: today's deposits against the bill's invoice; `liveBalance`: the customer's.
BillFigures billFigures(const ResSaleRecord& sale, double paidLater, std::optional<double> liveBalance);

// Name and, unless plain or already there, " (variant)".
QString receiptItemName(const ResBillLine& line);

// The bill for a 48-column roll, ending with the feed-and-cut bytes 1D 56 42 00;
// `f` is the same bill's figures, whose lines it prints.
QString generateReprintText(const ResSaleRecord& sale, const Json& business, const BillFigures& f);
// The same text without the cut, as the details dialog shows it.
QString reprintPreview(const QString& text);
// The reprint on the receipt roll, flowing onto further pages of 140 mm.
QByteArray generateReprintPdf(const ResSaleRecord& sale, const Json& business, const BillFigures& f,
                              const PaperSize& paper, int* pages = nullptr);

// What a bill tile shows below its lines.
struct TileView {
    bool voided = false;
    double due = 0, receivedToday = 0, remainingDue = 0;
    bool payLater = false;  // the tappable "PAY LATER" chip
    std::optional<QString> dueChip;
    bool dueChipRed = true;
    QString paymentChip;
    quint32 paymentChipColour = 0;
    std::optional<QString> pulse;         // "₹100 received for this bill today (ref)"
    std::optional<QString> customerLine;  // "Anil • 98765…" (with "⚠ " when marked)
    std::optional<QString> peopleLine;    // "order_by  →  billed_by"
    // The chips in order, as shown.
    QStringList chips() const;
};
TileView tileView(const ResSaleRecord& sale, double receivedToday, const Json& aggregates);

}  // namespace history
