#pragma once
#include "core/json.h"

// What a ticket was paid online travels on its lines ("paid_online" of each
// line, GST included), so every till, swap, merge, hold and restart sees it,
// and it leaves with the lines when they are billed.
namespace onlinepart {
// `lines` with `paid` shared over them by their amounts, to the paisa (the
// last line takes what rounding leaves; all on the first when they sum to 0).
// Unchanged when `paid` is not above 0 or a line already carries a part.
Json marked(Json lines, double paid);
// The sum of the lines' parts.
double paidOf(const Json& lines);
// A line's part for `qty` of its units (the rest of the line keeps the rest).
double shareFor(const Json& line, qint64 qty);
}  // namespace onlinepart
