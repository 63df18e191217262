#pragma once
#include "core/json.h"

// The lines of a ticket folded into the lines of a bill: lines of the same
// dish (id, name and variant without regard to case, SKU, notes, price to two
// decimals) become one line whose qty, quantity and sent_qty are the sums.
// Returns new copies in order of first appearance; elements that are not
// objects are dropped. The input is not changed.
Json mergeReceiptLines(const Json& lines);

namespace receiptmerge {
// The key two lines merge on: id|name|variant|sku|notes|price.
QString keyOf(const Json& line);
}  // namespace receiptmerge
