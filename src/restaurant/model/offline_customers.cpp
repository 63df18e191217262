/*
 * Holds the queue as one JSON text that is read whole and written whole, so an append costs a read
 * of the full list. Both ways of appending go through read, which deals with a damaged value
 * before the new record is added.
 */
#include "restaurant/model/offline_customers.h"

#include "core/prefs_store.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"

namespace offlinecustomers {

Json read(PrefsStore& store)
{
    const QString key = QString::fromLatin1(kKey);
    if (!store.contains(key))
        return Json::array();
    if (auto list = storedJson(store, kKey); list && list->is_array())
        return *list;
    const Json raw = store.value(key);
    // Keep what was there for a person to look at; the queue starts again.
    const QString asideKey = QString::fromLatin1(kAsideKey);
    Json aside = store.value(asideKey);
    // What lies aside may itself not be a list; it is then wrapped as the first element, so "x"
    // already there and a new 5 become ["x", 5].
    if (!aside.is_array())
        aside = aside.is_null() ? Json::array() : Json::array({aside});
    aside.push_back(raw);
    if (store.setValue(asideKey, aside)) {
        // Removed after the copy was stored, so the value is not lost between the two writes.
        store.remove(key);
        qCWarning(lcRestaurant) << "offline_customers was not a list; moved aside to" << asideKey;
    } else {
        qCWarning(lcRestaurant) << "offline_customers is not a list and could not be moved aside";
    }
    return Json::array();
}

bool append(const QString& name, const QString& mobile) { return append(PrefsStore::instance(), name, mobile); }

bool append(PrefsStore& store, const QString& name, const QString& mobile)
{
    Json list = read(store);
    list.push_back(Json{{"name", json::toStd(name)}, {"mobile", json::toStd(mobile)}});
    return store.setString(QString::fromLatin1(kKey), json::toQ(json::dump(list)));
}

}  // namespace offlinecustomers
