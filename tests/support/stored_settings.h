#pragma once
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
