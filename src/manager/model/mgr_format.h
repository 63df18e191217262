#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// Indian money and count formats (grouping 12,34,567; halves away from zero;
// the minus sign after the rupee sign). Nothing counts as 0.
QString inr(std::optional<double> value);
QString inr0(std::optional<double> value);
QString num0(std::optional<double> value);
QString inr(double value);
QString inr0(double value);
QString num0(double value);
// The same for a reply value (a number, or null as nothing; anything else as 0).
QString inr(const Json& value);
QString inr0(const Json& value);
QString num0(const Json& value);

// Tolerant readers of reply numbers: a number as it is (toI truncates toward
// zero and clamps to the 64-bit range), else its text read strictly as a
// decimal integer (toI) or floating-point number (toD); 0 otherwise.
qint64 toI(const Json& value);
double toD(const Json& value);
