#include "offline/res_menu_cache.h"

#include "core/files.h"
#include "offline/cache_fallback.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct MenuCacheState {
    QString file;  // the file the held copy belongs to; empty: not read yet
    Json data = Json::object();
    int writes = 0;
};

MenuCacheState& resMenuCacheState()
{
    static MenuCacheState s;
    return s;
}

bool writeFile(MenuCacheState& s)
{
    if (!files::writeVia(s.file + QStringLiteral(".tmp"), s.file, json::dumpBytes(s.data)))
        return false;
    ++s.writes;
    return true;
}

MenuCacheState& loaded()
{
    auto& s = resMenuCacheState();
    const QString file = ResMenuCache::_file();
    if (s.file == file)
        return s;
    s.file = file;
    s.data = Json::object();
    if (QFileInfo(file).isFile()) {
        const auto bytes = files::readAll(file);
        const auto parsed = bytes ? json::parse(*bytes) : std::nullopt;
        if (parsed && parsed->is_object()) {
            s.data = *parsed;
            // Copies in the preferences were left there when the file could not be written: they are newer.
            const Json newer = CacheFallback::menuEntries();
            if (!newer.empty()) {
                for (auto it = newer.begin(); it != newer.end(); ++it)
                    s.data[it.key()] = it.value();
                if (writeFile(s))
                    CacheFallback::forgetMenuEntries();
            }
            return s;
        }
        // A cache can be fetched again: keep the damaged text aside for a look.
        const QString aside = file + QStringLiteral(".damaged");
        files::removeIfExists(aside);
        if (!QFile::rename(file, aside))
            files::removeIfExists(file);
        qCWarning(lcOffline) << "restaurant master data cache is not valid JSON; kept aside as" << aside;
    }
    const Json old = CacheFallback::menuEntries();
    if (!old.empty()) {
        s.data = old;
        if (writeFile(s))
            CacheFallback::forgetMenuEntries();
    }
    return s;
}

}  // namespace

QString ResMenuCache::_file() { return AppPaths::supportFile(QString::fromLatin1(kFileName)); }

Json ResMenuCache::value(const char* key) { return json::member(loaded().data, key); }

void ResMenuCache::store(const Json& entries)
{
    auto& s = loaded();
    bool changed = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto old = s.data.find(it.key());
        if (old == s.data.end() || *old != it.value()) {
            s.data[it.key()] = it.value();
            changed = true;
        }
    }
    if (!changed)
        return;
    if (writeFile(s)) {
        CacheFallback::forgetMenuEntries();
        return;
    }
    qCWarning(lcOffline) << "restaurant master data cache file not written; kept in the preferences";
    CacheFallback::setMenuEntries(entries);
}

void ResMenuCache::clear()
{
    auto& s = resMenuCacheState();
    s.data = Json::object();
    s.file.clear();
    files::removeIfExists(_file());
}

int ResMenuCache::writesForTest() { return resMenuCacheState().writes; }

void ResMenuCache::resetForTest() { resMenuCacheState() = MenuCacheState{}; }
