/*
 * Reads and writes the stock screen's remembered values as text in the shared PrefsStore, through
 * the helpers text and keep. A missing value reads as "", except for the unit shop, whose absence
 * stays visible, and the own units, which come back as an empty list. Nothing is cached here, so a
 * read asks the store again.
 */
#include "manager/model/stock_settings.h"

#include "core/prefs_store.h"

// A failing store is ignored: the screen only forgets its place.
namespace {
QString text(const QString& key) { return PrefsStore::instance().getString(key).value_or(QString()); }
void keep(const QString& key, const QString& value) { PrefsStore::instance().setString(key, value); }
QString ownerKey(const char* prefix, qint64 ownerId) { return QString::fromLatin1(prefix) + QString::number(ownerId); }
}  // namespace

QString StockSettings::tab() { return text(QString::fromLatin1(kTab)); }
void StockSettings::setTab(const QString& tab) { keep(QString::fromLatin1(kTab), tab); }
QString StockSettings::filter() { return text(QString::fromLatin1(kFilter)); }
void StockSettings::setFilter(const QString& filter) { keep(QString::fromLatin1(kFilter), filter); }
QString StockSettings::search() { return text(QString::fromLatin1(kSearch)); }
void StockSettings::setSearch(const QString& search) { keep(QString::fromLatin1(kSearch), search); }

// Owner 7 gives "spm_last_sku_7". Reading, writing and forgetting all build the key here, so they
// address the same entry.
QString StockSettings::lastSkuKey(qint64 ownerId) { return ownerKey(kLastSkuPrefix, ownerId); }
QString StockSettings::lastSku(qint64 ownerId) { return text(lastSkuKey(ownerId)); }
void StockSettings::setLastSku(qint64 ownerId, const QString& code) { keep(lastSkuKey(ownerId), code); }
void StockSettings::forgetLastSku(qint64 ownerId) { PrefsStore::instance().remove(lastSkuKey(ownerId)); }

std::optional<QString> StockSettings::unitShop(qint64 ownerId)
{
    // The optional is passed on unchanged because UnitPickerModel::_boot treats a shop that was
    // never stored differently from an unknown one.
    return PrefsStore::instance().getString(ownerKey(kUnitShopPrefix, ownerId));
}

void StockSettings::setUnitShop(qint64 ownerId, const QString& shop) { keep(ownerKey(kUnitShopPrefix, ownerId), shop); }

Json StockSettings::ownUnits(qint64 ownerId)
{
    const auto stored = PrefsStore::instance().getString(ownerKey(kOwnUnitsPrefix, ownerId));
    // Only the outer list is tested here; UnitPickerModel::_boot checks the entries.
    const auto list = stored ? json::parse(*stored) : std::nullopt;
    return list && list->is_array() ? *list : Json::array();
}

void StockSettings::setOwnUnits(qint64 ownerId, const Json& units)
{
    // Replaces the whole stored list, so the caller must pass every unit to be kept.
    keep(ownerKey(kOwnUnitsPrefix, ownerId), json::toQ(json::dump(units)));
}
