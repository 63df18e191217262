#pragma once

// Json written as text in a test, and Json as a data column of a test table.
#include "core/json.h"

#include <QMetaType>
#include <string_view>

inline Json J(std::string_view text) { return *json::parse(text); }

Q_DECLARE_METATYPE(Json)

// `j` without the lines' identities ("line_id", given by the ticket store),
// at any depth: for tests of what a line holds, not which line it is.
inline Json withoutLineIds(Json j)
{
    if (j.is_object()) {
        j.erase("line_id");
        for (auto it = j.begin(); it != j.end(); ++it)
            *it = withoutLineIds(std::move(*it));
    } else if (j.is_array()) {
        for (Json& e : j)
            e = withoutLineIds(std::move(e));
    }
    return j;
}
