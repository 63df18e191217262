/*
 * Maps product ids to picture URLs and keeps the pictures as files on disk. sync fetches the
 * product list and replaces the map, both in the settings and in the observable that urls hands
 * out. localFile answers with a path when the picture is on disk; otherwise it starts a download
 * and returns nothing for now. Both call _loadCache first, and all of them share one process-wide
 * state without a lock, so calls must stay on one thread.
 */
#include "restaurant/model/product_images.h"

#include "core/files.h"

#include "restaurant/model/restaurant_settings.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "server/api_urls.h"
#include "server/request_frame.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
// onDisk remembers URLs whose file was found non-empty. An empty folder means there is nowhere to
// store pictures, and lastSyncMs stays unset until a sync succeeds.
struct ImagesState {
    Observable<QHash<QString, QString>> urls;
    QHash<QString, QString> onDisk;
    QSet<QString> downloading;
    bool loaded = false;
    QString folder;
    bool syncing = false;
    std::optional<qint64> lastSyncMs;
};

ImagesState& st()
{
    static ImagesState s;
    return s;
}
}  // namespace

Observable<QHash<QString, QString>>& ProductImages::urls() { return st().urls; }

void ProductImages::resetForTest()
{
    auto& s = st();
    s.urls.set({});
    s.onDisk.clear();
    s.downloading.clear();
    s.loaded = false;
    s.folder.clear();
    s.syncing = false;
    s.lastSyncMs.reset();
}

QString ProductImages::folder() { return st().folder; }

bool ProductImages::isDownloading(const QString& url) { return st().downloading.contains(url); }

// The name is the 32-bit FNV-1a hash of the UTF-8 bytes in hex, then the URL's length: "a" gives
// "e40c292c_1". Changing the scheme makes pictures already stored unfindable.
QString ProductImages::_fileName(const QString& url)
{
    quint32 h = 0x811C9DC5u;
    for (const char c : url.toUtf8()) {
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return QString::number(h, 16) + QLatin1Char('_') + QString::number(url.size());
}

QString ProductImages::_adminIdFrom(const Json& tables)
{
    if (!tables.is_array())
        return QString();
    for (const Json& t : tables) {
        if (!t.is_object() || !t.contains("admin_id") || t["admin_id"].is_null())
            continue;
        // Compared as text, so 0 and "0" are both skipped: rows with null, 0 and 7 give "7".
        const QString id = json::textOf(t["admin_id"]);
        if (!id.isEmpty() && id != QLatin1String("0"))
            return id;
    }
    return QString();
}

QString ProductImages::listUrl(const QString& adminId)
{
    return ApiUrls::_host() + QStringLiteral("/api/app/products/") + pathSegment(adminId);
}

int ProductImages::decodeWidth(double maxWidth, double devicePixelRatio)
{
    // 180 at ratio 2 gives 360, while 20 at ratio 2 is raised to 64 and 600 at ratio 3 is cut to
    // 1024.
    const double w = std::round(maxWidth * devicePixelRatio);
    return int(std::clamp(w, 64.0, 1024.0));
}

void ProductImages::_loadCache()
{
    auto& s = st();
    if (s.loaded)
        return;
    // Set before the work, so a folder that cannot be made is not tried again; localFile then
    // returns nothing and starts no download.
    s.loaded = true;
    const QString dir = AppPaths::supportDir() + QStringLiteral("/product_images");
    if (QDir().mkpath(dir))
        s.folder = dir;
    if (!s.urls.value().isEmpty())
        return;
    QHash<QString, QString> map = RestaurantSettings::productImages();
    if (!map.isEmpty())
        s.urls.set(std::move(map));
}

QCoro::Task<> ProductImages::sync(Json tables)
{
    _loadCache();
    auto& s = st();
    const QString adminId = _adminIdFrom(tables);
    if (adminId.isEmpty() || s.syncing)
        co_return;
    const qint64 now = Clock::nowMs();
    // The gap counts from the start of the last successful sync, so a failed one may be repeated
    // at once.
    if (s.lastSyncMs && now - *s.lastSyncMs < kMinSyncGapMs)
        co_return;
    // Holds off a second sync while this one is suspended at the request. Each exit below must
    // clear it, or no later sync would run.
    s.syncing = true;
    ApiRequest req;
    req.verb = "GET";
    req.url = listUrl(adminId);
    req.timeoutMs = kListTimeoutMs;
    const HttpOutcome o = co_await RequestFrame::send(req);
    if (!o.reached || o.status != 200) {
        s.syncing = false;
        co_return;
    }
    const auto body = decodeObject(o);
    const Json& list = body ? json::member(*body, "products") : Json();
    if (!list.is_array()) {
        s.syncing = false;
        co_return;
    }
    QHash<QString, QString> map;
    for (const Json& p : list) {
        if (!p.is_object() || !p.contains("id"))
            continue;
        const Json& detail = json::member(p, "detail");
        const QString url = detail.is_object() ? json::textOf(json::member(detail, "image_url")).trimmed() : QString();
        // A product without a picture URL is left out, and since the new map replaces the old one,
        // it loses any earlier picture.
        if (url.isEmpty())
            continue;
        const QString id = json::textOf(p["id"]);
        map.insert(id, url);
    }
    s.lastSyncMs = now;
    // Saved before the move on the next line, which gives the map's contents away.
    RestaurantSettings::setProductImages(map);
    s.urls.set(std::move(map));
    s.syncing = false;
}

std::optional<QString> ProductImages::localFile(const QString& url)
{
    _loadCache();
    auto& s = st();
    if (const auto it = s.onDisk.constFind(url); it != s.onDisk.constEnd())
        return *it;
    if (s.folder.isEmpty())
        return std::nullopt;
    const QString file = s.folder + QLatin1Char('/') + _fileName(url);
    // An empty file counts as missing and is downloaded again.
    const QFileInfo info(file);
    if (info.exists() && info.size() > 0) {
        s.onDisk.insert(url, file);
        return file;
    }
    // Not awaited: the task runs on by itself, and its by-value parameters keep the strings alive
    // after this returns. A later call finds the finished file.
    _download(url, file);
    return std::nullopt;
}

QCoro::Task<> ProductImages::_download(QString url, QString file)
{
    auto& s = st();
    if (s.downloading.contains(url))
        co_return;
    s.downloading.insert(url);
    // Through the request frame: its time-out ends it whatever the reply does, and a body past a
    // picture's size is cut off.
    ApiRequest req;
    req.verb = "GET";
    req.url = url;
    req.timeoutMs = kDownloadTimeoutMs;
    req.replyCap = replycap::kPicture;
    const HttpOutcome o = co_await RequestFrame::send(std::move(req));
    // Error pages and empty replies must not be stored, because localFile checks only that the
    // file has a size.
    if (o.reached && o.status == 200 && !o.body.isEmpty() && o.contentType.startsWith("image/"))
        files::writeVia(file + QStringLiteral(".part"), file, o.body);
    // Cleared on failure too, so the next localFile call can try again.
    st().downloading.remove(url);
}
