/*
 * Keeps the last sales and expenses as text entries in PrefsStore. The sales entries are written
 * and removed through one batch because the bills mean nothing without the day and account they
 * belong to, while the expenses stand alone and are written by themselves.
 */
#include "restaurant/model/history_settings.h"

#include "core/prefs_store.h"

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }

std::optional<Json> storedJson(const char* k)
{
    const auto text = PrefsStore::instance().getString(key(k));
    // Missing text and text that does not parse both come back as nullopt, so callers need a
    // single fallback.
    return text ? json::parse(*text) : std::nullopt;
}
}  // namespace

std::optional<QString> HistorySettings::salesAccount() { return PrefsStore::instance().getString(key(kAccount)); }

std::optional<QString> HistorySettings::salesDay() { return PrefsStore::instance().getString(key(kDay)); }

std::optional<QString> HistorySettings::salesText() { return PrefsStore::instance().getString(key(kSales)); }

Json HistorySettings::aggregates()
{
    const auto v = storedJson(kAggregates);
    // Valid JSON of another shape, such as [1], also ends up as an empty object here.
    return v && v->is_object() ? *v : Json::object();
}

bool HistorySettings::keepSales(const QString& salesText, const QString& aggregatesText, const QString& day,
                                const QString& account)
{
    auto& store = PrefsStore::instance();
    // Opened before the first setString, so the four values reach the file together in commit.
    PrefsStore::Batch batch(store);
    store.setString(key(kSales), salesText);
    store.setString(key(kAggregates), aggregatesText);
    store.setString(key(kDay), day);
    store.setString(key(kAccount), account);
    return batch.commit();
}

void HistorySettings::forgetSales()
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    for (const char* k : {kSales, kAggregates, kDay, kAccount})
        store.remove(key(k));
    batch.commit();
}

Json HistorySettings::expenses()
{
    const auto v = storedJson(kExpenses);
    return v && v->is_array() ? *v : Json::array();
}

void HistorySettings::keepExpenses(const Json& list)
{
    PrefsStore::instance().setString(key(kExpenses), json::toQ(json::dump(list)));
}
