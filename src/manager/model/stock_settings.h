#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// What the stock and price screen remembers between visits: its tab, list
// filter and search, and for each owner the last chosen SKU code, the shop
// type of the unit picker and the owner's own units. Empty when not stored.
class StockSettings {
public:
    static constexpr const char* kTab = "spm.tab";
    static constexpr const char* kFilter = "spm.filter";
    static constexpr const char* kSearch = "spm.search";
    // Per owner: the prefix, then the owner's id.
    static constexpr const char* kLastSkuPrefix = "spm_last_sku_";
    static constexpr const char* kUnitShopPrefix = "spm.units.store.";
    static constexpr const char* kOwnUnitsPrefix = "spm.units.mine.";

    static QString tab();
    static void setTab(const QString& tab);
    static QString filter();
    static void setFilter(const QString& filter);
    static QString search();
    static void setSearch(const QString& text);

    static QString lastSkuKey(qint64 ownerId);
    static QString lastSku(qint64 ownerId);
    static void setLastSku(qint64 ownerId, const QString& code);
    static void forgetLastSku(qint64 ownerId);

    // The unit picker's shop type last chosen by the owner, when stored as text.
    static std::optional<QString> unitShop(qint64 ownerId);
    static void setUnitShop(qint64 ownerId, const QString& shop);
    // The owner's own units (kept as JSON text): an empty list when missing,
    // damaged or not a list.
    static Json ownUnits(qint64 ownerId);
    static void setOwnUnits(qint64 ownerId, const Json& units);
};
