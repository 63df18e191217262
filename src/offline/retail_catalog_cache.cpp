#include "offline/retail_catalog_cache.h"

#include "core/background.h"
#include "core/files.h"
#include "offline/cache_fallback.h"
#include "offline/offline_files.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct CatalogCacheState {
    std::optional<QByteArray> lastText;
};

CatalogCacheState& retailCatalogCacheState()
{
    static CatalogCacheState s;
    return s;
}

}  // namespace

std::optional<QString> RetailCatalogCache::_file()
{
    if (!OfflineFiles::enabled())
        return std::nullopt;
    const QString dir = AppPaths::supportDir();
    if (dir.isEmpty())
        return std::nullopt;
    return AppPaths::supportFile(QString::fromLatin1(kFileName));
}

bool RetailCatalogCache::_writeFile(const QString& file, const QByteArray& text)
{
    // Through "<file>.tmp" and one rename: a reader never sees half a catalogue.
    return files::writeVia(file + QStringLiteral(".tmp"), file, text);
}

QCoro::Task<std::optional<QByteArray>> RetailCatalogCache::read()
{
    auto& s = retailCatalogCacheState();
    const auto file = _file();
    if (file && QFileInfo(*file).isFile()) {
        auto bytes = files::readAll(*file);
        if (bytes && !bytes->isEmpty()) {
            s.lastText = *bytes;
            co_return *bytes;
        }
    }
    const auto fallback = CacheFallback::retailCatalogue();
    if (!fallback)
        co_return std::nullopt;
    const QByteArray text = fallback->toUtf8();
    if (file && _writeFile(*file, text)) {
        s.lastText = text;
        CacheFallback::forgetRetailCatalogue();
    }
    co_return text;
}

QCoro::Task<> RetailCatalogCache::write(const Json& map)
{
    auto& s = retailCatalogCacheState();
    const QByteArray text = json::dumpBytes(map);
    if (s.lastText && *s.lastText == text)
        co_return;
    const auto file = _file();
    if (!file || !_writeFile(*file, text)) {
        if (file)
            qCWarning(lcOffline) << "catalogue cache file not written; kept in the preferences";
        CacheFallback::setRetailCatalogue(QString::fromUtf8(text));
    }
    s.lastText = text;
}

QCoro::Task<> RetailCatalogCache::writeText(QByteArray text)
{
    auto& s = retailCatalogCacheState();
    if (s.lastText && *s.lastText == text)
        co_return;
    s.lastText = text;
    const auto file = _file();
    bool written = false;
    if (file) {
        // One writer at a time: two would share "<file>.tmp".
        static QMutex writing;
        QFuture<bool> future = QtConcurrent::run(background::worker(), [f = *file, text] {
            QMutexLocker lock(&writing);
            return _writeFile(f, text);
        });
        written = co_await future;
    }
    if (!written) {
        if (file)
            qCWarning(lcOffline) << "catalogue cache file not written; kept in the preferences";
        CacheFallback::setRetailCatalogue(QString::fromUtf8(text));
    }
}

QCoro::Task<> RetailCatalogCache::clear()
{
    retailCatalogCacheState().lastText.reset();
    if (const auto file = _file())
        files::removeIfExists(*file);
    co_return;
}

QCoro::Task<> RetailCatalogCache::setAside()
{
    retailCatalogCacheState().lastText.reset();
    if (const auto file = _file(); file && QFileInfo(*file).isFile()) {
        const QString aside = *file + QStringLiteral(".damaged");
        files::removeIfExists(aside);
        if (!QFile::rename(*file, aside))
            files::removeIfExists(*file);
        qCWarning(lcOffline) << "catalogue cache is not valid JSON; kept aside as" << aside;
        co_return;
    }
    if (CacheFallback::setAsideRetailCatalogue())
        qCWarning(lcOffline) << "catalogue copy in the preferences is not valid JSON; kept aside";
}

void RetailCatalogCache::resetForTest() { retailCatalogCacheState() = CatalogCacheState{}; }
