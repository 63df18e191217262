#pragma once
#include "core/json.h"

#include <QString>

// One customer of the retail shop as the screens read it, from the map the
// server sends in "customers" (or the catalogue caches, or the new-customer
// form adds). Every retail reader of a customer map goes through fromJson, so
// the keys, their fallbacks and the trimming are decided here once:
// - texts are the value's text form (a number shows its digits), trimmed;
// - a second key is read only when the first is absent or null, never when it
//   holds a blank text;
// - numbers are JSON numbers or numeric text (spaces around allowed); anything
//   else, and a value that is not finite, reads as 0.
struct RetailCustomer {
    QString id;       // "id" as text; "" when absent
    QString name;     // "name"
    QString mobile;   // "mobile", else "phone"
    QString village;  // "address", else "village"
    // "ledger_balance": above 0 the customer owes the shop, below 0 the shop holds an advance.
    double balance = 0;
    bool hasCreditLimit = false;  // "has_credit_limit" is the number 1, the text "1" or true
    double creditLimit = 0;       // "credit_limit"

    // A value that is not a map gives an empty customer.
    static RetailCustomer fromJson(const Json& value);
    // The texts alone, read by the same rules (for a search over many customers).
    static QString nameOf(const Json& value);
    static QString mobileOf(const Json& value);
    static QString villageOf(const Json& value);

    // Mobile and village, the empty ones left out, joined by kSeparator.
    QString subline() const;

    // Two spaces, a middle dot, two spaces.
    static inline const QString kSeparator = QStringLiteral("  \u00B7  ");
};
