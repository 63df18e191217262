#include "restaurant/model/master_carts.h"

#include "core/prefs_store.h"
#include "restaurant/model/res_records.h"
#include "session/account/shop_session.h"

namespace {
const Json& emptyArray()
{
    static const Json a = Json::array();
    return a;
}
}  // namespace

MasterCarts::MasterCarts(QObject* parent) : QObject(parent) { }

MasterCarts* MasterCarts::of(ShopSession* session)
{
    if (!session)
        return nullptr;
    if (auto* existing = session->findChild<MasterCarts*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* store = new MasterCarts(session);
    store->loadUnpushed();
    return store;
}

bool MasterCarts::contains(const QString& ticket) const { return tickets.contains(json::toStd(ticket)); }

const Json& MasterCarts::linesOf(const QString& ticket) const
{
    const auto it = tickets.find(json::toStd(ticket));
    return it != tickets.end() && it->is_array() ? *it : emptyArray();
}

bool MasterCarts::hasLines(const QString& ticket) const { return !linesOf(ticket).empty(); }

void MasterCarts::set(const QString& ticket, Json lines) { tickets[json::toStd(ticket)] = std::move(lines); }

void MasterCarts::remove(const QString& ticket) { tickets.erase(json::toStd(ticket)); }

QStringList MasterCarts::names() const
{
    QStringList out;
    out.reserve(int(tickets.size()));
    for (auto it = tickets.begin(); it != tickets.end(); ++it)
        out << json::toQ(it.key());
    return out;
}

bool MasterCarts::load()
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(kKey));
    if (!text)
        return false;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return false;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (auto lines = cart::copyLines(it.value()))
            tickets[it.key()] = std::move(*lines);
    return true;
}

bool MasterCarts::save() const
{
    // The text goes in as it is dumped: no round trip through UTF-16 for a large store.
    return PrefsStore::instance().setValue(QString::fromLatin1(kKey), Json(json::dump(tickets)));
}

void MasterCarts::saveSoon() const
{
    PrefsStore::instance().setValue(QString::fromLatin1(kKey), Json(json::dump(tickets)), PrefsStore::Write::Soon);
}

void MasterCarts::saveUnpushed() const
{
    auto& store = PrefsStore::instance();
    const QSet<QString> dirtySet = dirtyTickets + pushing;
    const QSet<QString> removedSet = removedTickets + removalsPushing;
    if (dirtySet.isEmpty() && removedSet.isEmpty()) {
        if (store.contains(QString::fromLatin1(kUnpushedKey)))
            store.remove(QString::fromLatin1(kUnpushedKey));
        return;
    }
    QStringList dirty(dirtySet.begin(), dirtySet.end());
    QStringList removed(removedSet.begin(), removedSet.end());
    dirty.sort();
    removed.sort();
    store.setValue(QString::fromLatin1(kUnpushedKey),
                   Json{{"dirty", json::fromStringList(dirty)}, {"removed", json::fromStringList(removed)}});
}

void MasterCarts::loadUnpushed()
{
    const Json& v = PrefsStore::instance().value(QString::fromLatin1(kUnpushedKey));
    for (const QString& t : json::toStringList(json::member(v, "dirty")))
        dirtyTickets.insert(t);
    for (const QString& t : json::toStringList(json::member(v, "removed")))
        removedTickets.insert(t);
}

Json MasterCarts::cartsFor(const QStringList& names) const
{
    Json out = Json::object();
    for (const QString& n : names)
        out[json::toStd(n)] = linesOf(n);
    return out;
}
