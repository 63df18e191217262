#pragma once
#include "core/json.h"
#include "restaurant/model/online_payment.h"

#include <QString>
#include <optional>

namespace tablekinds {
// The record's base, what it was paid online and the swap's rule live with
// the lines' parts (onlinepart), where the order screen's swap finds them too.
using onlinepart::baseOf;
using OnlinePayment = onlinepart::Payment;
inline OnlinePayment onlinePaymentOf(const Json& record) { return onlinepart::paymentOf(record); }
using onlinepart::linesCarryingPayment;
// The tax-inclusive note of an app order ("" when both rates are 0 or it is no app order).
QString appTaxNote(const Json& record, const Json& taxRates, bool receipt);

// Earlier runs kept a ticket's part in this till's settings under this key.
constexpr const char* kStoredPartsKey = "table_paid_online_parts";
// Moves those parts onto the lines of the records that hold lines, once:
// returns the tickets whose lines were marked (name → lines) for the caller
// to push; `done` then removes the key.
Json storedPartsOnLines(Json& records);
void dropStoredParts();
}  // namespace tablekinds
