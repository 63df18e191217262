/*
 * Reads and writes the fallback copies straight through PrefsStore, keeping no state of its own,
 * so each call sees what the store holds at that moment.
 */
#include "offline/cache_fallback.h"

#include "core/prefs_store.h"

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

std::optional<QString> CacheFallback::retailCatalogue()
{
    return PrefsStore::instance().getString(key(kRetailCatalogue));
}

void CacheFallback::setRetailCatalogue(const QString& text)
{
    PrefsStore::instance().setString(key(kRetailCatalogue), text);
}

void CacheFallback::forgetRetailCatalogue() { PrefsStore::instance().remove(key(kRetailCatalogue)); }

bool CacheFallback::setAsideRetailCatalogue()
{
    auto& store = PrefsStore::instance();
    const auto text = store.getString(key(kRetailCatalogue));
    if (!text)
        return false;
    // Written under the new name before the old one is removed, so the text is under at least one
    // name at each step. A damaged copy set aside earlier is replaced.
    store.setString(key(kRetailCatalogueDamaged), *text);
    store.remove(key(kRetailCatalogue));
    return true;
}

Json CacheFallback::menuEntries()
{
    Json out = Json::object();
    const auto& store = PrefsStore::instance();
    for (const char* name : kMenuKeys)
        if (const auto text = store.getString(key(name)))
            if (const auto v = json::parse(*text))
                out[name] = *v;
    return out;
}

void CacheFallback::setMenuEntries(const Json& entries)
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    // Names are stored as given, but menuEntries and forgetMenuEntries look only at kMenuKeys, so
    // callers should keep to those.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        store.setString(json::toQ(it.key()), json::toQ(json::dump(it.value())));
}

void CacheFallback::forgetMenuEntries()
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    for (const char* name : kMenuKeys)
        if (store.contains(key(name)))
            store.remove(key(name));
}
