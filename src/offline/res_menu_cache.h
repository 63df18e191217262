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
//
// One lives in each restaurant session (RestaurantShop), handed to the order
// screen and the board; what it read goes with the session.
class ResMenuCache {
public:
    static constexpr const char* kFileName = "res_master_cache.json";

    // The stored value of one cache name; null when absent.
    Json value(const char* key);
    // Merges the given names over the cache; writes the file when anything changed.
    void store(const Json& entries);

    static QString _file();
    // Deletes the file (a full sign-out: the next account must not read this one's menu).
    static void removeFile();
    // How many times this cache wrote the file (tests).
    int writesForTest() const { return _writes; }

private:
    void load();
    bool writeFile();

    QString _readFrom;  // the file the held copy belongs to; empty: not read yet
    Json _data = Json::object();
    int _writes = 0;
};
