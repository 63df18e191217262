#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class BusinessInfo;
class PaperSize;

// A confirmed retail sale as its receipt shows it: on screen, as slip text
// and as a PDF page. The same inputs give the same rows in all three.
struct RetailSaleReceipt {
    QString invoice;       // the server's, or "OFFLINE-" + the offline id
    QString customerName;  // "Walk-in Customer" for walk-in
    Json lines = Json::array();
    double total = 0;            // after the bill discount
    double previousBalance = 0;  // 0 for walk-in
    double totalDue = 0;
    double billDiscount = 0;
    double paid = 0;
    double change = 0;
    QString method = QStringLiteral("cash");
    QString mobile;
    QString address;

    // One row of the totals block; a rule when `label` is empty.
    struct Row {
        QString label;
        QString value;
        bool bold = false;
        bool rule = false;
    };
    // "Bill Amount:" .. "Balance Due:", in order, those that are shown.
    QList<Row> upperTotals() const;
    // "Prev Balance:", "Current Sale:", "Amount Paid:".
    QList<Row> ledgerRows() const;
    Row totalDueRow() const;

    static QString rateText(const Json& line);  // "@ 40.00 / Kg"
    // "Discount -10.00" under the rate of a line with a discount; "" without one.
    static QString discountText(const Json& line);
    // An amount taken off: "-" and the amount, but 0.00 for nothing (never "-0.00").
    static QString lessText(double amount);
    static QString qtyText(const Json& line);
    static double lineTotal(const Json& line);
    // "5/3/2026 9:07"
    static QString dateText(const QDateTime& when);
    static QString jobName(const QString& invoice) { return QStringLiteral("Receipt_") + invoice; }

    QByteArray buildPdf(const PaperSize& paper, const BusinessInfo& shop, const QDateTime& when) const;
};
