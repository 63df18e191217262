#pragma once
#include <QString>

// What the stock and price screen remembers between visits: its tab, list
// filter and search, and each owner's last chosen SKU code. Empty when not stored.
class StockSettings {
public:
    static constexpr const char* kTab = "spm.tab";
    static constexpr const char* kFilter = "spm.filter";
    static constexpr const char* kSearch = "spm.search";

    static QString tab();
    static void setTab(const QString& tab);
    static QString filter();
    static void setFilter(const QString& filter);
    static QString search();
    static void setSearch(const QString& text);

    static QString lastSku(qint64 ownerId);
    static void setLastSku(qint64 ownerId, const QString& code);
    static void forgetLastSku(qint64 ownerId);
};
