#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// The copies of the offline caches kept in the preference store when their
// own file cannot be written (or left there by an older build): the retail
// catalogue's text, and the restaurant menu's entries as JSON text under
// their cache names.
class CacheFallback {
public:
    static constexpr const char* kRetailCatalogue = "offline_pos_data";
    static constexpr const char* kRetailCatalogueDamaged = "offline_pos_data_damaged";
    static constexpr const char* kMenuKeys[] = {"cache_products", "cache_tables", "cache_customers"};

    // The catalogue's text; nothing when missing or not text.
    static std::optional<QString> retailCatalogue();
    static void setRetailCatalogue(const QString& text);
    static void forgetRetailCatalogue();
    // Moves the copy under kRetailCatalogueDamaged; false when there was none.
    static bool setAsideRetailCatalogue();

    // The menu entries kept, by cache name: those whose text parses.
    static Json menuEntries();
    // Keeps each entry as JSON text under its name, in one write.
    static void setMenuEntries(const Json& entries);
    // Removes the kept menu entries, in one write.
    static void forgetMenuEntries();
};
