#pragma once
#include "core/prefs_guard.h"

#include <QString>

// What belongs in this application's preference store: the keys of the
// typed settings classes (and the caches they keep), and the records still
// kept there by their owners. A new setting or stored record adds its key here.
namespace storekeyrule {
bool isSetting(const QString& key);
bool isRecord(const QString& key);
StoreKeyRule rule();
}  // namespace storekeyrule
