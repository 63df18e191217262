#pragma once
#include "core/json.h"

#include <QString>

// Display texts of a customer record (a map as the server sends it or the
// retail catalogue caches it), read through RetailCustomer: any value is
// accepted (a value that is not a map gives ""), each result is trimmed, and
// the second key is used only when the first is absent or null.

// "name".
QString retailCustomerName(const Json& customer);
// "mobile", else "phone"; a number shows as its digits.
QString retailCustomerMobile(const Json& customer);
// "address", else "village".
QString retailCustomerVillage(const Json& customer);
// Mobile and village, the empty ones left out, joined by "  ·  ".
QString retailCustomerSubline(const Json& customer);

// The separator of customer lines: two spaces, a middle dot, two spaces.
inline const QString kRetailCustomerSeparator = QStringLiteral("  \u00B7  ");
