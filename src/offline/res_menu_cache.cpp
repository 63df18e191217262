/*
 * Serves cached menu data from a JSON object in memory, backed by one file. Reading and storing
 * both start with load, which reads the disk only when the file's path differs from the last one.
 * Entries waiting in CacheFallback are merged in then, and are forgotten only once the file holds
 * them.
 */
#include "offline/res_menu_cache.h"

#include "core/files.h"
#include "offline/cache_fallback.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"

#include <QFile>
#include <QFileInfo>

bool ResMenuCache::writeFile()
{
    // Writes the whole object through a temporary file to the path load has set, so load must run
    // first.
    if (!files::writeVia(_readFrom + QStringLiteral(".tmp"), _readFrom, json::dumpBytes(_data)))
        return false;
    ++_writes;
    return true;
}

void ResMenuCache::load()
{
    const QString file = _file();
    if (_readFrom == file)
        return;
    _readFrom = file;
    _data = Json::object();
    if (QFileInfo(file).isFile()) {
        const auto bytes = files::readAll(file);
        const auto parsed = bytes ? json::parse(*bytes) : std::nullopt;
        if (parsed && parsed->is_object()) {
            _data = *parsed;
            // Copies in the preferences were left there when the file could not be written: they are newer.
            const Json newer = CacheFallback::menuEntries();
            // Merged name by name: a file with a=1, b=2 and a newer b=3 gives a=1, b=3.
            if (!newer.empty()) {
                for (auto it = newer.begin(); it != newer.end(); ++it)
                    _data[it.key()] = it.value();
                if (writeFile())
                    CacheFallback::forgetMenuEntries();
            }
            return;
        }
        // A cache can be fetched again: keep the damaged text aside for a look.
        const QString aside = file + QStringLiteral(".damaged");
        // QFile::rename does not overwrite, so an earlier damaged copy has to go first.
        files::removeIfExists(aside);
        if (!QFile::rename(file, aside))
            files::removeIfExists(file);
        qCWarning(lcOffline) << "restaurant master data cache is not valid JSON; kept aside as" << aside;
    }
    const Json old = CacheFallback::menuEntries();
    if (!old.empty()) {
        _data = old;
        if (writeFile())
            CacheFallback::forgetMenuEntries();
    }
}

QString ResMenuCache::_file() { return AppPaths::supportFile(QString::fromLatin1(kFileName)); }

void ResMenuCache::removeFile() { files::removeIfExists(_file()); }

Json ResMenuCache::value(const char* key)
{
    load();
    return json::member(_data, key);
}

void ResMenuCache::store(const Json& entries)
{
    load();
    bool changed = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto old = _data.find(it.key());
        // Storing a=1 over a held a=1 changes nothing and costs no write; a=2 does.
        if (old == _data.end() || *old != it.value()) {
            _data[it.key()] = it.value();
            changed = true;
        }
    }
    if (!changed)
        return;
    if (writeFile()) {
        CacheFallback::forgetMenuEntries();
        return;
    }
    qCWarning(lcOffline) << "restaurant master data cache file not written; kept in the preferences";
    // Only the entries passed in go to the preferences, while the copy in memory already has them
    // merged.
    CacheFallback::setMenuEntries(entries);
}
