#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// One Direct Pay entry: a customer's payment towards the account or a due
// charged to it. The same object is posted and, when the server cannot be
// reached, queued; `offlineId` is also the queue row's id.
struct DirectPaymentPayload {
    static constexpr const char* kPayment = "payment";
    static constexpr const char* kCharge = "adjustment_charge";

    QString offlineId;
    QString customerId;
    QString type = QString::fromLatin1(kPayment);
    double amount = 0;
    QString remarks;
    // Only for a payment: "cash", "upi" or "card".
    std::optional<QString> paymentMethod;

    // A fresh entry with a new version 4 UUID; the remarks are trimmed and the
    // method kept only for a payment.
    static DirectPaymentPayload make(const QString& customerId, const QString& type, double amount,
                                     const QString& remarks, const QString& method);

    // offline_id, customer_id, type, amount, remarks, then payment_method for a payment.
    Json toJson() const;
    static DirectPaymentPayload fromJson(const Json& j);
};

namespace direct_pay {

// The amount typed by the operator; 0 when it is not a finite number.
double parseAmount(const QString& text);
// An amount the counter books: above 0 and no more than a bill may be
// (money::kMaxBillable).
bool bookable(double amount);
// The balance (RetailCustomer::balance) of the customer whose id (as text) is
// `selectedId`; nothing when no id is given or no customer has it.
std::optional<double> selectedBalance(const Json& customers, const std::optional<QString>& selectedId);

}  // namespace direct_pay
