/*
 * Runs the live board of tables and special orders: it polls the server, lays each reply over what
 * this till has pending, and rebuilds the board from stored copies when the server gives nothing
 * usable. A load first pushes local changes, then fetches, decodes on a worker and hands the
 * result to applyReply, which replaces the two lists and then writes the ticket store and the
 * caches. Request numbers, the mutation flag and a digest of the inputs decide whether a reply is
 * applied, dropped or skipped. Code after a co_await must check that the object still exists and
 * is mounted before it touches members.
 */
#include "restaurant/tables/model/res_table_management_state.h"

#include "core/background.h"
#include "core/prefs_store.h"
#include "core/screen_timers.h"
#include "offline/res_menu_cache.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/paid_online_parts.h"
#include "server/session_keys.h"

#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <memory>

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }

// An order's id as the tone compares it ("null" without one).
QString idText(const Json& record)
{
    const Json& id = json::member(record, "id");
    return id.is_null() ? QStringLiteral("null") : json::textOf(id);
}

// The objects of a list: a record that is not a map is left out (logged).
Json recordsOf(Json list, const char* what)
{
    if (!list.is_array())
        return Json::array();
    // The usual list holds nothing but maps and goes back as it came, without being rebuilt.
    if (std::all_of(list.begin(), list.end(), [](const Json& r) { return r.is_object(); }))
        return list;
    Json out = Json::array();
    for (Json& r : list) {
        if (r.is_object())
            out.push_back(std::move(r));
        else
            qCInfo(lcRestaurant) << "live-tables" << what << "entry that is not a map skipped";
    }
    return out;
}
}  // namespace

// Without a store or menu from the caller the state makes and owns its own. Members are
// initialised in the order the class declares them, so _ownStore and _ownMenu must be declared
// before the references bound to them.
ResTableManagementScreenState::ResTableManagementScreenState(MasterCarts* store, ResMenuCache* menu, QObject* parent)
    : QObject(parent), _ownStore(store ? nullptr : new MasterCarts(this)),
      _ownMenu(menu ? nullptr : std::make_unique<ResMenuCache>()), _menuCache(menu ? *menu : *_ownMenu),
      peerLink((store ? *store : *_ownStore).peerLink()), peerBilledSigs(peerLink.peerBilledSigs()),
      _instanceId(ResPosScreenState::newDeviceId()), masterCarts(store ? *store : *_ownStore)
{
    // Tickets stored by an earlier run, unless the order screen already read them.
    if (masterCarts.isEmpty())
        masterCarts.load();
    observePeerLink();
}

ResTableManagementScreenState::~ResTableManagementScreenState() { dispose(); }

void ResTableManagementScreenState::initState()
{
    // The held customers, first-seen times and names that are pending or billed elsewhere are read
    // before the first load, which lays the reply over them. The loads are started and not
    // awaited, so the timers below are set up without waiting for the network.
    _loadHeldCustomers();
    _loadFallbackTimes();
    _loadPendingOfflineTables();
    _loadPeerBilledTables();
    _loadCurrentUserName();
    _initUdpSocket();
    loadTables();
    _fetchBusinessInfo();
    _loadPrinterSettings();
    syncOfflineData();
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(kPollMs);
    connect(_pollTimer, &QTimer::timeout, this, [this] {
        // Restarted at each timed poll, so that setShown can pass on how long ago the last one
        // was.
        _sincePoll.start();
        _silentPollTables();
    });
    _pollTimer->start();
    _tickTimer = new QTimer(this);
    _tickTimer->setInterval(kTickMs);
    connect(_tickTimer, &QTimer::timeout, this, [this] {
        // An empty board has no running times to refresh, so it sends no tick.
        if (mounted && (!_dineInTables.empty() || !_specialOrders.empty()))
            Q_EMIT tick();
    });
    _tickTimer->start();
}

void ResTableManagementScreenState::dispose()
{
    // Cleared first: a load still waiting on the network sees it when it resumes and leaves the
    // board alone.
    mounted = false;
    if (_pollTimer)
        _pollTimer->stop();
    if (_tickTimer)
        _tickTimer->stop();
    if (_peerLinkAlive)
        peerLink.release(this);
}

void ResTableManagementScreenState::setShown(bool shown)
{
    // When the timers' helper answers true, a poll is made at once and the time since the last
    // poll starts again.
    if (mounted && screentimers::setShown(shown, {_pollTimer, _tickTimer}, _sincePoll)) {
        _sincePoll.start();
        _silentPollTables();
    }
}

int ResTableManagementScreenState::beginMutation()
{
    _mutationBusy = true;
    // The caller keeps this number for endMutation. If a second action begins before the first has
    // ended, the numbers are 1 and 2: ending 1 changes nothing, and only ending 2 lets the loads
    // in again.
    return ++_mutationGen;
}

void ResTableManagementScreenState::endMutation(int generation)
{
    if (_mutationGen == generation)
        _mutationBusy = false;
}

// ------------------------------------------------------------------ loading

const MenuPrices& ResTableManagementScreenState::menuPrices()
{
    if (!_menuCurrent) {
        // The menu is read once and then reused until a full load clears this flag. The growing
        // read count gives each reset a number of its own, and a cached menu that is not a list
        // counts as an empty one.
        _menuCurrent = true;
        Json menu = _menuCache.value(mastercache::kProducts);
        _menu = menu.is_array() ? cart::saneProducts(menu, "the cached menu") : Json::array();
        _menuPrices.reset(_menu, ++_menuReads);
    }
    return _menuPrices;
}

QCoro::Task<> ResTableManagementScreenState::loadTables() { return load(Run::Full); }

QCoro::Task<> ResTableManagementScreenState::_silentPollTables() { return load(Run::Poll); }

QCoro::Task<> ResTableManagementScreenState::pushUnpushed()
{
    // With nothing changed and nothing removed there is no need to read the customers or start a
    // push.
    if (masterCarts.dirtyTickets.isEmpty() && masterCarts.removedTickets.isEmpty())
        co_return;
    const Json customers = TicketSync::storedTableCustomers();
    co_await TicketSync::finalPush(QPointer<MasterCarts>(&masterCarts), customers);
}

QCoro::Task<> ResTableManagementScreenState::load(Run run)
{
    // While a user action is under way the load is dropped, not queued; a later poll picks up the
    // changes.
    if (_mutationBusy || !mounted)
        co_return;
    QPointer<ResTableManagementScreenState> self(this);
    co_await _flushPendingKotSync();
    // The pointer is tested before mounted, because mounted is itself a member and cannot be read
    // once the object is gone. The same order holds after each wait below.
    if (!self || !mounted)
        co_return;
    _loadHeldCustomers();
    _loadPendingOfflineTables();
    _loadPeerBilledTables();
    // Tickets changed here and not pushed yet go to the server before its copy is read.
    co_await pushUnpushed();
    if (!self || !mounted)
        co_return;
    if (run == Run::Full) {
        _isLoading = true;
        _menuCurrent = false;  // the order screen may have loaded the menu since
        rebuild();
    }
    // Numbered after the pushes, just before the request. If poll 5 is overtaken by full load 6,
    // _appliedSeq is already 6 when 5 arrives, and 5 is dropped.
    const quint64 seq = ++_requestSeq;
    // A poll hands over the body applied last so that an equal reply can be reported as unchanged;
    // a full load hands over an empty one.
    QCoro::Task<ApiService::BodyRead> fetch =
        api.fetchLiveTablesUnlessSame(run == Run::Poll ? _appliedBody : QByteArray());
    ApiService::BodyRead fetched = co_await std::move(fetch);
    if (!self || !mounted)
        co_return;
    // A user action meanwhile comes first; a reply requested before the one
    // already shown is older than it.
    const auto superseded = [&] {
        if (!_mutationBusy && seq >= _appliedSeq)
            return false;
        // A full load that gives way must take its loading state back itself, since an applied
        // poll does not clear it.
        if (run == Run::Full && _isLoading) {
            _isLoading = false;
            rebuild();
        }
        return true;
    };
    if (superseded())
        co_return;
    // Equal bytes are not enough: a ticket edited, billed or queued here since then would make the
    // same reply lay out differently, which the digest shows.
    if (fetched.unchanged && inputsDigest() == _appliedInputs) {
        // The usual idle poll: the same bytes laid over the same inputs would change nothing.
        _appliedSeq = seq;
        if (liveTablesHook)
            liveTablesHook(nullptr);
        co_return;
    }
    std::optional<PreparedLiveTables> reply;
    if (fetched.received) {
        QCoro::Task<std::optional<PreparedLiveTables>> reading = PreparedLiveTables::readOnWorker(fetched.body);
        reply = co_await std::move(reading);
        // Decoding on the worker took time as well, so a user action or a newer reply may have
        // come in between.
        if (!self || !mounted || superseded())
            co_return;
    }
    // Without a readable reply a full load shows the stored board, while a poll leaves the board
    // as it stands.
    if (!reply) {
        if (run == Run::Full)
            _loadLocalFallback();
        co_return;
    }
    // Read before applyReply, which sets _isOnline to true.
    const bool wasOffline = !_isOnline;
    // Forgotten before applying, so a refused reply cannot make a later poll count as unchanged.
    // After a full load it stays empty, and the next poll is therefore applied in full and fills
    // the ticket store.
    _appliedBody.clear();
    if (!applyReply(std::move(*reply), run)) {
        qCInfo(lcRestaurant) << "live-tables reply not usable";
        if (run == Run::Full) {
            _loadLocalFallback();
        } else {
            // A poll with an unusable reply marks the board offline but keeps what it shows; the
            // stored copies are loaded only when both lists are empty.
            _isOnline = false;
            rebuild();
            if (_dineInTables.empty() && _specialOrders.empty())
                _loadLocalFallback();
        }
        co_return;
    }
    _appliedSeq = seq;
    // A full load leaves the ticket store alone: only a poll's reply may be skipped later.
    if (run == Run::Poll) {
        _appliedBody = std::move(fetched.body);
        // Taken after the reply is applied, so it covers the lists that reply produced. The next
        // poll is compared with this state, not with the one before it.
        _appliedInputs = inputsDigest();
    }
    // Back in reach: what was queued meanwhile goes up.
    if (wasOffline)
        syncOfflineData();
}

// Condenses what the outcome of a reply depends on into one number: the shown lists and taxes, the
// ticket store's revision, the pending and billed names, and the flags. Something new that changes
// how a reply is laid out must be mixed in here too, or an idle poll would be skipped wrongly.
std::size_t ResTableManagementScreenState::inputsDigest() const
{
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    const std::hash<Json> hashJson;
    mix(hashJson(_dineInTables));
    mix(hashJson(_specialOrders));
    mix(hashJson(_taxRates));
    mix(masterCarts.revision());
    const auto mixNames = [&mix](const QSet<QString>& names) {
        // A set has no fixed order, and the mixing depends on order, so the names are sorted to
        // give equal sets equal digests.
        QStringList sorted(names.begin(), names.end());
        sorted.sort();
        mix(qHash(sorted));
    };
    mixNames(_pendingOfflineTables);
    mixNames(_pendingKotSync);
    // Joined into one set, so a ticket that only passes from dirty to pushing does not alter this
    // part of the digest.
    mixNames(masterCarts.dirtyTickets + masterCarts.pushing);
    mixNames(masterCarts.removedTickets + masterCarts.removalsPushing);
    QStringList billed;
    for (auto it = peerBilledSigs.cbegin(); it != peerBilledSigs.cend(); ++it)
        billed << it.key() + QLatin1Char('\n') + it.value();
    billed.sort();
    mix(qHash(billed));
    // Each flag has a bit of its own: online with current caches and nothing else gives 1 + 8 = 9.
    mix((_isOnline ? 1 : 0) | (_isLoading ? 2 : 0) | (_isFirstLoad ? 4 : 0) | (_cachesCurrent ? 8 : 0));
    return h;
}

bool ResTableManagementScreenState::applyReply(Json reply, Run run)
{
    // For a reply not prepared on a worker: the preparation then runs on the calling thread.
    return applyReply(PreparedLiveTables::of(std::move(reply)), run);
}

bool ResTableManagementScreenState::applyReply(PreparedLiveTables prepared, Run run)
{
    Json& reply = prepared.data;
    if (!reply.is_object())
        return false;
    // A missing or null list leaves its target null, which recordsOf turns into an empty list. A
    // value of another type refuses the whole reply, and that happens before anything on the board
    // has changed.
    const auto take = [&reply](const char* k, Json& into) {
        const auto it = reply.find(k);
        if (it == reply.end() || it->is_null())
            return true;
        if (!it->is_array())
            return false;
        into = std::move(*it);  // the reply is ours: its lists are moved, not copied
        return true;
    };
    Json specialRaw, dineRaw;
    if (!take("special", specialRaw) || !take("dine_in", dineRaw))
        return false;
    if (liveTablesHook)
        liveTablesHook(&specialRaw);
    Json special = recordsOf(std::move(specialRaw), "special");
    Json dineIn = recordsOf(std::move(dineRaw), "dine_in");

    // The first full load records the ids silently, so orders already waiting do not sound. Later
    // polls sound once per reply, however many orders are new. Later full loads do neither, so an
    // order they bring in first sounds at the next poll.
    if (run == Run::Full && _isFirstLoad) {
        for (const Json& o : special)
            if (TicketKind::ofRecord(o).soundsNewOrderTone())
                _seenSpecialIds.insert(idText(o));
        _isFirstLoad = false;
    } else if (run == Run::Poll && !_isFirstLoad) {
        bool added = false;
        for (const Json& o : special) {
            if (!TicketKind::ofRecord(o).soundsNewOrderTone())
                continue;
            const QString text = idText(o);
            if (!_seenSpecialIds.contains(text)) {
                _seenSpecialIds.insert(text);
                added = true;
            }
        }
        if (added)
            _playPoliteNotification();
    }

    // The names reconciliation may free, drop or put back as shown: their
    // records are not written from the prepared texts.
    QSet<QString> touched = _pendingOfflineTables + _pendingKotSync;
    // Gathered before the steps below run, so a name they take out of these sets still counts as
    // touched.
    for (auto it = peerBilledSigs.cbegin(); it != peerBilledSigs.cend(); ++it)
        touched.insert(it.key());

    // Moved out, so the members hold no usable lists until they are assigned again below. The old
    // lists serve to put back tickets with a pending kitchen sync and to tell whether anything
    // changed.
    Json shownDineIn = std::move(_dineInTables);
    Json shownSpecial = std::move(_specialOrders);
    const bool wasOnline = _isOnline, wasLoading = _isLoading;
    const Json shownTax = std::move(_taxRates);
    _cleanupPeerBilled(dineIn, special);
    // Works from the inside out: tables pending offline first, then those billed on a peer, and
    // last the tickets with a pending kitchen sync, which are compared with what was shown.
    _dineInTables = _preservePendingKotSync(_suppressPeerBilledDineIn(_suppressPendingOfflineDineIn(std::move(dineIn))),
                                            shownDineIn);
    _specialOrders = _preservePendingKotSync(
        _suppressPeerBilledSpecial(_suppressPendingOfflineSpecial(std::move(special))), shownSpecial);
    // The flag keeps a second move from starting while the push of the first is still under way.
    if (PrefsStore::instance().contains(QString::fromLatin1(tablekinds::kStoredPartsKey)) && !_movingStoredParts)
        _moveStoredOnlineParts();
    _taxRates = RestaurantCheckout::knownTaxRates(json::member(reply, "tax"), shownTax);
    // Kept for the bills of a board rebuilt offline (another tab, a restart).
    if (_taxRates != shownTax)
        mastercache::keep(mastercache::kTax, json::member(reply, "tax"));
    if (run == Run::Full)
        _isLoading = false;
    _isOnline = true;
    const bool sameLists = _dineInTables == shownDineIn && _specialOrders == shownSpecial;
    // The saved caches stay valid only while the lists do not change; once cleared here, the flag
    // is set again by saveCaches.
    if (!(_cachesCurrent && sameLists))
        _cachesCurrent = false;
    // A reply that changes nothing shown is not laid out and painted again (the usual idle poll).
    if (!(sameLists && wasOnline && wasLoading == _isLoading && _taxRates == shownTax))
        rebuild();
    {
        // These pointers refer into prepared, so they must be used up before it is released below.
        const Received received{PreparedLiveTables::aligned(_dineInTables, prepared.dineIn, touched),
                                PreparedLiveTables::aligned(_specialOrders, prepared.special, touched)};
        PrefsStore::Batch batch(PrefsStore::instance());
        // Runs before saveCaches and may move the lines and their text out of a prepared record;
        // the cache needs only the record's own text, which stays.
        if (run == Run::Poll)
            writeTicketStore(received);
        saveCaches(received);
    }
    // What was shown before is freed on a worker once the frame is painted: hundreds of carts take a while.
    background::release(std::move(shownDineIn), background::When::AfterTheFrame);
    background::release(std::move(shownSpecial), background::When::AfterTheFrame);
    background::release(std::move(prepared), background::When::AfterTheFrame);
    return true;
}

// Gives the lines with the menu's prices, or nothing when they can be stored as received: no menu,
// no lines, or no difference.
std::optional<Json> ResTableManagementScreenState::pricedForStore(const Json& lines)
{
    // This call also brings _menuPrices up to date, which the pricing below relies on.
    if (menuPrices().count() == 0 || lines.empty())
        return std::nullopt;
    Json named = lines;
    cart::giveDerivedLineIds(named);  // from the lines as sent, as every till derives them
    Json priced = _menuPrices.pricedLines(named);
    // Compared with the lines that already have their ids, so added ids alone do not count as a
    // new price.
    if (cart::sameJson(priced, named))
        return std::nullopt;
    return priced;
}

void ResTableManagementScreenState::writeTicketStore(const Received& received)
{
    // Covers both halves of a push: tickets still waiting and tickets on their way. The server's
    // copy of either may be older than the one here.
    const auto unpushed = [this](const QString& t) {
        return masterCarts.dirtyTickets.contains(t) || masterCarts.pushing.contains(t) ||
            masterCarts.removedTickets.contains(t) || masterCarts.removalsPushing.contains(t);
    };
    bool changed = false;
    Json replaced = Json::array();
    QSet<QString> specials;
    // Collected before the tables are stored, so a table T1 gives way to a special order T1
    // although tables are handled first.
    for (const Json& r : _specialOrders)
        specials.insert(LiveTable::nameOf(r));
    const auto put = [&](const Json& list, const std::vector<PreparedLiveTables::Record*>& from, bool special) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& r = list[i];
            const QString name = LiveTable::nameOf(r);
            // A special order of the same name keeps its cart; an unpushed local edit stays.
            if ((!special && specials.contains(name)) || unpushed(name))
                continue;
            // A record as received brings its own copy of the lines and their text.
            PreparedLiveTables::Record* prepared = i < from.size() ? from[i] : nullptr;
            // The cheap test comes first: equal text means equal lines, with nothing to decode or
            // price.
            if (prepared && masterCarts.hasText(name, prepared->linesText))
                continue;
            Json scratch;
            const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
            // Lines the menu prices otherwise go in priced, as the order screen takes them in.
            if (std::optional<Json> priced = pricedForStore(lines)) {
                // As long as the server sends its own price the text test above fails at each
                // poll; comparing with the priced lines keeps the ticket from being replaced each
                // time.
                if (!masterCarts.contains(name) || !cart::sameJson(masterCarts.linesOf(name), *priced)) {
                    // The copies that were replaced are collected and released together at the
                    // end, off this thread.
                    replaced.push_back(masterCarts.takeServerCopy(name, std::move(*priced)));
                    changed = true;
                }
                continue;
            }
            if (masterCarts.contains(name) && cart::sameJson(masterCarts.linesOf(name), lines))
                continue;
            if (prepared)
                replaced.push_back(
                    masterCarts.takeServerCopy(name, std::move(prepared->lines), std::move(prepared->linesText)));
            else
                replaced.push_back(masterCarts.takeServerCopy(name, lines));
            changed = true;
        }
    };
    put(_dineInTables, received.dineIn, false);
    put(_specialOrders, received.special, true);
    // Only server copies went in (unpushed tickets are left alone): written after the frame.
    if (changed)
        masterCarts.saveSoon();
    background::release(std::move(replaced), background::When::AfterTheFrame);
}

void ResTableManagementScreenState::saveCaches(const Received& received)
{
    if (_cachesCurrent)
        return;
    auto& store = PrefsStore::instance();
    // The list is stored as one JSON text, not as a nested value, so unchanged records go in with
    // the text already made for them.
    store.setValue(key(kDineInCacheKey), Json(PreparedLiveTables::listText(_dineInTables, received.dineIn)),
                   PrefsStore::Write::Soon);
    store.setValue(key(kSpecialCacheKey), Json(PreparedLiveTables::listText(_specialOrders, received.special)),
                   PrefsStore::Write::Soon);
    _cachesCurrent = true;
}

void ResTableManagementScreenState::_playPoliteNotification()
{
    if (toneHook)
        toneHook();
}

// Rebuilds the board without the server. The lists of the last reply are preferred, with this
// till's tickets laid over them; if neither list was ever saved, the board is made from the cached
// tables. Each way ends with the loading state cleared.
void ResTableManagementScreenState::_loadLocalFallback()
{
    if (!mounted)
        return;
    _isOnline = false;
    // The cards and bills of the offline board show the rates last loaded.
    _taxRates = RestaurantCheckout::knownTaxRates(_taxRates);
    rebuild();
    const Json& tickets = masterCarts.tickets();
    const auto ticketOf = [&](const QString& name) -> const Json* {
        const auto it = tickets.find(json::toStd(name));
        return it == tickets.end() ? nullptr : &*it;
    };
    const auto& store = PrefsStore::instance();
    const auto dineCache = storedJson(store, kDineInCacheKey);
    const auto specialCache = storedJson(store, kSpecialCacheKey);
    // Asks whether the key exists, not whether it can be read: a saved but unreadable list counts
    // as an empty one and does not lead to the cached tables.
    const bool dineMissing = !store.contains(key(kDineInCacheKey));
    const bool specialMissing = !store.contains(key(kSpecialCacheKey));

    if (dineMissing && specialMissing) {
        const auto tables = storedJson(store, kTablesCacheKey);
        // With no cached tables either, the lists stay as they are and only the loading state
        // ends.
        if (!tables) {
            _isLoading = false;
            rebuild();
            return;
        }
        Json dine = Json::array();
        Json special = Json::array();
        for (const Json& t : tables->is_array() ? *tables : Json::array()) {
            if (!t.is_object())
                continue;
            const QString name = LiveTable::nameOf(t);
            const Json* stored = ticketOf(name);
            const Json lines = stored && stored->is_array() ? *stored : Json::array();
            const Json& floorRaw = json::member(t, "floor_name");
            const QString floor = json::textOf(floorRaw);
            const Json& customer = json::member(t, "customer");
            // The table's own field wins; its customer map is asked only when that field is
            // missing or null.
            const auto pick = [&](const char* own, const char* inner) {
                const Json& v = json::member(t, own);
                return v.is_null() ? json::member(customer, inner) : v;
            };
            Json r = Json::object();
            r["id"] = json::toStd(json::textOf(json::member(t, "id")));
            r["name"] = json::toStd(name);
            r["floor_name"] = floorRaw.is_null() ? std::string("Main Floor") : json::toStd(floor);
            // The cached status is not used here: having lines or not decides it.
            r["status"] = lines.empty() ? "available" : "occupied";
            r["cart"] = lines;
            r["total"] = LiveTable::cartSum(lines);
            r["customer_name"] = pick("customer_name", "name");
            r["customer_mobile"] = pick("customer_mobile", "mobile");
            // Decided from the finished record, before the next statement moves it away.
            const bool isSpecial = TicketKind::ofRecord(r).rebuildsAsSpecialOrder();
            (isSpecial ? special : dine).push_back(std::move(r));
        }
        _dineInTables = std::move(dine);
        _specialOrders = std::move(special);
        _isLoading = false;
        rebuild();
        return;
    }

    const auto overlay = [&](const std::optional<Json>& cache) {
        Json out = Json::array();
        if (!cache || !cache->is_array())
            return out;
        for (const Json& r : *cache) {
            if (!r.is_object())
                continue;
            const Json* stored = ticketOf(LiveTable::nameOf(r));
            // Without a ticket here the record stays as the server last sent it, with its cart,
            // status and total.
            if (!stored) {
                out.push_back(r);
                continue;
            }
            const Json lines = stored->is_array() ? *stored : Json::array();
            Json copy = r;
            const QString status = json::textOf(json::member(r, "status"));
            copy["cart"] = lines;
            // The ticket's lines decide between free and occupied, but another status such as
            // Received is kept while there are lines. A cached available table whose ticket holds
            // 2 at 50 becomes occupied with total 100.
            if (lines.empty())
                copy["status"] = "available";
            else if (status == QLatin1String("available"))
                copy["status"] = "occupied";
            copy["total"] = LiveTable::cartSum(lines);
            out.push_back(std::move(copy));
        }
        return out;
    };
    Json dine = overlay(dineCache);
    Json special = overlay(specialCache);
    // Names already on the board, so that the loop below does not add the same ticket a second
    // time.
    QSet<QString> shown;
    for (const Json& r : dine)
        shown.insert(LiveTable::nameOf(r));
    for (const Json& r : special)
        shown.insert(LiveTable::nameOf(r));
    for (auto it = tickets.begin(); it != tickets.end(); ++it) {
        const QString name = json::toQ(it.key());
        if (shown.contains(name) || !it->is_array() || it->empty())
            continue;
        const TicketKind kind = TicketKind::ofTicket(name);
        // Only orders whose name alone tells their kind can be added without a cached record;
        // other tickets are left off this board.
        if (!kind.isChannelOrder() && !kind.isNamedDeliveryOrPickup())
            continue;
        const QString floor = kind.boardOrderType();
        special.push_back(Json{{"id", it.key()},
                               {"name", it.key()},
                               {"floor_name", json::toStd(floor)},
                               {"status", "occupied"},
                               {"cart", *it},
                               {"total", LiveTable::cartSum(*it)}});
    }
    _dineInTables = std::move(dine);
    _specialOrders = std::move(special);
    _isLoading = false;
    rebuild();
}

void ResTableManagementScreenState::_loadPrinterSettings()
{
    const auto stored = ResPrinterSettings::storedList();
    // Without a stored list the single legacy printer stands in as a list of one.
    _printers = stored ? *stored : Json::array({ResPrinterSettings::legacyPrinter()});
    if (mounted)
        rebuild();
}

QCoro::Task<> ResTableManagementScreenState::_fetchBusinessInfo()
{
    QPointer<ResTableManagementScreenState> self(this);
    const auto reply = co_await api.fetchResPosData();
    // A failed or malformed reply leaves the business and customers as they were.
    if (!self || !mounted || !reply || !reply->is_object())
        co_return;
    const Json& business = json::member(*reply, "business");
    const Json& customers = json::member(*reply, "customers");
    _business = business.is_object() ? business : Json();
    mastercache::keep(mastercache::kBusiness, _business);
    _customers = customers.is_array() ? customers : Json::array();
    rebuild();
}

void ResTableManagementScreenState::_loadCurrentUserName()
{
    _currentUserName = SessionKeys::userName();
}

// --------------------------------------------------------- first-seen times

void ResTableManagementScreenState::_persistFallbackTimes(const QString& k, const QHash<QString, QDateTime>& map)
{
    QStringList keys = map.keys();
    keys.sort();
    Json obj = Json::object();
    for (const QString& name : keys)
        obj[json::toStd(name)] = map.value(name).toMSecsSinceEpoch();
    PrefsStore::instance().setValue(k, Json(json::dump(obj)), PrefsStore::Write::Soon);
}

void ResTableManagementScreenState::_persistFallbackTimes(bool booked, bool received)
{
    // Groups the writes of both maps when both are asked for.
    PrefsStore::Batch batch(PrefsStore::instance());
    if (booked)
        _persistFallbackTimes(key(kBookedFallbackKey), _bookedFallback);
    if (received)
        _persistFallbackTimes(key(kReceivedFallbackKey), _receivedFallback);
}

void ResTableManagementScreenState::_loadFallbackTimes()
{
    const auto read = [](const char* k, QHash<QString, QDateTime>& into) {
        const auto obj = storedJson(PrefsStore::instance(), k);
        if (!obj || !obj->is_object())
            return false;
        for (auto it = obj->begin(); it != obj->end(); ++it) {
            bool ok = false;
            // Times are milliseconds since the epoch, read through their text so that a number and
            // a text of digits both work. An unreadable entry is skipped, not the whole map.
            const qint64 ms = json::textOf(it.value()).toLongLong(&ok);
            if (ok)
                into.insert(json::toQ(it.key()), QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
        }
        return true;
    };
    // A key that is absent is no obstacle, but one that is present and not a map ends the loading
    // here, before the second map is read.
    if (PrefsStore::instance().contains(key(kBookedFallbackKey)) && !read(kBookedFallbackKey, _bookedFallback))
        return;
    read(kReceivedFallbackKey, _receivedFallback);
    if (mounted)
        rebuild();
}

// Remembers when a record without a time of its own was first seen. A table first asked about at
// 7:05 keeps 7:05 on later calls and after a restart, until a call with needed false forgets it.
std::optional<QDateTime> ResTableManagementScreenState::firstSeen(QHash<QString, QDateTime>& map, const char* k,
                                                                  const QString& orderKey, bool needed)
{
    if (needed) {
        const auto it = map.constFind(orderKey);
        if (it != map.constEnd())
            return *it;
        const QDateTime now = Clock::now();
        map.insert(orderKey, now);
        _persistFallbackTimes(key(k), map);
        return now;
    }
    // Saved only when an entry was really removed, so repeated calls for a free table write
    // nothing.
    if (map.remove(orderKey))
        _persistFallbackTimes(key(k), map);
    return std::nullopt;
}

std::optional<QDateTime> ResTableManagementScreenState::bookedTimeOf(const Json& record, bool special)
{
    const QString status = json::textOf(json::member(record, "status"));
    Json scratch;
    // A special order counts as occupied whatever its status, and so does a table that has lines.
    const bool occupied = special || status == QLatin1String("occupied") || status == QLatin1String("Received") ||
        status == QLatin1String("Pending") || !LiveTable::linesOf(json::member(record, "cart"), scratch).empty();
    const QString orderKey = LiveTable::orderKey(record, special);
    if (!occupied) {
        // Forgets the time of the last guests, so the next ones start with a new one.
        firstSeen(_bookedFallback, kBookedFallbackKey, orderKey, false);
        return std::nullopt;
    }
    // The record's own time wins. A first-seen time noted earlier is not removed here; it goes
    // when the table is free.
    if (const auto own = LiveTable::_parseTimeOfDayToday(LiveTable::bookedText(record)))
        return own;
    return firstSeen(_bookedFallback, kBookedFallbackKey, orderKey, true);
}

std::optional<QDateTime> ResTableManagementScreenState::kotTimeOf(const Json& record, bool special)
{
    Json scratch;
    const bool sent = LiveTable::kotSent(LiveTable::linesOf(json::member(record, "cart"), scratch));
    const QString orderKey = LiveTable::orderKey(record, special);
    if (!sent) {
        // With no line sent any more the old time is dropped, so a later kitchen ticket does not
        // show it.
        firstSeen(_receivedFallback, kReceivedFallbackKey, orderKey, false);
        return std::nullopt;
    }
    if (const auto own = LiveTable::_parseTimeOfDayToday(json::textOf(json::member(record, "kot_sent_at"))))
        return own;
    return firstSeen(_receivedFallback, kReceivedFallbackKey, orderKey, true);
}

QString ResTableManagementScreenState::kotLabel(const Json& record, bool special)
{
    Json scratch;
    // Tested here first, so an order with nothing sent gets an empty label and no time is looked
    // up.
    if (!LiveTable::kotSent(LiveTable::linesOf(json::member(record, "cart"), scratch)))
        return QString();
    const auto at = kotTimeOf(record, special);
    return at ? QStringLiteral("KOT SENT • ") + LiveTable::_formatClockTime(*at) : QStringLiteral("KOT SENT");
}

QCoro::Task<> ResTableManagementScreenState::_moveStoredOnlineParts()
{
    Json moved = tablekinds::storedPartsOnLines(_dineInTables);
    // Joins the special orders' lines to the tables' lines; under the same name the special
    // order's lines replace the table's.
    moved.update(tablekinds::storedPartsOnLines(_specialOrders));
    if (moved.empty()) {
        // Nothing left to move: every such ticket was billed.
        tablekinds::dropStoredParts();
        co_return;
    }
    _movingStoredParts = true;
    QPointer<ResTableManagementScreenState> self(this);
    const bool pushed = co_await api.syncLiveResCart(moved);
    // Only the object's existence is checked, not mounted: a push that succeeded must still remove
    // the key after the board was closed.
    if (!self)
        co_return;
    _movingStoredParts = false;
    // After a failed push the key stays, and the next applied reply tries the move again.
    if (pushed)
        tablekinds::dropStoredParts();
}
