/*
 * Turns one loosely typed table or order map of the live board into the values the board works
 * with: cart lines, key, name, total and times. The functions keep no state between calls except
 * the time parser, whose static memo has no lock, so its callers have to stay on one thread. A
 * time text is looked up in the memo first and reaches the file-local parser only when it is new
 * that day.
 */
#include "restaurant/tables/model/live_table.h"

#include "platform/clock.h"
#include "restaurant/model/online_payment.h"
#include "restaurant/model/res_records.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

Json LiveTable::_parseCartList(const Json& cart) { return onlinepart::linesOfCart(cart); }

const Json& LiveTable::linesOf(const Json& cart, Json& scratch)
{
    if (cart.is_array())
        return cart;
    if (cart.is_object()) {
        const Json& items = json::member(cart, "items");
        if (items.is_array())
            return items;
    }
    // The returned reference points into cart or scratch, so both must outlive its use, and a
    // scratch used again loses the lines of the earlier call.
    scratch = cart.is_string() ? _parseCartList(cart) : Json::array();
    return scratch;
}

namespace {
std::optional<QDateTime> liveTableParseTime(const QString& text);
}

std::optional<QDateTime> LiveTable::_parseTimeOfDayToday(const QString& text)
{
    // The board reads the same few hundred times on every poll: each is parsed once a day.
    // The day's bounds are kept too: reading the local date looks up the time zone each time.
    struct Memo {
        qint64 from = 0, until = 0;
        QHash<QString, std::optional<QDateTime>> parsed;
    };
    static Memo memo;
    const qint64 nowMs = Clock::nowMs();
    // Both bounds start at 0, so the first call fills them. The memo starts afresh on another day
    // because "7:05 PM" then means another moment, and past 4096 texts so that it cannot grow
    // without end.
    if (nowMs < memo.from || nowMs >= memo.until || memo.parsed.size() > 4096) {
        const QDate today = Clock::now().toLocalTime().date();
        memo.from = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
        memo.until = QDateTime(today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        memo.parsed.clear();
    }
    const auto it = memo.parsed.constFind(text);
    if (it != memo.parsed.constEnd())
        return *it;
    // An unreadable text is remembered too, as an empty result, so it is not parsed again at the
    // next poll.
    const auto at = liveTableParseTime(text);
    memo.parsed.insert(text, at);
    return at;
}

namespace {
std::optional<QDateTime> liveTableParseTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!iso.isValid()) {
        // "2024-05-01 10:00:00": a blank instead of the T.
        static const QRegularExpression spaced(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"));
        if (spaced.match(t).hasMatch())
            iso = QDateTime::fromString(QString(t).replace(10, 1, QLatin1Char('T')), Qt::ISODateWithMs);
    }
    if (!iso.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            iso = QDateTime(d, QTime(0, 0));
    }
    if (iso.isValid())
        return iso.toLocalTime();

    // Exactly one blank is accepted: "7:05 PM" gives two parts, while "7:05PM" gives one and is
    // refused.
    const QStringList parts = t.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList hm = parts[0].split(QLatin1Char(':'));
    if (hm.size() < 2)
        return std::nullopt;
    bool okH = false, okM = false;
    qint64 hour = hm[0].toLongLong(&okH);
    const qint64 minute = hm[1].toLongLong(&okM);
    if (!okH || !okM)
        return std::nullopt;
    const QString word = parts[1].toUpper();
    // 7:05 PM gives hour 19, 12:10 PM stays at 12 and 12:30 AM becomes 0; another word leaves the
    // hour as read.
    if (word == QLatin1String("PM") && hour != 12)
        hour += 12;
    else if (word == QLatin1String("AM") && hour == 12)
        hour = 0;
    // Beyond their range the hour and minute carry over into the following days.
    const QDateTime midnight(Clock::now().toLocalTime().date(), QTime(0, 0));
    return midnight.addSecs(hour * 3600 + minute * 60);
}
}  // namespace

QString LiveTable::nameOf(const Json& record) { return json::textOf(json::member(record, "name")); }

QString LiveTable::orderKey(const Json& record, bool special)
{
    const Json& id = json::member(record, "id");
    // The prefix keeps a table and a special order with the same id apart: id 7 gives D_7 for one
    // and S_7 for the other.
    return QLatin1String(special ? "S_" : "D_") + (id.is_null() ? nameOf(record) : json::textOf(id));
}

double LiveTable::cartSum(const Json& lines) { return ResCartLine::sumOf(lines); }

double LiveTable::totalOf(const Json& record) { return json::doubleOr(json::member(record, "total"), 0); }

QString LiveTable::bookedText(const Json& record)
{
    // A null value counts as missing, but an empty text is present and ends the search.
    for (const char* k : {"created_at", "order_time", "time", "date"}) {
        const Json& v = json::member(record, k);
        if (!v.is_null())
            return json::textOf(v);
    }
    return QString();
}

bool LiveTable::kotSent(const Json& lines)
{
    if (!lines.is_array())
        return false;
    for (const Json& l : lines)
        if (!json::textOf(json::member(l, "sku")).contains(QLatin1String("(NK)")) && ResCartLine::sentQtyOf(l) >= 1)
            return true;
    return false;
}

QString LiveTable::_formatClockTime(const QDateTime& t)
{
    const QTime time = t.time();
    // Hours 0 and 12 both leave remainder 0 and show as 12; hour 19 shows as 7.
    const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

Json LiveTable::freed(const Json& record)
{
    Json copy = Json::object();
    if (record.is_object())
        for (auto it = record.begin(); it != record.end(); ++it)
            copy[it.key()] = it.key() == "cart" ? Json::array() : it.value();  // the lines are not copied
    // Set after the copy, so these three hold even when the record lacked them or was no map at
    // all.
    copy["cart"] = Json::array();
    copy["status"] = "available";
    copy["total"] = 0.0;
    return copy;
}
