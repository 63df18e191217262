#pragma once
#include "core/json.h"

#include <optional>

// What a ticket's record (the server's copy) was paid online, and the swap's
// rule built on it; the lines' parts themselves are online_part's.
namespace onlinepart {
// A record's "cart" as its lines: an array, an object's "items", or either as JSON text.
Json linesOfCart(const Json& cart);
// The bill's base of a record: its total, or a cart map's sub_total (0 when
// missing; the total when it is not a number).
double baseOf(const Json& record);
// What a record (the server's copy of a ticket) was paid online, read once
// for its bill, its checkout and a swap: in full (paid online, no line
// carries a part), or the part its lines carry (an order paid online
// swapped or merged into it).
struct Payment {
    bool inFull = false;
    std::optional<double> part;
};
Payment paymentOf(const Json& record);
// The one rule of a swap or merge, on the board and the order screen: an
// order paid online in full whose lines leave it marks them with its bill's
// total as their part; any other record's lines go as they are.
Json linesCarryingPayment(const Json& record, const Json& taxRates);
}  // namespace onlinepart
