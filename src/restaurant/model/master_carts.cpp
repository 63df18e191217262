/*
 * Keeps the lines of the open tickets in one JSON object, beside their bill ids and the records
 * needed to push and merge them. Local edits go through exchange() or remove(), which first note
 * in _seen the lines the edits start from; takeServerCopy() and dropServerCopy() clear that note.
 * pushTaken() brings the two together when a push comes back. text() joins cached pieces per
 * ticket, so a change to a ticket's lines has to drop its piece, or old lines would be saved.
 */
#include "restaurant/model/master_carts.h"

#include "core/prefs_store.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_merge.h"

#include <utility>

namespace {
const Json& emptyArray()
{
    // Static, so that linesOf() can return a reference to it.
    static const Json a = Json::array();
    return a;
}
}  // namespace

MasterCarts::MasterCarts(QObject* parent) : QObject(parent), _peerLink(new PeerLink(this))
{
    _peerLink->loadPeerBilledTables();
}

MasterCarts::~MasterCarts() = default;

bool MasterCarts::contains(const QString& ticket) const { return _tickets.contains(json::toStd(ticket)); }

void MasterCarts::changed(const std::string& name)
{
    _pieces.erase(name);
    ++_revision;
}

QString MasterCarts::billIdOf(const QString& ticket) const
{
    return json::textOr(json::member(_billIds, json::toStd(ticket)));
}

void MasterCarts::setBillId(const QString& ticket, const QString& id)
{
    _billIds[json::toStd(ticket)] = json::toStd(id);
}

void MasterCarts::dropBillId(const QString& ticket) { _billIds.erase(json::toStd(ticket)); }

void MasterCarts::saveBillIdsSoon() const
{
    PrefsStore::instance().setValue(QString::fromLatin1(kBillIdsKey), _billIds, PrefsStore::Write::Soon);
}

void MasterCarts::assign(Json all)
{
    _tickets = all.is_object() ? std::move(all) : Json::object();
    // A ticket gone or emptied by the server's copy has no open bill here any more.
    for (auto it = _billIds.begin(); it != _billIds.end();) {
        const auto t = _tickets.find(it.key());
        if (t == _tickets.end() || !t->is_array() || t->empty())
            it = _billIds.erase(it);
        else
            ++it;
    }
    for (auto it = _tickets.begin(); it != _tickets.end(); ++it)
        cart::giveDerivedLineIds(*it);
    // The whole set has been replaced by the server's, so no ticket has local edits left to
    // compare with an earlier copy.
    _seen = Json::object();
    _pieces.clear();
    ++_revision;
}

void MasterCarts::noteEdit(const std::string& name)
{
    // Later edits keep the first record: if the server had [A] and B and then C are added, _seen
    // stays [A]. This must run before _tickets changes. A ticket that is new here is recorded as
    // an empty array.
    if (_seen.contains(name))
        return;
    const auto it = _tickets.find(name);
    _seen[name] = it != _tickets.end() && it->is_array() ? *it : Json::array();
}

Json MasterCarts::takeServerCopy(const QString& ticket, Json lines, std::string linesText)
{
    // linesText has to be the exact dump of the lines. Once ids are added it no longer is, so it
    // is dropped and text() makes a new one.
    if (cart::giveDerivedLineIds(lines))
        linesText.clear();
    const std::string name = json::toStd(ticket);
    _seen.erase(name);
    return replaceLines(name, std::move(lines), std::move(linesText));
}

void MasterCarts::dropServerCopy(const QString& ticket)
{
    const std::string name = json::toStd(ticket);
    // Unlike remove(), this records no edit: the ticket is gone on the server's side, so there is
    // no removal to push.
    _tickets.erase(name);
    _seen.erase(name);
    _billIds.erase(name);
    changed(name);
}

Json MasterCarts::seenOf(const QString& ticket) const
{
    const auto it = _seen.find(json::toStd(ticket));
    // Without a record there are no local edits, and the current lines are what the server had.
    // The record itself may be null, when the starting point is unknown.
    return it != _seen.end() ? *it : linesOf(ticket);
}

void MasterCarts::pushTaken(const QString& ticket, const Json& sent, bool sentPresent, const Json& result)
{
    const std::string name = json::toStd(ticket);
    const bool present = contains(ticket);
    if (present == sentPresent && (!present || cart::sameJson(linesOf(ticket), sent))) {
        // Nothing changed here while the push was on its way.
        if (!present && result.empty()) {
            _seen.erase(name);
            return;
        }
        // A ticket removed here also reaches this point when the server's result still has lines,
        // and it then comes back with them.
        takeServerCopy(ticket, result);
        return;
    }
    // Edited meanwhile: those edits go on top of what the server took.
    Json now = ticketmerge::apply(sent, linesOf(ticket), result);
    // The ticket was removed during the push and the merge leaves nothing, so no empty entry is
    // created. The result is still recorded as what the removal starts from.
    if (!present && now.empty()) {
        _seen[name] = result;
        return;
    }
    const std::string key = name;
    _tickets[key] = std::move(now);
    // The record is the server's result, not the merged lines. If [A] was sent, B was added
    // meanwhile and the server returned [A, C], the ticket holds A, B and C while _seen holds [A,
    // C], which leaves B as the edit still to push.
    _seen[key] = result;
    changed(key);
}

// A missing ticket and one without an array both read as empty; contains() tells whether there is
// an entry. The reference leads into the store, so copy the lines before changing them.
const Json& MasterCarts::linesOf(const QString& ticket) const
{
    const auto it = _tickets.find(json::toStd(ticket));
    return it != _tickets.end() && it->is_array() ? *it : emptyArray();
}

bool MasterCarts::hasLines(const QString& ticket) const { return !linesOf(ticket).empty(); }

void MasterCarts::set(const QString& ticket, Json lines) { exchange(ticket, std::move(lines)); }

Json MasterCarts::exchange(const QString& ticket, Json lines, std::string linesText)
{
    const std::string name = json::toStd(ticket);
    noteEdit(name);
    if (cart::giveNewLineIds(lines))
        linesText.clear();
    return replaceLines(name, std::move(lines), std::move(linesText));
}

Json MasterCarts::replaceLines(const std::string& name, Json lines, std::string linesText)
{
    // For a new ticket, operator[] first creates a null entry, so the old value returned is null,
    // not an empty array.
    Json old = std::exchange(_tickets[name], std::move(lines));
    if (!_tickets[name].is_array() || _tickets[name].empty())
        _billIds.erase(name);
    // This has to come before the emplace below: it erases the ticket's piece, and emplace would
    // not replace one that is still there.
    changed(name);
    if (!linesText.empty())
        _pieces.emplace(name, Piece{json::dump(Json(name)), std::move(linesText)});
    return old;
}

// False can also mean that no text is cached for the ticket yet, so it does not prove that the
// lines differ.
bool MasterCarts::hasText(const QString& ticket, const std::string& linesText) const
{
    const auto it = _pieces.find(json::toStd(ticket));
    return it != _pieces.end() && it->second.lines == linesText;
}

void MasterCarts::remove(const QString& ticket)
{
    const std::string name = json::toStd(ticket);
    noteEdit(name);
    _tickets.erase(name);
    _billIds.erase(name);
    changed(name);
}

std::string MasterCarts::text() const
{
    // The same text as dumping the whole object, built from per-ticket pieces.
    std::string out = "{";
    bool first = true;
    for (auto it = _tickets.begin(); it != _tickets.end(); ++it) {
        auto piece = _pieces.find(it.key());
        // Pieces are dumped only when missing: after an edit to one of 50 cached tickets, just
        // that one is dumped again.
        if (piece == _pieces.end())
            piece = _pieces.emplace(it.key(), Piece{json::dump(Json(it.key())), json::dump(it.value())}).first;
        if (!first)
            out += ',';
        first = false;
        out += piece->second.name;
        out += ':';
        out += piece->second.lines;
    }
    out += '}';
    return out;
}

QStringList MasterCarts::names() const
{
    QStringList out;
    out.reserve(int(_tickets.size()));
    for (auto it = _tickets.begin(); it != _tickets.end(); ++it)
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
        if (auto lines = cart::copyLines(it.value())) {
            // Stored by an older version: the identities every till derives.
            cart::giveDerivedLineIds(*lines);
            _tickets[it.key()] = std::move(*lines);
            changed(it.key());
        }
    // The bill ids are read after the tickets because an id is accepted only for a ticket that has
    // lines.
    const Json& ids = PrefsStore::instance().value(QString::fromLatin1(kBillIdsKey));
    if (ids.is_object())
        for (auto it = ids.begin(); it != ids.end(); ++it)
            if (it->is_string() && !it->get_ref<const std::string&>().empty() && hasLines(json::toQ(it.key())))
                _billIds[it.key()] = *it;
    return true;
}

bool MasterCarts::save() const
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    if (_billIds.empty()) {
        if (store.contains(QString::fromLatin1(kBillIdsKey)))
            store.remove(QString::fromLatin1(kBillIdsKey));
    } else {
        store.setValue(QString::fromLatin1(kBillIdsKey), _billIds);
    }
    // The text goes in as it is made: no round trip through UTF-16 for a large store.
    store.setValue(QString::fromLatin1(kKey), Json(text()));
    return batch.commit();
}

bool MasterCarts::saveWithUnpushed() const
{
    PrefsStore::Batch batch(PrefsStore::instance());
    // The result of this inner save is not used; the outer batch's commit decides what is
    // returned.
    save();
    saveUnpushed();
    return batch.commit();
}

void MasterCarts::saveSoon() const
{
    PrefsStore::instance().setValue(QString::fromLatin1(kKey), Json(text()), PrefsStore::Write::Soon);
}

void MasterCarts::saveUnpushed() const
{
    auto& store = PrefsStore::instance();
    // Tickets whose push is still under way are stored as unpushed too. If the program ends before
    // the answer arrives, loadUnpushed() puts them back among the dirty or removed ones.
    const QSet<QString> dirtySet = dirtyTickets + pushing;
    const QSet<QString> removedSet = removedTickets + removalsPushing;
    if (dirtySet.isEmpty() && removedSet.isEmpty() && billedToTake.empty() && _seen.empty() &&
        (!refusedReturned || refusedReturned->isEmpty())) {
        if (store.contains(QString::fromLatin1(kUnpushedKey)))
            store.remove(QString::fromLatin1(kUnpushedKey));
        return;
    }
    QStringList dirty(dirtySet.begin(), dirtySet.end());
    QStringList removed(removedSet.begin(), removedSet.end());
    // Sets have no fixed order; sorting makes equal sets give equal stored text.
    dirty.sort();
    removed.sort();
    Json unpushed{{"dirty", json::fromStringList(dirty)}, {"removed", json::fromStringList(removed)}};
    if (!billedToTake.empty())
        unpushed["billed"] = billedToTake;
    // Written even when empty, because loadUnpushed() takes a missing "seen" as the older format.
    unpushed["seen"] = _seen;
    if (refusedReturned) {
        QStringList ids(refusedReturned->begin(), refusedReturned->end());
        ids.sort();
        unpushed["returned"] = json::fromStringList(ids);
    }
    store.setValue(QString::fromLatin1(kUnpushedKey), unpushed);
}

void MasterCarts::addBilledToTake(const QString& ticket, const Json& lines)
{
    // Lines are added to those already waiting for the ticket, so a second call does not replace
    // the first.
    Json& taken = billedToTake[json::toStd(ticket)];
    if (!taken.is_array())
        taken = Json::array();
    if (lines.is_array())
        for (const Json& l : lines)
            taken.push_back(l);
}

void MasterCarts::loadUnpushed()
{
    const Json v = storedJson(PrefsStore::instance(), kUnpushedKey).value_or(Json());
    for (const QString& t : json::toStringList(json::member(v, "dirty")))
        dirtyTickets.insert(t);
    for (const QString& t : json::toStringList(json::member(v, "removed")))
        removedTickets.insert(t);
    const Json& billed = json::member(v, "billed");
    if (billed.is_object())
        for (auto it = billed.begin(); it != billed.end(); ++it)
            if (it->is_array())
                addBilledToTake(json::toQ(it.key()), *it);
    if (const Json& returned = json::member(v, "returned"); returned.is_array()) {
        const QStringList ids = json::toStringList(returned);
        refusedReturned = QSet<QString>(ids.begin(), ids.end());
    }
    const Json& seen = json::member(v, "seen");
    if (seen.is_object())
        for (auto it = seen.begin(); it != seen.end(); ++it)
            if (it->is_null() || cart::isLineArray(*it)) {
                Json lines = *it;
                cart::giveDerivedLineIds(lines);
                _seen[it.key()] = std::move(lines);
            }
    // Edits an older version left unpushed: what they were made from is not known.
    if (!seen.is_null())
        return;
    // Null marks the starting point as unknown. As noteEdit() only fills in missing entries, it
    // also keeps a later edit from recording the already edited lines as the server's.
    for (const QSet<QString>* set : {&dirtyTickets, &removedTickets})
        for (const QString& t : *set)
            if (!_seen.contains(json::toStd(t)))
                _seen[json::toStd(t)] = nullptr;
}

Json MasterCarts::cartsFor(const QStringList& names) const
{
    Json out = Json::object();
    // A name without a ticket gets an empty array, so in the result a removed ticket looks the
    // same as an emptied one.
    for (const QString& n : names)
        out[json::toStd(n)] = linesOf(n);
    return out;
}
