#include "restaurant/model/restaurant_store_keys.h"

#include "core/prefs_store.h"
#include "offline/money_lists.h"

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

namespace mastercache {
void keep(PrefsStore& store, const char* key, const Json& map)
{
    if (!map.is_object())
        return;
    const QString text = json::toQ(json::dump(map));
    if (store.getString(QString::fromLatin1(key)) != text)
        store.setString(QString::fromLatin1(key), text);
}
}  // namespace mastercache

namespace pendingstore {
Json read(PrefsStore& store, QString* setAside)
{
    std::optional<QString> aside;
    Json list = moneylists::read(store, QString::fromLatin1(kKey), &aside);
    if (aside && setAside)
        *setAside = *aside;
    return list;
}

bool update(PrefsStore& store, const std::function<void(Json&)>& change)
{
    Json list = read(store);
    change(list);
    return store.setString(QString::fromLatin1(kKey), json::toQ(json::dump(list)));
}
}  // namespace pendingstore
