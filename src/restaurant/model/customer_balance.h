#pragma once
#include "core/json.h"

#include <QString>

// A customer's running balance on the order screen: `ledger_balance` in
// rupees, above 0 when the customer owes the shop, below 0 for an advance.
namespace customerbalance {

enum class Kind { Due, Advance, Settled };

// The balance of `customer` as the shop's list holds it (matched by id as
// text; the list's value is copied into `customer`), else its own; 0 for none.
double _customerBalance(Json& customer, const Json& customerList);
// The same without writing back.
double of(const Json& customer, const Json& customerList);
// The shop list's entry for `customer` (matched by id as text), else `customer` itself.
const Json& entryOf(const Json& customer, const Json& customerList);

// The fraud flag of `customer`, its entry in the shop's list winning: true for
// the boolean true or a text form of "1" or "true".
bool isSuspicious(const Json& customer, const Json& customerList);
// The entry's `suspicious_note`, trimmed; "" when missing.
QString suspiciousNote(const Json& customer, const Json& customerList);

// Above 0.5 due, below -0.5 advance, else settled (both limits settled).
Kind kindOf(double balance);
// "DUE", "ADVANCE" or "SETTLED".
QString word(double balance);
// The banner's text: "Settled" (0 or under half a rupee), "Due ₹120", "Adv ₹75".
QString shortText(double balance);
// Colour of the banner's and the labels' texts (0xAARRGGBB): red for due,
// green for advance, grey otherwise; a balance of exactly 0.5 is grey.
quint32 colourOf(double balance);

// Sets `ledger_balance` (a number) in every entry of `list` whose id, as
// text, equals `id` as text; false when none has it.
bool setBalance(Json& list, const Json& id, double balance);

}  // namespace customerbalance
