#pragma once
#include "core/json.h"

#include <QString>

// Cash taken out of the drawer. The online request sends offline_id, amount,
// source and remarks; the queued record is the whole object, whose
// `is_cash_out` tells the retail queue to send it as a transfer.
struct CashTransferPayload {
    QString offlineId;
    double amount = 0;
    QString source = QStringLiteral("cash");
    QString remarks;
    bool isCashOut = true;

    // A fresh record with a new version 4 UUID and the remarks trimmed.
    static CashTransferPayload make(double amount, const QString& remarks);

    // offline_id, amount, source, remarks, is_cash_out.
    Json toJson() const;
};

namespace cash_out {

// The figures a fresh screen shows: cash, upi and card all 0.0.
Json zeroStats();
// A figure of the day's stats ("cash", "upi", "card") read as a number;
// 0 when missing or not a finite number.
double figure(const Json& stats, const char* key);
// A figure as the screen writes it: "₹", Indian digit groups, two decimals.
QString figureText(double value);
// A transfer's time for the list: "hh:mm a" in local time ("02:05 PM");
// empty when the text is missing or cannot be read.
QString formatTime(const QString& createdAt);
// A transfer's amount as listed: "- ₹" and two decimals, or "—" when it is not a number.
QString transferAmountText(const Json& transfer);

}  // namespace cash_out
