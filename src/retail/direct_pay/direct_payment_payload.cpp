/*
 * Makes a Direct Pay entry, converts it to and from JSON, and gives the form its rules for amounts
 * and balances. toJson() writes an entry and fromJson() reads the same keys back, with defaults
 * for missing ones. The direct_pay functions keep no state: parseAmount() turns typed text into a
 * number that bookable() then accepts or refuses.
 */
#include "retail/direct_pay/direct_payment_payload.h"

#include "core/money.h"
#include "offline/retail_customer.h"

#include <QUuid>

DirectPaymentPayload DirectPaymentPayload::make(const QString& customerId, const QString& type, double amount,
                                                const QString& remarks, const QString& method)
{
    DirectPaymentPayload p;
    p.offlineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.customerId = customerId;
    p.type = type;
    p.amount = amount;
    p.remarks = remarks.trimmed();
    if (type == QLatin1String(kPayment))
        p.paymentMethod = method;
    return p;
}

Json DirectPaymentPayload::toJson() const
{
    Json j = Json::object();
    j["offline_id"] = json::toStd(offlineId);
    j["customer_id"] = json::toStd(customerId);
    j["type"] = json::toStd(type);
    j["amount"] = amount;
    j["remarks"] = json::toStd(remarks);
    // Checked again because the fields are public and fromJson() keeps a method whatever the type
    // is.
    if (type == QLatin1String(kPayment) && paymentMethod)
        j["payment_method"] = json::toStd(*paymentMethod);
    return j;
}

DirectPaymentPayload DirectPaymentPayload::fromJson(const Json& j)
{
    DirectPaymentPayload p;
    p.offlineId = json::textOr(json::member(j, "offline_id"));
    p.customerId = json::textOr(json::member(j, "customer_id"));
    p.type = json::textOr(json::member(j, "type"), QString::fromLatin1(kPayment));
    p.amount = json::doubleOr(json::member(j, "amount"));
    p.remarks = json::textOr(json::member(j, "remarks"));
    const Json& method = json::member(j, "payment_method");
    if (!method.is_null())
        p.paymentMethod = json::textOr(method);
    return p;
}

namespace direct_pay {

// What is sent is whole paise: a third decimal typed is rounded, not carried.
double parseAmount(const QString& text) { return money::paise(json::toDouble(text).value_or(0.0)); }

// Unreadable text arrives from parseAmount() as 0 and is refused here, as is 0.004, which rounds
// to 0.
bool bookable(double amount) { return amount > 0 && amount <= money::kMaxBillable; }

std::optional<double> selectedBalance(const Json& customers, const std::optional<QString>& selectedId)
{
    if (!selectedId || !customers.is_array())
        return std::nullopt;
    for (const Json& c : customers)
        if (json::textOf(json::member(c, "id")) == *selectedId && !json::member(c, "id").is_null())
            return RetailCustomer::fromJson(c).balance;
    return std::nullopt;
}

}  // namespace direct_pay
