/*
 * Moves ticket edits from memory to disk and to the server, and brings the server's tickets back.
 * An edit marks its ticket dirty, schedules a save and arms a debounced push. The push claims the
 * dirty tickets, merges them with the server's current copies, sends the result, and marks them
 * dirty again if that fails. The poll takes over server tickets only where no local edit or
 * removal is waiting or on its way. The sets of dirty, pushing and removed tickets in the ticket
 * store are what both directions go by, so a change to one must keep the others in step.
 * Coroutines check their guarded pointers after a wait, because the screen or the store may have
 * gone meanwhile.
 */
#include "restaurant/model/ticket_sync.h"

#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/online_payment.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_merge.h"

#include <QCoro/QCoroSignal>
#include <algorithm>
#include <QTimer>

TicketSync::TicketSync(ResPosScreenState& state, QObject* parent) : QObject(parent), s(state)
{
    _pushDebounce = new QTimer(this);
    // Starting a running timer restarts it, so a burst of edits ends in one push after the last of
    // them.
    _pushDebounce->setSingleShot(true);
    _pushDebounce->setInterval(kDebounceMs);
    connect(_pushDebounce, &QTimer::timeout, this, [this] { _push(); });
    _hintTimer = new QTimer(this);
    _hintTimer->setSingleShot(true);
    connect(_hintTimer, &QTimer::timeout, this, &TicketSync::pollSoon);
    // A zero timer runs after the posted events of this turn, the repaint among them.
    _saveTimer = new QTimer(this);
    _saveTimer->setSingleShot(true);
    _saveTimer->setInterval(0);
    connect(_saveTimer, &QTimer::timeout, this, &TicketSync::flushSave);
    // Billed on the board of this terminal (which shares the ticket store) or
    // told by another: the screen shows it once the biller has taken its
    // lines off, and a ticket left empty starts its next order as walk-in.
    connect(&s.masterCarts.peerLink(), &PeerLink::billedMarked, this, [this](const QString& ticket) {
        QTimer::singleShot(0, this, [this, ticket] {
            // Checked when the timer fires and not when it is set, since the screen can go away in
            // between.
            if (!s.mounted)
                return;  // the stored customers are read again when the screen shows
            if (!s.masterCarts.hasLines(ticket))
                _partyLeft(ticket);
            s.rebuild();
            s.bumpCartVersion();
        });
    });
    // A cleared store (sign-out) takes no late write of the old tickets.
    connect(&PrefsStore::instance(), &PrefsStore::changed, this, [this](const QString& key) {
        if (key.isEmpty()) {
            _savePending = false;
            _saveTimer->stop();
        }
    });
}

void TicketSync::_loadLocalCarts()
{
    if (s.masterCarts.load())
        s.rebuild();
}

// Missing or unreadable text leaves the customers in memory as they are.
void TicketSync::_loadTableCustomers()
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(kCustomersKey));
    if (!text)
        return;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return;
    Json map = Json::object();
    // Anything but an object is read as null, the value that stands for a customer taken off the
    // ticket.
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        map[it.key()] = it->is_object() ? it.value() : Json();
    // Read again on return to the screen: the same customers redraw nothing.
    const Json selected = s.selectedCustomer;
    const bool same = map == s.tableCustomers;
    // Must be read before the map is replaced. It tells a customer who was stored here and has
    // since gone, which clears the selection, from one who was never stored under this ticket,
    // which leaves the selection alone.
    const bool had = s.tableCustomers.contains(json::toStd(s.selectedTable.name()));
    s.tableCustomers = std::move(map);
    if (const auto it = s.tableCustomers.find(json::toStd(s.selectedTable.name())); it != s.tableCustomers.end())
        s.selectedCustomer = *it;
    else if (had)
        s.selectedCustomer = Json();  // billed on the board meanwhile: the next party is walk-in
    if (!same || selected != s.selectedCustomer)
        s.rebuild();
}

// Without a list the selected ticket is marked. An empty list marks nothing new and only saves and
// pushes what is already dirty, which is how the poll retries a failed push.
void TicketSync::_saveCartAndSync(std::optional<QStringList> tickets)
{
    // Holds off the poll, which could otherwise merge a server copy older than this edit. The push
    // that follows clears it after a delay.
    _isSyncingCart = true;
    // Each edit gets its own number, so a push can tell later whether it was the last one armed.
    _armedGeneration = ++_editGeneration;
    const QStringList names =
        tickets ? *tickets : (s.selectedTable.isEmpty() ? QStringList() : QStringList{s.selectedTable.name()});
    for (const QString& n : names)
        s.masterCarts.dirtyTickets.insert(n);
    _savePending = true;
    _saveTimer->start();
    QStringList dirty(s.masterCarts.dirtyTickets.begin(), s.masterCarts.dirtyTickets.end());
    dirty.sort();
    Q_EMIT ticketsDirtied(dirty);
    armPush();
}

// Paused does not hold pushes back: it skips the debounce and pushes at once. The timer is stopped
// first so that it does not push the same edit again.
void TicketSync::armPush()
{
    if (!_paused) {
        _pushDebounce->start();
        return;
    }
    _pushDebounce->stop();
    _push();
}

bool TicketSync::pushWaiting() const { return _pushDebounce->isActive(); }

void TicketSync::stopDebounce() { _pushDebounce->stop(); }

void TicketSync::setPaused(bool paused)
{
    _paused = paused;
    // Going into pause sends what is still waiting, whether a debounce was running or dirty
    // tickets were left from a failed push. Leaving pause sends nothing by itself.
    if (paused && (_pushDebounce->isActive() || !s.masterCarts.dirtyTickets.isEmpty()))
        armPush();
}

// Runs from the zero timer and directly from a push. The pending flag makes the second call do
// nothing.
void TicketSync::flushSave()
{
    if (!_savePending)
        return;
    _savePending = false;
    _saveTimer->stop();
    {
        // The tickets and their unpushed marks go to disk in one batch, so that after a restart
        // the marks match the lines they belong to.
        PrefsStore::Batch batch(PrefsStore::instance());
        s.masterCarts.save();
        s.masterCarts.saveUnpushed();
        if (!batch.commit())
            qCWarning(lcRestaurant) << "ticket store not written";
    }
}

// Settles recovered bills against the server's tickets: each ticket takes the server's copy, loses
// the billed lines, and is marked dirty so that a push sends the rest. Returns true when nothing
// is left to settle and false when the tickets could not be read or the store has gone.
QCoro::Task<bool> TicketSync::takeBilledFromServer(QPointer<MasterCarts> store)
{
    if (!store || store->billedToTake.empty())
        co_return true;
    const std::optional<Json> data = co_await ApiService().fetchResPosData();
    if (!store)
        co_return false;
    const Json& live = data ? json::member(*data, "live_carts") : Json();
    if (!live.is_object()) {
        qCInfo(lcRestaurant) << "the server's tickets could not be read; recovered bills are taken from them later";
        co_return false;
    }
    // The list is emptied only after the read succeeded, so a failed read keeps the bills for the
    // next try. Bills added during the wait are taken as well.
    const Json billed = std::exchange(store->billedToTake, Json::object());
    PrefsStore::Batch batch(PrefsStore::instance());
    for (auto it = billed.begin(); it != billed.end(); ++it) {
        const QString ticket = json::toQ(it.key());
        const Json& server = json::member(live, it.key());
        store->takeServerCopy(ticket, cart::isLineArray(server) ? server : Json::array());
        const Json left = RestaurantCheckout::linesLeftAfterBill(store->linesOf(ticket), *it);
        // A ticket of a kind that closes when billed goes entirely once no lines are left. Other
        // tickets, and those with lines left over, stay in the store.
        if (RestaurantCheckout::closesWhenBilled(ticket) && left.empty()) {
            store->remove(ticket);
            store->removedTickets.insert(ticket);
        } else {
            store->set(ticket, left);
        }
        store->dirtyTickets.insert(ticket);
    }
    store->save();
    store->saveUnpushed();
    batch.commit();
    co_return true;
}

// A ticket with a recovered bill still to be settled is held back and stays dirty, because its
// lines here do not reflect that bill yet.
QStringList TicketSync::takeForPush(MasterCarts& store, QStringList& removals)
{
    QStringList wanted;
    for (const QString& t : store.dirtyTickets)
        if (!store.billedToTake.contains(json::toStd(t)))
            wanted << t;
    return claimForPush(store, wanted, removals);
}

// Moves tickets from dirty to pushing before anything is sent. An edit made during the push marks
// the ticket dirty again and so is not lost when the push ends. With A, B and A wanted and B
// already on its way, only A is claimed and B keeps its mark.
QStringList TicketSync::claimForPush(MasterCarts& store, const QStringList& wanted, QStringList& removals)
{
    QStringList names;
    for (const QString& t : wanted)
        if (!store.pushing.contains(t) && !names.contains(t))
            names << t;
    names.sort();
    for (const QString& t : names) {
        store.dirtyTickets.remove(t);
        store.pushing.insert(t);
        // The removal moves along with its ticket, into a set of its own, so it still counts as a
        // local change while the request is out.
        if (store.removedTickets.remove(t)) {
            removals << t;
            store.removalsPushing.insert(t);
        }
    }
    return names;
}

// Expects names already claimed by claimForPush. While the store lives, success and failure both
// end in pushEnded, which releases the claim; a new way out must do the same, or the tickets stay
// marked as pushing and are never claimed again.
QCoro::Task<bool> TicketSync::sendMerged(QPointer<MasterCarts> store, QStringList names, QStringList removals,
                                         Json customers)
{
    if (names.isEmpty())
        co_return true;
    // The server's copies as they are now: the poll's read, made just before the push.
    const std::optional<Json> data = co_await ApiService().fetchResPosData();
    if (!store)
        co_return false;
    const Json& live = data ? json::member(*data, "live_carts") : Json();
    if (!live.is_object()) {
        pushEnded(*store, names, removals, false);
        co_return false;
    }
    struct Sent {
        QString ticket;
        Json lines;
        bool present = false;
        Json result;
    };
    QList<Sent> sent;
    Json carts = Json::object();
    QStringList removalsOut;
    for (const QString& t : names) {
        // A copy of the lines as they are sent. The cart may be edited while the request is out,
        // and the store must later be told what the server really got.
        Sent one{t, store->linesOf(t), store->contains(t), Json()};
        const Json& current = json::member(live, json::toStd(t));
        // The merge gets three versions: the copy last seen from the server, the lines here, and
        // the server's lines now. Null stands for a ticket the server does not list as an array.
        one.result = ticketmerge::apply(store->seenOf(t), one.lines, cart::isLineArray(current) ? current : Json());
        // A removal only for a ticket this till emptied or removed and that
        // nobody else added to since; never beside lines of the same ticket.
        if (one.result.empty() && removals.contains(t))
            removalsOut << t;
        else
            carts[json::toStd(t)] = one.result;
        sent << std::move(one);
    }
    const bool ok = co_await ApiService().syncLiveResCart(carts, customers, removalsOut);
    if (!store)
        co_return ok;
    // The store learns of the taken lines before the claim is released. The batch then covers both
    // the cleared marks and the tickets, so the disk does not hold one without the other.
    if (ok) {
        for (const Sent& one : sent)
            store->pushTaken(one.ticket, one.lines, one.present, one.result);
        PrefsStore::Batch batch(PrefsStore::instance());
        pushEnded(*store, names, removals, ok);  // writes the unpushed sets
        store->save();
        if (!batch.commit())
            qCWarning(lcRestaurant) << "pushed tickets not written";
    } else {
        pushEnded(*store, names, removals, ok);
    }
    co_return ok;
}

// Pushes the given tickets at once, for a caller that needs to know whether they arrived. True
// means the server took them all.
QCoro::Task<bool> TicketSync::pushTickets(QPointer<MasterCarts> store, QStringList names, Json tableCustomers)
{
    // One push per ticket: one on its way ends first (its ticket goes again, with what changed since).
    const auto anyPushing = [&store, &names] {
        return std::any_of(names.begin(), names.end(), [&store](const QString& t) { return store->pushing.contains(t); });
    };
    // The signal only says that pushes ended. Another waiter may have claimed one of these tickets
    // first, so the check is made again after each wait.
    while (store && anyPushing())
        co_await qCoro(store.data(), &MasterCarts::pushesEnded);
    if (!store)
        co_return false;
    QStringList removals;
    // Nothing is awaited between the last check and this claim, so no other push can take a ticket
    // in between.
    const QStringList claimed = claimForPush(*store, names, removals);
    QCoro::Task<bool> sending = sendMerged(store, claimed, removals, customersPayload(tableCustomers));
    const bool ok = co_await std::move(sending);
    // Names are compared as a set because claiming drops duplicates: A given twice is claimed once
    // and still counts as complete.
    co_return ok && claimed.size() == QSet<QString>(names.begin(), names.end()).size();
}

void TicketSync::pushEnded(MasterCarts& store, const QStringList& names, const QStringList& removals, bool ok)
{
    for (const QString& t : names)
        store.pushing.remove(t);
    for (const QString& t : removals)
        store.removalsPushing.remove(t);
    // A failed push gives back both marks. Without the removed mark the retry would no longer ask
    // the server to drop the ticket.
    if (!ok) {
        for (const QString& t : names)
            store.dirtyTickets.insert(t);
        for (const QString& t : removals)
            store.removedTickets.insert(t);
    }
    store.saveUnpushed();
    // Wakes those waiting in pushTickets and lastPush, and only when no push is left on its way.
    if (!store.pushOnItsWay())
        Q_EMIT store.pushesEnded();
}

// One full round: save, settle recovered bills, claim, send. Only a successful push arms the next
// one for tickets still dirty; after a failure the poll tries again, which avoids a tight loop
// while the server is away.
QCoro::Task<> TicketSync::_push()
{
    flushSave();  // the disk holds an edit before the server does
    // Taken before the first wait, so that an edit made later has a higher number.
    const int generation = _armedGeneration;
    QPointer<TicketSync> self(this);
    QPointer<MasterCarts> store(&s.masterCarts);
    if (!store->billedToTake.empty()) {
        QCoro::Task<bool> taking = takeBilledFromServer(store);
        // The wait comes first in the condition, so `self` is tested with its value after the wait
        // and `s` is not touched once this object is gone.
        if (co_await std::move(taking) && self)
            s.rebuild();
        if (!self || !store)
            co_return;
    }
    QStringList removals;
    const QStringList names = takeForPush(s.masterCarts, removals);
    bool ok = false;
    // With nothing to send `ok` stays false, so no further push is armed, but the syncing flag
    // below is still released.
    if (!names.isEmpty()) {
        QCoro::Task<bool> sending = sendMerged(store, names, removals, customersPayload(s.tableCustomers));
        ok = co_await std::move(sending);
        if (!ok)
            qCInfo(lcRestaurant) << "live cart push not taken; retried by the poll";
        if (ok && self && s.mounted) {
            s.rebuild();
            s.bumpCartVersion();
        }
    }
    if (!self || !s.mounted)
        co_return;
    // Tickets held back while their earlier push was on its way go next.
    if (ok && !s.masterCarts.dirtyTickets.isEmpty() && !_pushDebounce->isActive())
        armPush();
    // The poll stays blocked a little longer after the push. If a newer edit came in, the numbers
    // differ and the flag is left for that edit's own push to clear.
    QTimer::singleShot(kSyncingTailMs, this, [this, generation] {
        if (s.mounted && _editGeneration == generation)
            _isSyncingCart = false;
    });
}

// The debounce is stopped so that it does not start a second push while this one is awaited.
QCoro::Task<> TicketSync::pushNow()
{
    _pushDebounce->stop();
    co_await _push();
}

// Uses only the store and the customers it is given, no state of the screen. If the recovered
// bills could not be settled it still sends the other tickets, since takeForPush leaves those out.
QCoro::Task<bool> TicketSync::finalPush(QPointer<MasterCarts> store, Json tableCustomers)
{
    if (!store)
        co_return true;
    QCoro::Task<bool> taking = takeBilledFromServer(store);
    co_await std::move(taking);
    if (!store)
        co_return false;
    QStringList removals;
    const QStringList names = takeForPush(*store, removals);
    if (names.isEmpty())
        co_return true;
    QCoro::Task<bool> sending = sendMerged(store, names, removals, customersPayload(tableCustomers));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> TicketSync::lastPush(QPointer<MasterCarts> store)
{
    while (store && store->pushOnItsWay())
        co_await qCoro(store.data(), &MasterCarts::pushesEnded);
    if (!store)
        co_return false;
    // Read from disk after the wait, so changes stored during the earlier push are included.
    Json customers = storedTableCustomers();
    const bool ok = co_await finalPush(store, std::move(customers));
    // A successful send is not enough: a ticket edited during it, or held back for an unsettled
    // bill, is still marked, and then the result is false.
    co_return ok&& store && store->dirtyTickets.isEmpty() && store->removedTickets.isEmpty();
}

// Has three outcomes: null for an arriving null, meaning no customer; the shop's own record when
// the id is known; and nothing when the id is missing, of another type or unknown. Callers must
// tell the first from the last.
std::optional<Json> TicketSync::shopCustomer(const Json& shopCustomers, const Json& arriving)
{
    if (arriving.is_null())
        return Json();
    const Json& id = json::member(arriving, "id");
    if (!arriving.is_object() || !(id.is_number_integer() || id.is_string()) || !shopCustomers.is_array())
        return std::nullopt;
    // Ids are compared as text, so that a number on one side can match a string on the other.
    const QString wanted = json::textOf(id);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Json& c : shopCustomers)
        if (c.is_object() && json::textOf(json::member(c, "id")) == wanted)
            return c;
    return std::nullopt;
}

// Sends id, name and mobile only, whatever else the shop's record holds. An entry that is neither
// null nor an object is left out.
Json TicketSync::customersPayload(const Json& tableCustomers)
{
    Json out = Json::object();
    if (!tableCustomers.is_object())
        return out;
    for (auto it = tableCustomers.begin(); it != tableCustomers.end(); ++it)
        if (it->is_null())
            out[it.key()] = nullptr;  // taken off here: the server's copy loses it too
        else if (it->is_object())
            out[it.key()] = Json{{"id", json::member(*it, "id")},
                                 {"name", json::member(*it, "name")},
                                 {"mobile", json::member(*it, "mobile")}};
    return out;
}

QString TicketSync::_cartSignature(const Json& lines) { return cart::signature(lines); }

void TicketSync::_setTableCustomer(const QString& ticket, const Json& customer)
{
    if (customer.is_null()) {
        // A customer taken off a ticket stays as null until the ticket goes,
        // so the push tells the server, whose copy the poll adopts.
        const std::string key = json::toStd(ticket);
        // Null is kept only where a customer was stored and the ticket still has lines. An empty
        // ticket has no party to tell the server about, so its entry is erased.
        if (json::member(s.tableCustomers, key.c_str()).is_object() && s.masterCarts.hasLines(ticket))
            s.tableCustomers[key] = nullptr;
        else
            s.tableCustomers.erase(key);
    } else
        s.tableCustomers[json::toStd(ticket)] = customer;
    keepTableCustomers(s.tableCustomers);
    Q_EMIT tableCustomersChanged();
    // Customers travel with a ticket push, and a push without tickets sends nothing, so the ticket
    // is marked dirty even though its lines did not change.
    _saveCartAndSync(QStringList{ticket});
}

Json TicketSync::storedTableCustomers()
{
    return storedJson(PrefsStore::instance(), kCustomersKey).value_or(Json::object());
}

// Gives null when nothing is stored, so a caller can tell that from a stored value that yields no
// result.
std::optional<Json> TicketSync::storedTableCustomersAsIs()
{
    const auto& store = PrefsStore::instance();
    if (store.value(QString::fromLatin1(kCustomersKey)).is_null())
        return Json();
    return storedJson(store, kCustomersKey);
}

void TicketSync::keepTableCustomers(const Json& map)
{
    PrefsStore::instance().setString(QString::fromLatin1(kCustomersKey), json::toQ(json::dump(map)));
}

// Marks nothing dirty, because the change came from elsewhere and need not go back. The discount
// belongs to the bill on screen, so it is cleared only when this ticket is the selected one. The
// caller rebuilds.
void TicketSync::_partyLeft(const QString& ticket)
{
    // Billed or cleared on another till or screen: the next order there starts as walk-in.
    if (s.tableCustomers.contains(json::toStd(ticket))) {
        s.tableCustomers.erase(json::toStd(ticket));
        keepTableCustomers(s.tableCustomers);
        Q_EMIT tableCustomersChanged();
    }
    if (s.selectedTable.name() == ticket) {
        s.selectedCustomer = Json();
        s.bill.clearDiscount();
    }
}

// Works on the disk copy alone and leaves a map already in memory untouched. True means that an
// entry was there and has been erased.
bool TicketSync::forgetStoredCustomer(const QString& ticket)
{
    auto& store = PrefsStore::instance();
    const auto text = store.getString(QString::fromLatin1(kCustomersKey));
    if (!text)
        return false;
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object() || !parsed->contains(json::toStd(ticket)))
        return false;
    parsed->erase(json::toStd(ticket));
    store.setString(QString::fromLatin1(kCustomersKey), json::toQ(json::dump(*parsed)));
    return true;
}

// Sums up the local state that mergePoll depends on. When the server's reply is unchanged and this
// value is too, the poll can skip the merge. A new condition in mergePoll that reads other state
// has to be mixed in here, or its changes would go unnoticed.
std::size_t TicketSync::mergeInputsDigest() const
{
    std::size_t h = 0;
    // The result depends on the order of the calls, so a ticket that moves from dirty to pushing
    // changes the digest although the name is the same.
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // A QSet has no fixed order, so the names are sorted first; otherwise equal sets could give
    // different values.
    const auto mixNames = [&mix](const QSet<QString>& names) {
        QStringList sorted(names.begin(), names.end());
        sorted.sort();
        mix(qHash(sorted));
    };
    const MasterCarts& carts = s.masterCarts;
    mix(carts.revision());
    mixNames(carts.dirtyTickets);
    mixNames(carts.pushing);
    mixNames(carts.removedTickets);
    mixNames(carts.removalsPushing);
    mixNames(s.offlineQueuedTickets);
    mixNames(s.pendingKotStatus);
    QStringList keys = s.billedAt.keys();
    keys.sort();
    mix(qHash(keys));
    QStringList billed;
    const auto& marks = carts.peerLink().peerBilledSigs();
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        billed << it.key() + QLatin1Char('\n') + it.value();
    billed.sort();
    mix(qHash(billed));
    mix(std::hash<Json>()(s.shopData.tables()));
    // The merges only ever add names to this set, so its size is enough to show a change.
    mix(std::size_t(_serverTickets.size()));
    return h;
}

// Covers an edit from start to end: waiting, on its way, and the same two stages for a removal.
// Leaving one out would let a poll bring back lines just removed or undo an edit during its push.
bool TicketSync::keepsLocal(const QString& ticket) const
{
    // Local edits not yet taken by the server win over its copy.
    return s.masterCarts.dirtyTickets.contains(ticket) || s.masterCarts.pushing.contains(ticket) ||
        s.masterCarts.removedTickets.contains(ticket) || s.masterCarts.removalsPushing.contains(ticket);
}

// Brings held carts of different shapes into one. A single entry that is not an object rejects the
// whole list, and the poll then treats the reply as unusable instead of showing part of it.
std::optional<Json> TicketSync::normaliseHeldCarts(const Json& holdCarts, const Json& customers)
{
    if (!holdCarts.is_array())
        return std::nullopt;
    Json out = Json::array();
    for (const Json& h : holdCarts) {
        if (!h.is_object())
            return std::nullopt;
        Json c = h;
        // A cart may arrive as JSON text inside the JSON. Text that cannot be parsed becomes an
        // empty cart, and the hold itself is kept.
        if (c.contains("cart") && c["cart"].is_string()) {
            const auto decoded = json::parse(c["cart"].get_ref<const std::string&>());
            c["cart"] = decoded ? *decoded : Json::array();
        }
        if (json::member(c, "table").is_null() && !json::member(c, "table_name").is_null())
            c["table"] = c["table_name"];
        // Only a missing customer is looked up, by id as text. Without a match it stays null, and
        // the step below may still fill it in from the name.
        if (json::member(c, "customer").is_null() && c.contains("customer_id")) {
            const QString wanted = json::textOf(c["customer_id"]);
            for (const Json& cu : customers)
                if (json::textOf(json::member(cu, "id")) == wanted) {
                    c["customer"] = cu;
                    break;
                }
        }
        // A named customer without an account (an app order's) comes back by name.
        if (!json::member(c, "customer").is_object() && !json::textOr(json::member(c, "customer_name")).isEmpty())
            c["customer"] = Json{{"id", json::member(c, "customer_id")},
                                 {"name", json::member(c, "customer_name")},
                                 {"mobile", json::member(c, "customer_mobile")}};
        out.push_back(std::move(c));
    }
    return out;
}

// Takes the server's tickets into the store on the first load. Unlike mergePoll it does not report
// changes, clear customers or look at billed marks, and it leaves the rebuild to the caller.
bool TicketSync::mergeFirstLoad(const Json& liveCarts)
{
    for (auto it = liveCarts.begin(); it != liveCarts.end(); ++it) {
        if (!it->is_array())
            continue;
        // Identities from the server's own lines, before they are priced here.
        Json served = *cart::saneLines(*it, "the server's live carts");
        cart::giveDerivedLineIds(served);
        const Json lines = s.pricedFromMenu(served);
        const QString ticket = json::toQ(it.key());
        // Noted even for a ticket that is skipped below, because the second loop and later polls
        // need to know that the server has listed it.
        _serverTickets.insert(ticket);
        if (s.offlineQueuedTickets.contains(ticket) || keepsLocal(ticket))
            continue;
        s.masterCarts.takeServerCopy(ticket, lines);
    }
    // Handles tickets that have lines here but are missing from the reply. A table is emptied and
    // stays. Another ticket is dropped only if the server listed it before; one it never listed
    // may simply be new here, so it stays.
    for (const QString& ticket : s.masterCarts.names()) {
        if (liveCarts.contains(json::toStd(ticket)) || s.offlineQueuedTickets.contains(ticket) ||
            !s.masterCarts.hasLines(ticket) || keepsLocal(ticket))
            continue;
        if (s.isTableName(ticket))
            s.masterCarts.takeServerCopy(ticket, Json::array());
        else if (_serverTickets.contains(ticket))
            s.masterCarts.dropServerCopy(ticket);
    }
    return true;
}

// Takes over the server's tickets during normal work and sets `changed` only if something here
// differs, so that an idle poll does not redraw. Tickets with local edits, a queued sale or a
// pending kitchen status are passed over.
bool TicketSync::mergePoll(const Json& liveCarts, bool& changed)
{
    changed = false;
    for (auto it = liveCarts.begin(); it != liveCarts.end(); ++it) {
        if (!it->is_array())
            continue;
        const QString ticket = json::toQ(it.key());
        _serverTickets.insert(ticket);
        if (s.offlineQueuedTickets.contains(ticket) || s.pendingKotStatus.contains(ticket) || keepsLocal(ticket))
            continue;
        Json served = *cart::saneLines(*it, "the server's live carts");
        cart::giveDerivedLineIds(served);
        const Json lines = s.pricedFromMenu(served);
        // A mark holds the signature of lines billed on another till. While the server still lists
        // just those lines, its copy is behind and is ignored, or the billed order would come
        // back. Different or no lines mean the server has moved on, and the mark goes.
        if (const auto mark = s.masterCarts.peerLink().peerBilledSigs().constFind(ticket);
            mark != s.masterCarts.peerLink().peerBilledSigs().constEnd()) {
            if (!lines.empty() && cart::signature(lines) == *mark)
                continue;
            s.masterCarts.peerLink().clearPeerBilled(ticket);
        }
        if (!lines.empty())
            s.billedAt.remove(ticket);
        const bool stored = s.masterCarts.contains(ticket);
        // A known ticket is skipped when its lines are the same, an unknown one when it is empty.
        // An empty T-5 that is not in the store is therefore not added, while one with lines is.
        if (stored ? cart::sameJson(s.masterCarts.linesOf(ticket), lines) : lines.empty())
            continue;
        // Has to come before the server's copy is taken, because it compares the old lines with
        // the new: lines before and none now means that the party has left.
        if (lines.empty() && s.masterCarts.hasLines(ticket))
            _partyLeft(ticket);
        s.masterCarts.takeServerCopy(ticket, lines);
        changed = true;
    }
    for (const QString& ticket : s.masterCarts.names()) {
        if (liveCarts.contains(json::toStd(ticket)) || !s.masterCarts.hasLines(ticket) || keepsLocal(ticket))
            continue;
        // A table keeps its place with an empty cart, while a special ticket disappears with its
        // lines. In both cases the customer goes first.
        if (s.isTableName(ticket)) {
            _partyLeft(ticket);
            s.masterCarts.takeServerCopy(ticket, Json::array());
            changed = true;
        } else if (_serverTickets.contains(ticket)) {
            _partyLeft(ticket);
            s.masterCarts.dropServerCopy(ticket);
            changed = true;
        }
    }
    // A billed mark has no use once the server no longer lists the ticket, so marks outside this
    // set are dropped.
    QSet<QString> listed;
    if (liveCarts.is_object())
        for (auto it = liveCarts.begin(); it != liveCarts.end(); ++it)
            listed.insert(json::toQ(it.key()));
    s.masterCarts.peerLink().dropMarksNotIn(listed);
    return true;
}

namespace {
// An id on the first record decides alone. Name and mobile are compared only when the first record
// has no id.
bool ticketSyncSamePerson(const Json& a, const Json& b)
{
    const QString id = json::textOf(json::member(a, "id"));
    if (!id.isEmpty())
        return id == json::textOf(json::member(b, "id"));
    return json::textOr(json::member(a, "name")) == json::textOr(json::member(b, "name")) &&
        json::textOr(json::member(a, "mobile")) == json::textOr(json::member(b, "mobile"));
}
}  // namespace

// The reference points into the kept records and is valid only until the next poll replaces them,
// so it must not be held across a wait.
const Json& TicketSync::serverRecordOf(const QString& ticket) const
{
    return json::member(_serverRecords, json::toStd(ticket).c_str());
}

// Replaces all records at once, so tickets gone from the server do not linger. A name in both
// lists keeps its "special" record, which is read last.
void TicketSync::keepServerRecords(const Json& liveTables)
{
    Json records = Json::object();
    for (const char* list : {"dine_in", "special"})
        if (const Json& entries = json::member(liveTables, list); entries.is_array())
            for (const Json& r : entries)
                if (const QString name = json::textOf(json::member(r, "name")); r.is_object() && !name.isEmpty())
                    records[json::toStd(name)] = r;
    _serverRecords = std::move(records);
}

// Takes customers from the server for tickets that have lines there and no local change. A record
// without a customer name is skipped, so this can set or replace a customer but does not take one
// off.
bool TicketSync::adoptServerCustomers(const Json& liveTables)
{
    if (!liveTables.is_object())
        return false;
    bool changed = false;
    for (const char* list : {"dine_in", "special"}) {
        const Json& records = json::member(liveTables, list);
        if (!records.is_array())
            continue;
        for (const Json& r : records) {
            const QString ticket = json::textOf(json::member(r, "name"));
            if (ticket.isEmpty() || onlinepart::linesOfCart(json::member(r, "cart")).empty() || keepsLocal(ticket) ||
                s.offlineQueuedTickets.contains(ticket))
                continue;
            const Json& served = json::member(r, "customer");
            const QString name = json::textOr(json::member(served, "name")).trimmed();
            if (!served.is_object() || name.isEmpty())
                continue;
            // The shop's own record is preferred because it can hold more than the reply does. A
            // customer unknown to the shop is kept with id, name and mobile.
            Json customer = shopCustomer(s.shopData.customers(), served).value_or(Json());
            if (!customer.is_object())
                customer = Json{{"id", json::member(served, "id")},
                                {"name", json::toStd(name)},
                                {"mobile", json::member(served, "mobile")}};
            const std::string key = json::toStd(ticket);
            const Json& here = json::member(s.tableCustomers, key.c_str());
            // The same person (by id, else by name and mobile) stays as this till holds them.
            if (here.is_object() && ticketSyncSamePerson(here, customer))
                continue;
            s.tableCustomers[key] = customer;
            if (s.selectedTable.name() == ticket)
                s.selectedCustomer = customer;
            changed = true;
        }
    }
    if (changed) {
        keepTableCustomers(s.tableCustomers);
        Q_EMIT tableCustomersChanged();
    }
    return changed;
}

// Keeps the last body and its parsed data, so an unchanged reply is not parsed again. A failed
// read clears both, and the next request then has no old body to compare with.
const std::optional<Json>& TicketSync::KeptReply::take(ApiService::BodyRead read)
{
    if (!read.received) {
        body.clear();
        data.reset();
    } else if (!read.unchanged) {
        // Parsed before the body is moved away on the next line; the other way round there would
        // be nothing left to read.
        data = ApiService::dataOf(read.body);
        body = std::move(read.body);
    }
    return data;
}

// Limits polls asked for by hints to one per kHintGapMs. The first runs at once; one that comes
// 200 ms after the last start waits for the rest of the gap, and further hints during that wait
// add nothing.
void TicketSync::pollSoon()
{
    if (_hintTimer->isActive())
        return;  // one is due already
    if (_polling) {
        _pollAgain = true;  // what changed may be after this poll's read
        return;
    }
    const qint64 since = _sinceHintPoll.isValid() ? _sinceHintPoll.elapsed() : kHintGapMs;
    if (since < kHintGapMs) {
        _hintTimer->start(int(kHintGapMs - since));
        return;
    }
    _sinceHintPoll.start();
    _pollLiveCarts();
}

// The flag is cleared before pollSoon is called, which would otherwise only note the wish for
// another poll and start none. Hints that came during the poll lead to a single further one.
void TicketSync::pollEnded()
{
    _polling = false;
    if (_pollAgain) {
        _pollAgain = false;
        pollSoon();
    }
}

// Reads the server in two requests and works the replies in. First it sends pending kitchen
// tickets and rearms a push for dirty ones, so that local changes go out before the server's state
// is taken over.
QCoro::Task<> TicketSync::_pollLiveCarts()
{
    if (_isSyncingCart || _polling)
        co_return;
    _polling = true;
    QPointer<TicketSync> self(this);

    if (!s.pendingKotStatus.isEmpty()) {
        QStringList kot(s.pendingKotStatus.begin(), s.pendingKotStatus.end());
        QStringList removals;
        // From here the list holds only what was claimed. Tickets already on their way with
        // another push drop out and keep their pending status.
        kot = claimForPush(s.masterCarts, kot, removals);
        QCoro::Task<bool> sending =
            sendMerged(QPointer<MasterCarts>(&s.masterCarts), kot, removals, customersPayload(s.tableCustomers));
        const bool ok = co_await std::move(sending);
        if (!self)
            co_return;
        // Only what this push carried: a ticket added meanwhile waits for the next.
        if (ok) {
            for (const QString& t : kot)
                s.pendingKotStatus.remove(t);
            s.rebuild();
        }
    }
    // This sets the syncing flag, so the replies below are used only if that push has finished by
    // the time they arrive.
    if (!s.masterCarts.dirtyTickets.isEmpty() && !_isSyncingCart)
        _saveCartAndSync(QStringList());
    Q_EMIT pollStarting();
    s.masterCarts.peerLink().loadPeerBilledTables();

    ApiService::BodyRead posRead = co_await ApiService().fetchResPosDataUnlessSame(_pos.body);
    if (!self)
        co_return;
    ApiService::BodyRead liveRead = co_await ApiService().fetchLiveTablesUnlessSame(_live.body);
    if (!self || !s.mounted)
        co_return;
    // Noted here because the reply is moved away on the next line.
    const bool posUnchanged = posRead.received && posRead.unchanged;
    const std::optional<Json>& pos = _pos.take(std::move(posRead));
    const std::optional<Json>& live = _live.take(std::move(liveRead));
    // An edit that started during the reads makes these replies possibly older than the tickets
    // here, so they are not merged.
    if (_isSyncingCart) {
        pollEnded();
        co_return;
    }

    const bool anyReply = pos.has_value() || live.has_value();
    if (anyReply) {
        if (!s.isOnline) {
            s.isOnline = true;
            s.rebuild();
            Q_EMIT offlineUploadDue();
        } else if (!_lastOfflineSyncAt || _lastOfflineSyncAt->msecsTo(Clock::now()) > 30000) {
            // While online, an upload is asked for again only after more than 30000 ms: 30001
            // passes and 30000 does not. Coming back online asks at once, without this wait.
            _lastOfflineSyncAt = Clock::now();
            Q_EMIT offlineUploadDue();
        }
    }

    if (live)
        keepServerRecords(*live);
    // The hook gets a pointer into the kept reply, which a later poll may replace, so it must not
    // hold on to it.
    if (live && _liveTablesHook)
        _liveTablesHook(&json::member(*live, "special"));
    bool ok = true;
    if (live) {
        const Json& holds = json::member(*live, "hold_carts");
        if (!holds.is_null()) {
            if (auto held = normaliseHeldCarts(holds, s.shopData.customers())) {
                Q_EMIT heldCartsRead(*held);
            } else {
                ok = false;
            }
        }
    }
    // The same tickets again over the same tickets here would change nothing.
    if (ok && pos && !(posUnchanged && _mergedInputs == mergeInputsDigest())) {
        // Cleared first, so that a merge that fails or finds no usable tickets is tried again even
        // if the next reply is the same.
        _mergedInputs.reset();
        const Json& liveCarts = json::member(*pos, "live_carts");
        if (liveCarts.is_object()) {
            bool changed = false;
            ok = mergePoll(liveCarts, changed);
            if (ok && changed) {
                s.rebuild();
                s.bumpCartVersion();
            }
            // Taken after the merge, because the merge itself changes what the digest covers. A
            // value from before would not match at the next poll.
            if (ok)
                _mergedInputs = mergeInputsDigest();
        }
    }
    // A ticket's customer is the server's, as every till and the board read it.
    if (ok && live && adoptServerCustomers(*live))
        s.rebuild();
    // Holds and hold removals the server has not taken go while it answers.
    if (anyReply)
        Q_EMIT serverAnswered();
    // Reached by a reply that came but could not be used. A missing reply leaves `ok` true and the
    // online state as it was.
    if (!ok) {
        qCInfo(lcRestaurant) << "live carts reply not usable";
        if (s.isOnline) {
            s.isOnline = false;
            s.rebuild();
        }
    }
    pollEnded();
}
