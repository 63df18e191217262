#pragma once
#include "core/json.h"
#include "printing/paper_size.h"
#include "restaurant/model/res_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// One bill as the receipt dialog and its PDF show it: the inputs the
// checkout or the estimate hand over, and the values derived from them.
struct ResReceipt {
    QString invoice;
    QString customerName;
    QList<ResBillLine> lines;  // merged (setLines)
    double billAmount = 0, previousBalance = 0, newBalance = 0, paid = 0, discount = 0;
    std::optional<QString> mobile, ticket;
    bool showPaid = false;
    std::optional<double> cgst, sgst, igst;
    std::optional<QString> paymentLabel;

    // What the table board's receipt shows differently; the order screen leaves them as they are.
    QString orderType;                                    // "Table/Type: " shows it (else the ticket)
    QString tableDetail;                                  // the table under it when it differs from the order type
    QString totalLabel = QStringLiteral("Bill Amount:");  // the PDF's total row
    QString taxNote;                                      // the tax-inclusive note of an app order
    bool subtotalRow = false;                             // the PDF's "Subtotal:" row
    // The balance block shows above these.
    double dialogBalanceAbove = 0, pdfBalanceAbove = 0;

    // Derived (ResCheckout::resolve).
    QString businessName = QStringLiteral("HEARTHOLM"), address, gst, phone;
    QString mobileText, ticketText, label;
    // The tax rows are part of the bill amount (menu prices that hold the tax).
    bool taxIncluded = false;
    QDateTime printedAt;

    // The lines as billed, each counted as the bill counts it
    // (ResCartLine::qtyOf), then merged as the receipt shows them.
    void setLines(const Json& billed);
    QString customerText() const;
    double subTotal() const;
    double currentDue() const { return std::max(0.0, newBalance - previousBalance); }
    // Computes the missing values: business, customer text, taxes.
    void derive(const Json& business, const Json& taxRates, bool taxInclusiveTicket);
    // "Paid (" + label in capitals + "):"
    QString paidLabel() const { return QStringLiteral("Paid (") + label.toUpper() + QStringLiteral("):"); }
    static QString taxLabel(const char* name, bool included);
    // "5/3/2026 9:07" and "05/03/2026 09:07".
    static QString dialogTime(const QDateTime& t);
    static QString pdfTime(const QDateTime& t);

    // "Table/Type: " and the order type (the PDF names a channel, delivery or pickup by its type).
    QString typeLine(bool pdf) const;
    // The table under the type: "Table: " on screen, "Details: " in the PDF; "" when not shown.
    QString tableLine(bool pdf) const;

    QByteArray pdf(const PaperSize& paper) const;
    QString jobName() const { return QStringLiteral("Receipt_") + invoice; }
};
Q_DECLARE_METATYPE(ResReceipt)
