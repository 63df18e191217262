#pragma once
#include "core/json.h"

// How a push of a shared ticket is made: what this till changed since it
// last took in the server's copy, applied to the server's copy as it is now.
// Lines are matched by their identity (cart::lineIdOf).
namespace ticketmerge {

// `current` (the server's copy now) with this till's changes from `base`
// (the copy it last took in) to `local` (its lines now) applied:
// - a line added here is added (to the same line's quantity when the server
//   has it already);
// - a quantity or sent quantity changed here changes the server's by as
//   much, so another till's change to the same line counts too; a line
//   brought to nothing (removed, billed) goes;
// - other members changed here (notes, price) are taken from this till;
// - lines only the server knows stay, in the server's order, and lines this
//   till added follow in its order.
// A null `base` (not known: an edit kept by an older version) counts the
// server's lines this till has as seen, and removes nothing.
Json apply(const Json& base, const Json& local, const Json& current);

}  // namespace ticketmerge
