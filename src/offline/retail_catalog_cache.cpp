/*
 * Moves the catalogue text between memory, the cache file and the preference copy, and lets write
 * and writeText skip a text that is already stored. Handles share one State, which each coroutine
 * holds by shared_ptr, so it lives until the last of them ends. Reads prefer the file; writes try
 * it first and go to the preference store otherwise. writeTextFor and writePiecesFor do their
 * hashing and file work on a worker and use State only before it starts and after it is awaited.
 */
#include "offline/retail_catalog_cache.h"

#include "core/background.h"
#include "core/files.h"
#include "offline/cache_fallback.h"
#include "offline/offline_files.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

// What the last text was, to skip writing the same again: the text as read
// (kept only until the next write) or a digest of the text written, so a
// large catalogue's text is not held for this.
struct RetailCatalogCache::State {
    // At most one of these two is set: readFor fills this one and clears the digest, wrote() does
    // the opposite. With both empty nothing counts as the same, so the next write goes through.
    std::optional<QByteArray> readText;
    std::optional<QByteArray> lastDigest;

    bool sameAs(const QByteArray& text, const QByteArray& digest) const
    {
        return (lastDigest && *lastDigest == digest) || (readText && *readText == text);
    }
    void wrote(const QByteArray& digest)
    {
        readText.reset();
        lastDigest = digest;
    }
};

namespace {

QByteArray retailCatalogDigest(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

// One writer at a time, whichever session's: two would share "<file>.tmp".
QMutex& retailCatalogWriting()
{
    static QMutex m;
    return m;
}

}  // namespace

RetailCatalogCache::RetailCatalogCache() : _s(std::make_shared<State>()) {}

void RetailCatalogCache::removeFile()
{
    if (const auto file = _file())
        files::removeIfExists(*file);
}

// Empty when offline files are off or there is no support folder. The readers and writers then use
// the preference copy and do not treat it as an error, which is why a write logs only when a path
// exists.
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

QCoro::Task<std::optional<QByteArray>> RetailCatalogCache::readFor(std::shared_ptr<State> state)
{
    State& s = *state;
    const auto file = _file();
    if (file && QFileInfo(*file).isFile()) {
        auto bytes = files::readAll(*file);
        if (bytes && !bytes->isEmpty()) {
            // The old digest must go when a text is read: if A was written and B is then read, a
            // kept digest of A would make a later write of A look already stored.
            s.readText = *bytes;
            s.lastDigest.reset();
            co_return *bytes;
        }
    }
    const auto fallback = CacheFallback::retailCatalogue();
    if (!fallback)
        co_return std::nullopt;
    const QByteArray text = fallback->toUtf8();
    // The preference copy is forgotten only once the file holds the text. If the write fails, it
    // stays for the next read.
    if (file && _writeFile(*file, text)) {
        s.readText = text;
        s.lastDigest.reset();
        CacheFallback::forgetRetailCatalogue();
    }
    co_return text;
}

QCoro::Task<> RetailCatalogCache::writeFor(std::shared_ptr<State> state, const Json& map)
{
    State& s = *state;
    const QByteArray text = json::dumpBytes(map);
    const QByteArray digest = retailCatalogDigest(text);
    if (s.sameAs(text, digest))
        co_return;
    const auto file = _file();
    if (!file || !_writeFile(*file, text)) {
        if (file)
            qCWarning(lcOffline) << "catalogue cache file not written; kept in the preferences";
        CacheFallback::setRetailCatalogue(QString::fromUtf8(text));
    }
    s.wrote(digest);
}

QCoro::Task<> RetailCatalogCache::writeTextFor(std::shared_ptr<State> state, QByteArray text)
{
    struct Outcome {
        QByteArray digest;
        bool same = false;
        bool written = false;
    };
    // The worker compares against this copy, so it never reads State while another coroutine
    // changes it.
    const State last = *state;
    const auto file = _file();
    // Compared and written on the worker: a digest of a large text takes a while.
    QFuture<Outcome> future = QtConcurrent::run(background::worker(), [file, text, last] {
        Outcome out;
        out.digest = retailCatalogDigest(text);
        out.same = last.sameAs(text, out.digest);
        if (!out.same && file) {
            QMutexLocker lock(&retailCatalogWriting());
            out.written = _writeFile(*file, text);
        }
        return out;
    });
    const Outcome out = co_await future;
    if (out.same)
        co_return;
    if (!out.written) {
        if (file)
            qCWarning(lcOffline) << "catalogue cache file not written; kept in the preferences";
        CacheFallback::setRetailCatalogue(QString::fromUtf8(text));
    }
    state->wrote(out.digest);
}

QCoro::Task<> RetailCatalogCache::writePiecesFor(std::shared_ptr<State> state, TextPieces pieces)
{
    struct Outcome {
        QByteArray digest;
        bool written = false;
        QByteArray text;  // only when the file was not written
    };
    const auto file = _file();
    QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run(background::worker(), [file, pieces] {
        auto out = std::make_shared<Outcome>();
        if (file) {
            QMutexLocker lock(&retailCatalogWriting());
            QCryptographicHash hash(QCryptographicHash::Sha256);
            out->written = files::writeViaPieces(*file + QStringLiteral(".tmp"), *file, [&](QIODevice& device) {
                bool ok = true;
                pieces([&](std::string_view piece) {
                    // Hashing piece by piece gives the digest of the joined text: "ab" then "c"
                    // hashes as "abc". A later writeText of the same catalogue can therefore be
                    // recognised.
                    hash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
                    ok = ok && device.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
                });
                return ok;
            });
            out->digest = hash.result();
        }
        // Without a file, or after a failed write, the text is built whole for the preferences.
        // After a failure this is the second run of `pieces`, so it must be callable more than
        // once.
        if (!out->written) {
            pieces([&](std::string_view piece) { out->text.append(piece.data(), qsizetype(piece.size())); });
            out->digest = retailCatalogDigest(out->text);
        }
        return out;
    });
    const std::shared_ptr<Outcome> out = co_await future;
    if (!out->written) {
        if (file)
            qCWarning(lcOffline) << "catalogue cache file not written; kept in the preferences";
        CacheFallback::setRetailCatalogue(QString::fromUtf8(out->text));
    }
    state->wrote(out->digest);
}

QCoro::Task<> RetailCatalogCache::setAsideFor(std::shared_ptr<State> state)
{
    *state = State{};
    // State is cleared before this, or a later write of the text it remembered would be skipped
    // although the file is gone.
    if (const auto file = _file(); file && QFileInfo(*file).isFile()) {
        const QString aside = *file + QStringLiteral(".damaged");
        // QFile::rename does not overwrite, so an older aside file has to go first. If the rename
        // still fails the file is deleted, or the next read would return the damaged text again.
        files::removeIfExists(aside);
        if (!QFile::rename(*file, aside))
            files::removeIfExists(*file);
        qCWarning(lcOffline) << "catalogue cache is not valid JSON; kept aside as" << aside;
        co_return;
    }
    if (CacheFallback::setAsideRetailCatalogue())
        qCWarning(lcOffline) << "catalogue copy in the preferences is not valid JSON; kept aside";
}
