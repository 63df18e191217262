/*
 * Sounds a tone when an order not seen before appears among the special orders of the live tables.
 * Replies come from the service's own poll or are handed in through `liveTablesHook`, and both end
 * in `_takeSpecial`, which compares ids with the `Memory` passed in. A reply handed in lets the
 * next poll turn skip its request. The first usable reply only records what is already there. The
 * tone itself is spaced by `kToneGapMs` and falls back to the system alert when the sound file
 * cannot be prepared.
 */
#include "restaurant/model/new_order_alert_service.h"

#include "core/files.h"
#include "platform/alert_sound.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Stands outside any namespace because `Q_INIT_RESOURCE` does not work inside one.
static void initAlertAssets() { Q_INIT_RESOURCE(alert_assets); }

namespace {

QString& assetPath()
{
    static QString p = QString::fromLatin1(NewOrderAlertService::kAsset);
    return p;
}

}  // namespace

NewOrderAlertService::NewOrderAlertService(Memory& memory, QObject* parent)
    : QObject(parent), _memory(memory), _poll(this, kIntervalMs, [this] { _check(); })
{
    initAlertAssets();
}

std::function<void(const Json* special)> NewOrderAlertService::liveTablesHook()
{
    // The hook may be kept longer than the service; the guarded pointer then turns the call into
    // nothing.
    return [self = QPointer<NewOrderAlertService>(this)](const Json* special) {
        if (self)
            self->takeSpecialOrders(special);
    };
}

std::function<void()> NewOrderAlertService::toneHook()
{
    return [self = QPointer<NewOrderAlertService>(this)] {
        if (self)
            self->playTone();
    };
}

void NewOrderAlertService::start(QObject* holder)
{
    _holder.take(holder, this, [this] { stop(); });
    if (_poll.isRunning())
        return;
    // Cleared only on a fresh start, so a reply handed over in an earlier run cannot make the
    // first turn skip its request.
    _handedOver = _tookReply = false;
    _poll.start();
}

void NewOrderAlertService::stop() { _poll.stop(); }

bool NewOrderAlertService::isPrimed() const { return _memory.primed; }

bool NewOrderAlertService::counts(const Json& entry) { return TicketKind::ofRecord(entry).alertsNewOrder(); }

QCoro::Task<> NewOrderAlertService::_check()
{
    auto turn = _poll.begin();
    if (!turn)
        co_return;

    // A reply handed over since the last turn stands in for this one. The flag is used up, so the
    // turn after it fetches again unless another reply came.
    if (_handedOver) {
        _handedOver = false;
        co_return;
    }
    // `turn` lives in this coroutine's frame and is captured by reference, so the task has to be
    // awaited here rather than left to run on its own.
    QCoro::Task<> reading =
        corocallback::whileAlive(this, _api.fetchLiveTables(), [this, &turn](std::optional<Json> data) {
            // A reply that lands after stop() is dropped: no tone after sign-out.
            if (!turn->current() || !data)
                return;
            _takeSpecial(json::member(*data, "special"));
        });
    co_await std::move(reading);
}

void NewOrderAlertService::takeSpecialOrders(const Json* special)
{
    if (!_poll.isRunning())
        return;
    // A null pointer means an unchanged reply. It replaces a poll only if a full reply was handed
    // over in this run; before that its content has not been read here, so the poll must still
    // fetch.
    if (!special) {
        // The same bytes as a reply already read: nothing new in it.
        _handedOver = _handedOver || _tookReply;
        return;
    }
    _handedOver = _tookReply = true;
    _takeSpecial(*special);
}

// Null counts as a valid reply with no special orders and primes the memory. The entries are all
// checked before the first id is recorded, so a bad reply leaves no half-read state.
void NewOrderAlertService::_takeSpecial(const Json& special)
{
    if (!special.is_null() && !special.is_array())
        return;
    if (special.is_array())
        for (const Json& entry : special)
            if (!entry.is_object())
                return;  // an unusable reply: no tone, not primed

    Memory& memory = _memory;
    bool newOrder = false;
    if (special.is_array()) {
        for (const Json& entry : special) {
            if (!counts(entry))
                continue;
            const QString id = json::textOf(json::member(entry, "id"));
            if (!memory.seen.contains(id)) {
                memory.seen.insert(id);
                // Before priming, ids are stored silently. If the first reply holds orders 7 and 8
                // there is no tone; a later one with 7, 8 and 9 sounds once, as it would for
                // several new orders. Ids are not removed here, so an order that leaves and
                // returns stays silent.
                newOrder = newOrder || memory.primed;
            }
        }
    }
    // Set after the loop, or the orders of the first reply would count as new.
    memory.primed = true;
    if (newOrder)
        playTone();
}

QCoro::Task<> NewOrderAlertService::playTone()
{
    const QDateTime now = Clock::now();
    std::optional<QDateTime>& lastTone = _memory.lastTone;
    if (lastTone) {
        const qint64 since = lastTone->msecsTo(now);
        // A clock set back does not silence the chime.
        if (since >= 0 && since < kToneGapMs)
            co_return;
    }
    // Noted before playing starts, so another call made meanwhile already falls within the gap.
    lastTone = now;
    co_await _playWindowsToneFallback();
}

// The script names an environment variable instead of containing the path, so quotes or spaces in
// the path cannot break the command. The sleep is needed because `Play()` returns at once and the
// sound would end with the process.
QString NewOrderAlertService::playerScript()
{
    return QStringLiteral("Add-Type -AssemblyName PresentationCore; $p = New-Object System.Windows.Media.MediaPlayer; "
                          "$p.Open([Uri]$env:%1); $p.Volume = 1; $p.Play(); Start-Sleep -Seconds 4;")
        .arg(QString::fromLatin1(kPathVariable));
}

std::optional<QString> NewOrderAlertService::_prepareSoundFile()
{
    const QString dir = AppPaths::supportDir();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return std::nullopt;
    const QString path = QDir(dir).filePath(QString::fromLatin1(kSoundFile));
    // The asset is copied out once; later calls reuse the file without reading the asset again.
    if (QFile::exists(path))
        return path;
    QFile asset(assetPath());
    if (!asset.open(QIODevice::ReadOnly)) {
        qCWarning(lcRestaurant) << "new-order sound asset missing:" << assetPath();
        return std::nullopt;
    }
    const QByteArray bytes = asset.readAll();
    // The check above accepts any existing file as complete, so the copy must appear whole or not
    // at all.
    if (bytes.isEmpty() || !files::writeAtomic(path, bytes)) {
        qCWarning(lcRestaurant) << "new-order sound not copied to" << path;
        return std::nullopt;
    }
    return path;
}

QCoro::Task<> NewOrderAlertService::_playWindowsToneFallback()
{
    AlertSound& sound = AlertSounds::player();
    const auto path = _prepareSoundFile();
    if (!path) {
        sound.systemAlert();
        co_return;
    }
    if (sound.playsThroughProcess()) {
        sound.launchDetached(QStringLiteral("powershell"),
                             {QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                              QStringLiteral("-Command"), playerScript()},
                             {{QString::fromLatin1(kPathVariable), QDir::toNativeSeparators(*path)}});
    } else if (!sound.playFile(*path)) {
        // Reached when the file is there but the player could not play it.
        sound.systemAlert();
    }
    co_return;
}

void NewOrderAlertService::setIntervalForTest(int ms) { _poll.setIntervalForTest(ms); }

void NewOrderAlertService::setAssetForTest(const QString& path)
{
    // An empty path brings back the built-in asset. A sound file already copied out is still
    // preferred over either.
    assetPath() = path.isEmpty() ? QString::fromLatin1(kAsset) : path;
}
