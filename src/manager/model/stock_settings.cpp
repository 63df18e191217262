#include "manager/model/stock_settings.h"

#include "core/prefs_store.h"
#include "manager/model/stock_forms.h"

// A failing store is ignored: the screen only forgets its place.
namespace {
QString text(const QString& key) { return PrefsStore::instance().getString(key).value_or(QString()); }
void keep(const QString& key, const QString& value) { PrefsStore::instance().setString(key, value); }
}  // namespace

QString StockSettings::tab() { return text(QString::fromLatin1(kTab)); }
void StockSettings::setTab(const QString& tab) { keep(QString::fromLatin1(kTab), tab); }
QString StockSettings::filter() { return text(QString::fromLatin1(kFilter)); }
void StockSettings::setFilter(const QString& filter) { keep(QString::fromLatin1(kFilter), filter); }
QString StockSettings::search() { return text(QString::fromLatin1(kSearch)); }
void StockSettings::setSearch(const QString& search) { keep(QString::fromLatin1(kSearch), search); }

QString StockSettings::lastSku(qint64 ownerId) { return text(stock::lastSkuKey(ownerId)); }
void StockSettings::setLastSku(qint64 ownerId, const QString& code) { keep(stock::lastSkuKey(ownerId), code); }
void StockSettings::forgetLastSku(qint64 ownerId) { PrefsStore::instance().remove(stock::lastSkuKey(ownerId)); }
