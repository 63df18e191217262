/*
 * Keeps the enabled sales channels and the product images in the preferences store, the channels
 * as a string list and the images as one JSON text that is parsed again on reading.
 */
#include "restaurant/model/restaurant_settings.h"

#include "core/json.h"
#include "core/prefs_store.h"

namespace {
QString settingKey(const char* k) { return QString::fromLatin1(k); }
}  // namespace

std::optional<QStringList> RestaurantSettings::enabledChannels()
{
    // None means no list is stored, which a caller can tell from an empty one.
    return PrefsStore::instance().getStringList(settingKey(kEnabledChannels));
}

void RestaurantSettings::setEnabledChannels(const QStringList& slugs)
{
    PrefsStore::instance().setStringList(settingKey(kEnabledChannels), slugs);
}

QHash<QString, QString> RestaurantSettings::productImages()
{
    QHash<QString, QString> map;
    const auto text = PrefsStore::instance().getString(settingKey(kProductImages));
    if (!text)
        return map;
    const auto parsed = json::parse(*text);
    // Text that is missing, unreadable or not a map gives an empty result instead of an error.
    if (!parsed || !parsed->is_object())
        return map;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        map.insert(json::toQ(it.key()), json::textOf(it.value()));
    return map;
}

void RestaurantSettings::setProductImages(const QHash<QString, QString>& urls)
{
    // Starts from an empty object, so saving replaces the whole stored map; pass all the images,
    // not just the changed ones.
    Json stored = Json::object();
    for (auto it = urls.begin(); it != urls.end(); ++it)
        stored[json::toStd(it.key())] = json::toStd(it.value());
    PrefsStore::instance().setString(settingKey(kProductImages), json::toQ(json::dump(stored)));
}
