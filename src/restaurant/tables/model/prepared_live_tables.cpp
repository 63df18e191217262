/*
 * Prepares a live-tables reply for the board ahead of time, then lets the board write its lists
 * back out from the texts made here. The body is decoded on a worker, malformed cart lines are
 * dropped, and each record gets its name, text and lines. Later aligned pairs the board's lists
 * with those records, and listText joins their texts, dumping only the records without a pair.
 */
#include "restaurant/tables/model/prepared_live_tables.h"

#include "core/background.h"
#include "restaurant/model/res_records.h"
#include "restaurant/tables/model/live_table.h"
#include "server/api_service.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

namespace {
// A record's cart without its malformed lines (a number that is not finite,
// negative or out of bounds; each logged), in the cart's own form.
void dropMalformedLines(Json& record)
{
    auto it = record.find("cart");
    if (it == record.end())
        return;
    Json& cart = *it;
    Json scratch;
    const Json& lines = LiveTable::linesOf(cart, scratch);
    // The usual case ends here, with the cart neither copied nor written.
    if (std::all_of(lines.begin(), lines.end(), [](const Json& l) { return cart::isSaneLine(l); }))
        return;
    const std::string source = "the live table " + json::toStd(LiveTable::nameOf(record));
    // The kept lines are built in full before the cart is assigned, because lines may refer into
    // that very cart.
    Json kept = *cart::saneLines(lines, source.c_str());
    if (cart.is_object())
        cart["items"] = std::move(kept);
    else if (cart.is_string())
        cart = json::dump(kept);
    else
        cart = std::move(kept);
}

std::vector<PreparedLiveTables::Record> preparedRecords(Json& list)
{
    std::vector<PreparedLiveTables::Record> out;
    if (!list.is_array())
        return out;
    out.reserve(list.size());
    for (Json& r : list) {
        if (!r.is_object())
            continue;
        // Has to come before the dumps below, so that the record's text, its lines and their text
        // agree.
        dropMalformedLines(r);
        Json scratch;
        const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
        out.push_back({LiveTable::nameOf(r), json::dump(r), lines, json::dump(lines)});
    }
    return out;
}
}  // namespace

PreparedLiveTables PreparedLiveTables::of(Json data)
{
    PreparedLiveTables out;
    if (data.is_object()) {
        if (auto it = data.find("dine_in"); it != data.end())
            out.dineIn = preparedRecords(*it);
        if (auto it = data.find("special"); it != data.end())
            out.special = preparedRecords(*it);
    }
    // The records own copies of their lines and texts, so the board may move the lists out of data
    // without harming them.
    out.data = std::move(data);
    return out;
}

std::optional<PreparedLiveTables> PreparedLiveTables::read(const QByteArray& body)
{
    std::optional<Json> data = ApiService::dataOf(body);
    if (!data)
        return std::nullopt;
    return of(std::move(*data));
}

QCoro::Task<std::optional<PreparedLiveTables>> PreparedLiveTables::readOnWorker(QByteArray body)
{
    // The result comes back in a holder and is moved out: the future would hand over a copy.
    using Held = std::shared_ptr<std::optional<PreparedLiveTables>>;
    QFuture<Held> reading = QtConcurrent::run(background::worker(), [body = std::move(body)] {
        return std::make_shared<std::optional<PreparedLiveTables>>(read(body));
    });
    Held held = co_await reading;
    std::optional<PreparedLiveTables> out = std::move(*held);
    co_return out;
}

std::vector<PreparedLiveTables::Record*> PreparedLiveTables::aligned(const Json& shown, std::vector<Record>& received,
                                                                     const QSet<QString>& touched)
{
    std::vector<Record*> out(shown.size(), nullptr);
    // Both lists run in the same order, so one pass is enough. With A, B, C received and A, C
    // shown, A pairs with the first and C with the third. A name that is not found leaves next
    // where it was, so the names after it can still pair.
    std::size_t next = 0;
    for (std::size_t j = 0; j < shown.size(); ++j) {
        const QString name = LiveTable::nameOf(shown[j]);
        std::size_t k = next;
        while (k < received.size() && received[k].name != name)
            ++k;
        if (k == received.size())
            continue;
        next = k + 1;
        // A touched record still uses up its place in received. The pointers refer into received,
        // which must not be resized or freed while they are in use.
        if (!touched.contains(name))
            out[j] = &received[k];
    }
    return out;
}

std::string PreparedLiveTables::listText(const Json& shown, const std::vector<Record*>& from)
{
    // Two brackets and a comma for each prepared text; records dumped below are not counted, so
    // the text may still grow.
    std::size_t size = 2;
    for (const Record* r : from)
        size += r ? r->text.size() + 1 : 0;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t j = 0; j < shown.size(); ++j) {
        if (j > 0)
            out += ',';
        const Record* r = j < from.size() ? from[j] : nullptr;
        out += r ? r->text : json::dump(shown[j]);
    }
    out += ']';
    return out;
}
