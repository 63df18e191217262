#pragma once

// Json written as text in a test, and Json as a data column of a test table.
#include "core/json.h"

#include <QMetaType>
#include <string_view>

inline Json J(std::string_view text) { return *json::parse(text); }

Q_DECLARE_METATYPE(Json)
