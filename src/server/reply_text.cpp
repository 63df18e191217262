/*
 * Turns a JSON value into text, passing whole floats through an integer to avoid exponents.
 */
#include "server/reply_text.h"

#include <cmath>

std::optional<QString> replyText(const Json& value)
{
    if (value.is_null() || value.is_discarded())
        return std::nullopt;
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Below 1e18 the cast fits qint64; 2.5 goes on to textOf.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e18)
            return QString::number(qint64(d));
    }
    return json::textOf(value);
}
