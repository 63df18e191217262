#pragma once
#include "core/json.h"
#include "core/observable.h"
#include "restaurant/model/restaurant_settings.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

// Product pictures: a public list on the server root maps product ids to
// picture addresses (fetched without a token, at most every 600 s while it
// succeeds); each picture is downloaded once into "product_images" in the
// app-support folder, named by a hash of its address, and shown from there.
// Every failure is silent. UI thread only.
class ProductImages {
public:
    static constexpr const char* kPrefKey = RestaurantSettings::kProductImages;
    static constexpr qint64 kMinSyncGapMs = 600000;
    static constexpr int kListTimeoutMs = 15000;
    static constexpr int kDownloadTimeoutMs = 20000;

    // Product id (as text) to picture address; views listen to it.
    static Observable<QHash<QString, QString>>& urls();

    // Fetches the list when due; `tables` carry the shop's owner id in "admin_id".
    static QCoro::Task<> sync(Json tables);
    // The picture file when it is on disk, else nothing (and a download starts).
    static std::optional<QString> localFile(const QString& url);

    // FNV-1a (32 bit) of the UTF-8 bytes in lower-case hex, "_", the length
    // in UTF-16 code units: "abc" -> "1a47e90b_3".
    static QString _fileName(const QString& url);
    // The first non-empty, non-"0" "admin_id" of the list; empty when none.
    static QString _adminIdFrom(const Json& tables);
    // Server root + "/api/app/products/" + the owner id as one encoded path segment.
    static QString listUrl(const QString& adminId);
    // The decode width for a layout width: width × ratio, rounded, within 64..1024.
    static int decodeWidth(double maxWidth, double devicePixelRatio);
    // The picture folder; empty when it could not be made.
    static QString folder();
    static bool isDownloading(const QString& url);

    static void resetForTest();

private:
    static void _loadCache();
    static QCoro::Task<> _download(QString url, QString file);
};
