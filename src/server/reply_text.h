#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// A reply member "converted to text when present": a string as itself, a
// number as its decimal digits (a whole number never in exponent form, so a
// mobile number sent as 9876543210 or 9876543210.0 reads "9876543210"),
// true/false, other values as their JSON text. Nothing for null or missing.
std::optional<QString> replyText(const Json& value);
