#include "restaurant/model/ticket_merge.h"

#include "restaurant/model/res_records.h"

#include <QHash>
#include <algorithm>

namespace {

// The lines of an array by identity (lines given derived ones where they have none).
struct TicketMergeIndex {
    Json lines = Json::array();
    QHash<QString, int> at;

    explicit TicketMergeIndex(const Json& from)
    {
        if (from.is_array())
            for (const Json& l : from)
                if (l.is_object())
                    lines.push_back(l);
        cart::giveDerivedLineIds(lines);
        for (int i = 0; i < int(lines.size()); ++i)
            at.insert(cart::lineIdOf(lines[size_t(i)]), i);
    }
    const Json* find(const QString& id) const
    {
        const auto it = at.constFind(id);
        return it == at.constEnd() ? nullptr : &lines[size_t(*it)];
    }
};

// Whether the line differs from `was` in more than its quantities.
bool ticketMergeOtherMembersChanged(const Json& now, const Json& was)
{
    Json a = now, b = was;
    for (Json* j : {&a, &b})
        for (const char* k : {"qty", "quantity", "sent_qty"})
            j->erase(k);
    return !cart::sameJson(a, b);
}

// `line` with quantity `qty` and sent quantity `sent` (kept as written when unchanged).
void ticketMergeSetQty(Json& line, qint64 qty, qint64 sent)
{
    if (ResCartLine::qtyOf(line) != qty || !line.contains("qty"))
        line["qty"] = qty;
    sent = std::clamp<qint64>(sent, 0, qty);
    if (ResCartLine::sentQtyOf(line) != sent)
        line["sent_qty"] = sent;
}

}  // namespace

namespace ticketmerge {

Json apply(const Json& base, const Json& local, const Json& current)
{
    const TicketMergeIndex now(current);
    const TicketMergeIndex mine(local);
    const bool baseKnown = !base.is_null();
    // Not known: what this till has of the server's lines counts as seen.
    Json assumed = Json::array();
    if (!baseKnown)
        for (const Json& l : mine.lines)
            if (const Json* c = now.find(cart::lineIdOf(l)))
                assumed.push_back(*c);
    const TicketMergeIndex seen(baseKnown ? base : assumed);

    Json out = Json::array();
    for (const Json& c : now.lines) {
        const QString id = cart::lineIdOf(c);
        const Json* b = seen.find(id);
        const Json* m = mine.find(id);
        if (!b && !m) {
            out.push_back(c);  // only the server (another till) knows it
            continue;
        }
        const qint64 dq = (m ? ResCartLine::qtyOf(*m) : 0) - (b ? ResCartLine::qtyOf(*b) : 0);
        const qint64 ds = (m ? ResCartLine::sentQtyOf(*m) : 0) - (b ? ResCartLine::sentQtyOf(*b) : 0);
        const qint64 qty = ResCartLine::qtyOf(c) + dq;
        if (qty <= 0)
            continue;
        Json line = m && b && ticketMergeOtherMembersChanged(*m, *b) ? *m : c;
        ticketMergeSetQty(line, qty, ResCartLine::sentQtyOf(c) + ds);
        out.push_back(std::move(line));
    }
    for (const Json& m : mine.lines) {
        const QString id = cart::lineIdOf(m);
        if (now.find(id))
            continue;
        if (const Json* b = seen.find(id)) {
            // Gone from the server (billed or removed at another till): only
            // what this till added since stays.
            const qint64 dq = ResCartLine::qtyOf(m) - ResCartLine::qtyOf(*b);
            if (dq <= 0)
                continue;
            Json line = m;
            ticketMergeSetQty(line, dq, ResCartLine::sentQtyOf(m) - ResCartLine::sentQtyOf(*b));
            out.push_back(std::move(line));
            continue;
        }
        out.push_back(m);  // added here
    }
    return out;
}

}  // namespace ticketmerge
