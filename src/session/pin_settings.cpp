/*
 * Keeps the PIN profiles, the known users and the admin PIN hash in PrefsStore. Both lists are
 * stored as JSON text and handed out as copies, so an edit takes effect only when the whole list
 * is set again.
 */
#include "session/pin_settings.h"

#include "core/prefs_store.h"

namespace {
QString pinKey(const char* k) { return QString::fromLatin1(k); }

QList<Json> readObjectList(const char* key)
{
    // The value may be text holding JSON or a JSON list itself; both are read, but writeObjectList
    // writes only text.
    const Json& stored = PrefsStore::instance().value(pinKey(key));
    Json list;
    if (stored.is_string()) {
        auto parsed = json::parse(std::string_view(stored.get_ref<const std::string&>()));
        if (!parsed)
            return {};
        list = std::move(*parsed);
    } else {
        list = stored;
    }
    if (!list.is_array())
        return {};
    QList<Json> out;
    for (const Json& item : list) {
        // One item that is not an object empties the whole result: [{}, 5] gives no entries, not
        // one.
        if (!item.is_object())
            return {};
        out << item;
    }
    return out;
}

bool writeObjectList(const char* key, const QList<Json>& items)
{
    // Made an array explicitly, because a default Json is null and an empty list would be written
    // as "null" instead of "[]".
    Json list = Json::array();
    for (const Json& item : items)
        list.push_back(item);
    return PrefsStore::instance().setString(pinKey(key), json::toQ(json::dump(list)));
}
}  // namespace

QList<Json> PinSettings::profiles() { return readObjectList(kProfiles); }

bool PinSettings::setProfiles(const QList<Json>& profiles) { return writeObjectList(kProfiles, profiles); }

QList<Json> PinSettings::knownUsers() { return readObjectList(kKnownUsers); }

bool PinSettings::setKnownUsers(const QList<Json>& users) { return writeObjectList(kKnownUsers, users); }

// Gives stored text back unparsed, so even a damaged list can be restored exactly as it was;
// nullopt means that nothing is stored.
std::optional<QString> PinSettings::knownUsersText()
{
    const Json& v = PrefsStore::instance().value(pinKey(kKnownUsers));
    if (v.is_null())
        return std::nullopt;
    return v.is_string() ? json::toQ(v.get<std::string>()) : json::toQ(json::dump(v));
}

void PinSettings::restoreKnownUsersText(const QString& text)
{
    PrefsStore::instance().setString(pinKey(kKnownUsers), text);
}

std::optional<QString> PinSettings::adminPinHash() { return PrefsStore::instance().getString(pinKey(kAdminPinHash)); }

// Looks only at whether the key is there, not at its value. verifyAdminPin uses this to tell
// "never accepted here" from a wrong PIN.
bool PinSettings::hasAdminPinHash() { return PrefsStore::instance().contains(pinKey(kAdminPinHash)); }

void PinSettings::setAdminPinHash(const QString& saltAndHash)
{
    PrefsStore::instance().setString(pinKey(kAdminPinHash), saltAndHash);
}

void PinSettings::forgetAdminPinHash() { PrefsStore::instance().remove(pinKey(kAdminPinHash)); }
