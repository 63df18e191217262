/*
 * Works out the times and the address line shown for a board record. recordFirstSeenTimes() notes
 * when a record without a usable time of its own was first seen, and shownBookedTime() and
 * shownKotTime() read those notes under the same order key. addressLineOf() answers at once from a
 * stored address or a cache and starts a lookup by position when one is due. That lookup later
 * writes its result into the same cache entry and rebuilds, so the next read gets the place name.
 */
#include "restaurant/tables/model/board_address.h"

#include "core/deployment.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_card.h"
#include "server/request_frame.h"

#include <QStringList>
#include <QUrl>
#include <cmath>

namespace BoardAddress {

std::optional<QString> reverseUrl(const QString& base, const QString& latitude, const QString& longitude)
{
    const auto inRange = [](const QString& text, double limit) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok && text == text.trimmed() && std::isfinite(v) && std::fabs(v) <= limit;
    };
    if (!inRange(latitude, 90) || !inRange(longitude, 180))
        return std::nullopt;
    const auto enc = [](const QString& t) { return QString::fromLatin1(QUrl::toPercentEncoding(t)); };
    return base + QStringLiteral("/reverse?format=json&lat=") + enc(latitude) + QStringLiteral("&lon=") +
        enc(longitude) + QStringLiteral("&zoom=14");
}

QString shortDisplayName(const QString& displayName)
{
    const QStringList parts = displayName.split(QLatin1Char(','));
    // "A, B, C, D" becomes "A, B, C", while "A, B" comes back untouched, spaces included.
    if (parts.size() < 3)
        return displayName;
    return QStringList{parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed()}.join(QStringLiteral(", "));
}

}  // namespace BoardAddress

// ------------------------------------------------------------ first-seen times

void ResTableManagementScreenState::recordFirstSeenTimes()
{
    bool bookedChanged = false, receivedChanged = false;
    // Read once, so the records first seen in one pass share the same time.
    const QDateTime now = Clock::now();
    const auto walk = [&](const Json& list, bool special) {
        for (const Json& r : list) {
            // Declared outside the call because `lines` may refer into it and is used further
            // down.
            Json scratch;
            const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
            const QString status = json::textOf(json::member(r, "status"));
            // A special order counts as occupied whatever its status or lines. A dine-in table
            // needs lines or one of the three statuses, which are compared with their exact case.
            const bool occupied = special || !lines.empty() || status == QLatin1String("occupied") ||
                status == QLatin1String("Received") || status == QLatin1String("Pending");
            const bool kotSent = LiveTable::kotSent(lines);
            const QString key = LiveTable::orderKey(r, special);
            // A record's own time is read only when no first-seen entry stands yet.
            if (occupied) {
                // An entry that stands is not overwritten, or the waiting time would restart at
                // each pass. A table first seen at 12:00 still counts from 12:00 when the lists
                // are walked again at 12:05.
                if (!_bookedFallback.contains(key) && !LiveTable::_parseTimeOfDayToday(LiveTable::bookedText(r))) {
                    _bookedFallback.insert(key, now);
                    bookedChanged = true;
                }
            } else if (_bookedFallback.remove(key)) {
                // A freed table loses its entry, so its next guests start from their own time.
                bookedChanged = true;
            }
            // The same rule for the kitchen time: noted once when the lines count as sent, and
            // dropped when they no longer do, so a later ticket starts afresh.
            if (kotSent) {
                if (!_receivedFallback.contains(key) &&
                    !LiveTable::_parseTimeOfDayToday(json::textOf(json::member(r, "kot_sent_at")))) {
                    _receivedFallback.insert(key, now);
                    receivedChanged = true;
                }
            } else if (_receivedFallback.remove(key)) {
                receivedChanged = true;
            }
        }
    };
    walk(_dineInTables, false);
    walk(_specialOrders, true);
    if (!bookedChanged && !receivedChanged)
        return;
    // Reached only when an entry was added or removed; a pass that changes nothing stores nothing.
    // The flags tell the two maps apart.
    _persistFallbackTimes(bookedChanged, receivedChanged);
}

std::optional<QDateTime> ResTableManagementScreenState::shownBookedTime(const Json& record, bool special) const
{
    // The record's own time wins even when a first-seen entry exists, so a time that arrives later
    // replaces the noted one on the card.
    if (const auto own = LiveTable::_parseTimeOfDayToday(LiveTable::bookedText(record)))
        return own;
    const auto it = _bookedFallback.constFind(LiveTable::orderKey(record, special));
    return it == _bookedFallback.constEnd() ? std::nullopt : std::optional<QDateTime>(*it);
}

std::optional<QDateTime> ResTableManagementScreenState::shownKotTime(const Json& record, bool special) const
{
    if (const auto own = LiveTable::_parseTimeOfDayToday(json::textOf(json::member(record, "kot_sent_at"))))
        return own;
    // The key must be built with the same `special` flag as in recordFirstSeenTimes(), or the
    // entry may not be found.
    const auto it = _receivedFallback.constFind(LiveTable::orderKey(record, special));
    return it == _receivedFallback.constEnd() ? std::nullopt : std::optional<QDateTime>(*it);
}

// ------------------------------------------------------------ delivery address

std::optional<QString> ResTableManagementScreenState::_storedAddressOf(const Json& record)
{
    const QString a = json::textOf(json::member(record, "delivery_address")).trimmed();
    // The comparison ignores case and outer spaces. Such a text counts as no address, and
    // addressLineOf() goes on to the record's position.
    if (a.isEmpty() || a.toLower() == QLatin1String("store pickup"))
        return std::nullopt;
    return a;
}

std::optional<QString> ResTableManagementScreenState::addressLineOf(const Json& record)
{
    if (auto stored = _storedAddressOf(record))
        return stored;
    // Tested first because operator[] on a const object needs the key to be there.
    if (!record.contains("latitude") || !record.contains("longitude"))
        return std::nullopt;
    const QString lat = json::textOf(record["latitude"]);
    const QString lon = json::textOf(record["longitude"]);
    if (lat.isEmpty())
        return std::nullopt;
    const QString key = lat + QLatin1Char('_') + lon;
    const auto cached = _addressCache.constFind(key);
    const QDateTime now = Clock::now();
    bool start = cached == _addressCache.constEnd();
    // Only a failed lookup is tried again, and the wait counts from the start of the last attempt.
    // If that was at 12:00:00, a call at 12:00:20 returns the failure text and one at 12:00:31
    // sends a new request. An entry still being fetched starts no second one.
    if (!start && *cached == BoardAddress::kUnavailable) {
        const auto at = _addressAttempts.constFind(key);
        start = at == _addressAttempts.constEnd() || at->msecsTo(now) > BoardAddress::kRetryAfterMs;
    }
    if (start) {
        // Stamped before the request goes out. During a retry the cache still holds the failure
        // text, so this stamp is what holds back further requests; its 30 s outlast the 8 s
        // timeout.
        _addressAttempts.insert(key, now);
        if (cached == _addressCache.constEnd())
            _addressCache.insert(key, BoardAddress::kFetching);
        // The task is not awaited: a QCoro task starts at once and runs on after its handle is
        // dropped.
        _fetchAddress(lat, lon);
    }
    // Looked up again, since the insert above may have made `cached` invalid.
    return _addressCache.value(key, BoardAddress::kFetching);
}

namespace {
// The short place name at `url`, or nothing when it could not be read.
QCoro::Task<std::optional<QString>> placeNameAt(std::optional<QString> url)
{
    // Stays empty when there is no address to ask, the server is not reached, the status is not
    // 200, the body is not a JSON object or the name is not text. _fetchAddress() turns each of
    // these into the same failure text.
    std::optional<QString> shown;
    if (url) {
        ApiRequest request;
        request.verb = "GET";
        request.url = *url;
        request.headers = {{"User-Agent", "HeartholmApp/1.0"}};
        request.timeoutMs = BoardAddress::kTimeoutMs;
        const HttpOutcome outcome = co_await RequestFrame::send(std::move(request));
        if (outcome.reached && outcome.status == 200) {
            const auto body = json::parse(outcome.body);
            if (body && body->is_object()) {
                const Json& name = json::member(*body, "display_name");
                if (name.is_string())
                    shown = BoardAddress::shortDisplayName(json::toQ(name.get<std::string>()));
            }
        }
    }
    co_return shown;
}
}  // namespace

QCoro::Task<> ResTableManagementScreenState::_fetchAddress(QString latitude, QString longitude)
{
    // Must be built as in addressLineOf(), or the answer would land in an entry that is not read.
    const QString key = latitude + QLatin1Char('_') + longitude;
    const auto url = BoardAddress::reverseUrl(Deployment::geocodeUrl(), latitude, longitude);
    return corocallback::whileAlive(this, placeNameAt(url), [this, key](std::optional<QString> shown) {
        if (!mounted)
            return;
        // Replaces the fetching or failure text. It has to come before the rebuild, which would
        // otherwise show the old text again.
        _addressCache.insert(key, shown.value_or(BoardAddress::kUnavailable));
        rebuild();
    });
}
