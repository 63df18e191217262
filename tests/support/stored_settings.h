#pragma once
#include "core/json.h"
#include "support/temp_app_dir.h"

#include <QByteArray>
#include <QString>

// Leaves `key` in the preference file as an earlier build stored it: `value`
// is the raw JSON of the member (none when empty), then the store is opened
// again from the file, as at the next start.
void storeAsBefore(TempAppDir& dir, const QString& key, const QByteArray& value);
inline void storeAsBefore(TempAppDir& dir, const char* key, const QByteArray& value)
{
    storeAsBefore(dir, QString::fromLatin1(key), value);
}

// A JSON value as an earlier build kept it: as text (`"[1,2]"` stored as the string "[1,2]").
inline QByteArray asText(const char* json) { return QByteArray::fromStdString(json::dump(Json(std::string(json)))); }

namespace storedsettings {
// The columns of a table of stored values: the key, its raw JSON (empty: not
// stored) and what the settings class reads ("-": nothing).
void columns();
void row(const char* name, const char* key, const QByteArray& stored, const char* read);
}  // namespace storedsettings
