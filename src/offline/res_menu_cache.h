#pragma once
#include "core/json.h"

#include <QString>

// The restaurant order screen's last menu, tables and customers in its own file, "res_master_cache.json" in the app-support
// folder, so the preference file that every ticket edit rewrites stays small.
// The file holds one object keyed by the cache names (cache_products, ...).
// It is read once per folder and written only when its content changes.
// A copy left in the preference store by an older build (CacheFallback) is
// moved into the file at the first read. When the file cannot be written the
// entries go there instead, as JSON text, and win over the file's at the next
// read.
class ResMenuCache {
public:
    static constexpr const char* kFileName = "res_master_cache.json";

    // The stored value of one cache name; null when absent.
    static Json value(const char* key);
    // Merges the given names over the cache; writes the file when anything changed.
    static void store(const Json& entries);
    // Forgets the cache and deletes the file (sign-out).
    static void clear();

    static QString _file();
    // How many times the file was written (tests).
    static int writesForTest();
    static void resetForTest();
};
