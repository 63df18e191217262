#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

namespace tablekinds {
// The bill's base of a record: its total, or a cart map's sub_total (0 when
// missing; the total when it is not a number).
double baseOf(const Json& record);
// What a record was paid online, read once for its bill and its checkout:
// in full (paid online, no line carries a part), or the part its lines carry
// (an order paid online swapped or merged into it; see onlinepart).
struct OnlinePayment {
    bool inFull = false;
    std::optional<double> part;
};
OnlinePayment onlinePaymentOf(const Json& record);
// An order paid online whose lines leave it (a swap or a merge): its lines
// with its bill's total shared over them as their part paid online.
Json linesCarryingPayment(const Json& record, const Json& taxRates);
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
