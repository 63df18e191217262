#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// The last retail catalogue ({"products", "customers"}) on disk, so the sale
// screen and Direct Pay start at once and work offline. The file is
// "retail_catalog_cache.json" in the app-support folder; when it cannot be
// written the text goes to the preference store instead (CacheFallback).
// Without OfflineFiles no file is touched. No failure is reported.
//
// One lives in each signed-in shop, handed to the sale screen and Direct Pay;
// what it remembers of the last text goes with the session. Copies are
// handles on the same memory, so a write that outlives its screen is safe.
class RetailCatalogCache {
public:
    static constexpr const char* kFileName = "retail_catalog_cache.json";

    RetailCatalogCache();

    // The cached catalogue as JSON text, or nothing. An empty or missing file
    // falls back to the preference copy, which is then moved into the file.
    QCoro::Task<std::optional<QByteArray>> read() const { return readFor(_s); }
    // Stores the object's JSON text (nothing when it equals the last text).
    QCoro::Task<> write(const Json& map) const { return writeFor(_s, map); }
    // The same for a text already made; the file is written on a worker.
    QCoro::Task<> writeText(QByteArray text) const { return writeTextFor(_s, std::move(text)); }
    // Makes the text piece by piece, each piece handed to `put`; called on a
    // worker, it owns what it reads.
    using TextPieces = std::function<void(const std::function<void(std::string_view)>& put)>;
    // The same for a text made by `pieces` on a worker, straight into the
    // file: a large catalogue's text is never held whole.
    QCoro::Task<> writePieces(TextPieces pieces) const { return writePiecesFor(_s, std::move(pieces)); }
    // A cached text that does not decode: the file becomes "<file>.damaged"
    // (the preference copy is set aside likewise), so the next
    // read finds nothing and the damaged text is kept for a look.
    QCoro::Task<> setAside() const { return setAsideFor(_s); }

    // Deletes the file (a full sign-out: the next account must not read this one's catalogue).
    static void removeFile();
    static std::optional<QString> _file();
    static bool _writeFile(const QString& file, const QByteArray& text);

private:
    struct State;
    static QCoro::Task<std::optional<QByteArray>> readFor(std::shared_ptr<State> s);
    static QCoro::Task<> writeFor(std::shared_ptr<State> s, const Json& map);
    static QCoro::Task<> writeTextFor(std::shared_ptr<State> s, QByteArray text);
    static QCoro::Task<> writePiecesFor(std::shared_ptr<State> s, TextPieces pieces);
    static QCoro::Task<> setAsideFor(std::shared_ptr<State> s);

    std::shared_ptr<State> _s;
};
