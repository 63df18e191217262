#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

// The last retail catalogue ({"products", "customers"}) on disk, so the sale
// screen and Direct Pay start at once and work offline. The file is
// "retail_catalog_cache.json" in the app-support folder; when it cannot be
// written the text goes to the preference store instead (CacheFallback).
// Without OfflineFiles no file is touched. No failure is reported.
class RetailCatalogCache {
public:
    static constexpr const char* kFileName = "retail_catalog_cache.json";

    // The cached catalogue as JSON text, or nothing. An empty or missing file
    // falls back to the preference copy, which is then moved into the file.
    static QCoro::Task<std::optional<QByteArray>> read();
    // Stores the object's JSON text (nothing when it equals the last text).
    static QCoro::Task<> write(const Json& map);
    // The same for a text already made; the file is written on a worker.
    static QCoro::Task<> writeText(QByteArray text);
    // Makes the text piece by piece, each piece handed to `put`; called on a
    // worker, it owns what it reads.
    using TextPieces = std::function<void(const std::function<void(std::string_view)>& put)>;
    // The same for a text made by `pieces` on a worker, straight into the
    // file: a large catalogue's text is never held whole.
    static QCoro::Task<> writePieces(TextPieces pieces);
    // Forgets the text held in memory and deletes the file.
    static QCoro::Task<> clear();
    // A cached text that does not decode: the file becomes "<file>.damaged"
    // (the preference copy is set aside likewise), so the next
    // read finds nothing and the damaged text is kept for a look.
    static QCoro::Task<> setAside();

    static std::optional<QString> _file();
    static bool _writeFile(const QString& file, const QByteArray& text);

    static void resetForTest();
};
