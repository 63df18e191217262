#include "restaurant/model/restaurant_store_keys.h"

#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/model/restaurant_log.h"

std::optional<Json> storedJson(const PrefsStore& store, const char* key)
{
    const QString k = QString::fromLatin1(key);
    if (!store.contains(k))
        return std::nullopt;
    const Json& raw = store.value(k);
    if (raw.is_string())
        return json::parse(std::string_view(raw.get_ref<const std::string&>()));
    return raw;
}

namespace pendingstore {
Json read(PrefsStore& store, QString* setAside)
{
    const QString key = QString::fromLatin1(kKey);
    const Json& raw = store.value(key);
    if (raw.is_null())
        return Json::array();
    if (auto list = storedJson(store, kKey); list && list->is_array())
        return *list;
    QString aside = key + QStringLiteral("_damaged_") + QString::number(Clock::nowMs());
    while (store.contains(aside))
        aside += QLatin1Char('_');
    store.setValue(aside, raw);
    store.remove(key);
    qCWarning(lcRestaurant) << "pending payments were damaged; kept under" << aside;
    if (setAside)
        *setAside = aside;
    return Json::array();
}

bool update(PrefsStore& store, const std::function<void(Json&)>& change)
{
    Json list = read(store);
    change(list);
    return store.setString(QString::fromLatin1(kKey), json::toQ(json::dump(list)));
}
}  // namespace pendingstore
