/*
 * Parks the selected order in a list of held carts and brings it back, keeping the local list, the
 * open tickets and the server in step. Each change is first written to the local store together
 * with a queue of unsent holds and deletes, so it survives a lost connection or a stopped program.
 * One push at a time then empties the queues, deletes before holds. A list received from the
 * server is merged with what is still queued, so that an older server state does not undo a local
 * change.
 */
#include "restaurant/model/held_carts.h"

#include "core/prefs_store.h"
#include "platform/coro_callback.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"
#include "server/api_service.h"

#include <QPointer>
#include <algorithm>

namespace {
QString tableOf(const Json& entry) { return json::textOr(json::member(entry, "table")); }
QString holdTicketOf(const Json& body) { return json::textOr(json::member(body, "table_name")); }
}  // namespace

ResHeldCart ResHeldCart::fromJson(const Json& j)
{
    ResHeldCart h;
    if (!j.is_object())
        return h;
    if (const Json& c = json::member(j, "cart"); c.is_array())
        h.cart = c;
    h.discount = json::doubleOr(json::member(j, "discount"), 0);
    if (const Json& c = json::member(j, "customer"); c.is_object())
        h.customer = c;
    h.total = json::doubleOr(json::member(j, "total"), 0);
    h.table = tableOf(j);
    // Keys this type does not know are kept aside and written back by toJson, so reading and
    // saving an entry does not lose them.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "cart" && it.key() != "discount" && it.key() != "customer" && it.key() != "total" &&
            it.key() != "table")
            h.extra[it.key()] = it.value();
    return h;
}

Json ResHeldCart::toJson() const
{
    Json j{{"cart", cart},
           {"discount", discount},
           {"customer", customer},
           {"total", total},
           {"table", json::toStd(table)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

Json HoldCartRequest::toJson() const
{
    // Without a customer the three customer fields are sent as null. The queue stores this body as
    // it is, and sendHold later finds it again by comparing it whole.
    return Json{{"table_name", json::toStd(tableName)},
                {"cart", cart},
                {"customer_id", json::member(customer, "id")},
                {"customer_name", json::member(customer, "name")},
                {"customer_mobile", json::member(customer, "mobile")},
                {"discount", discount}};
}

HeldCarts::HeldCarts(ResPosScreenState& state, TicketSync& sync, ResCheckout& checkout, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _checkout(checkout)
{
}

qint64 HeldCarts::itemCount(const Json& held) { return ResCartLine::countOf(json::member(held, "cart")); }

QString HeldCarts::customerText(const Json& held)
{
    const Json& c = json::member(held, "customer");
    QString name = json::textOf(json::member(c, "name"));
    if (name.isEmpty())
        name = QStringLiteral("Walk-in");
    const QString mobile = json::textOf(json::member(c, "mobile"));
    return mobile.isEmpty() ? name : name + QStringLiteral(" (") + mobile + QLatin1Char(')');
}

std::optional<Json> HeldCarts::storedHolds()
{
    const auto& store = PrefsStore::instance();
    // Nothing stored is answered with a null value inside the optional, which keeps it apart from
    // an empty optional coming from storedJson.
    if (store.value(QString::fromLatin1(kKey)).is_null())
        return Json();
    return storedJson(store, kKey);
}

void HeldCarts::_loadHeldCarts()
{
    // Comes before the early returns, so queued work is loaded even when the held list is absent
    // or unreadable.
    loadUnsent();
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(kKey));
    if (!text)
        return;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array())
        return;
    Json held = Json::array();
    for (const Json& h : *parsed)
        if (h.is_object())
            held.push_back(h);
    _heldCarts = std::move(held);
    s.rebuild();
}

void HeldCarts::_saveHeldCarts()
{
    if (!PrefsStore::instance().setString(QString::fromLatin1(kKey), json::toQ(json::dump(_heldCarts))))
        qCWarning(lcRestaurant) << "held carts not written";
}

void HeldCarts::loadUnsent()
{
    const Json& v = PrefsStore::instance().value(QString::fromLatin1(kUnsentKey));
    _unsentHolds = Json::array();
    for (const Json& h : json::member(v, "holds"))
        if (h.is_object() && !holdTicketOf(h).isEmpty())
            _unsentHolds.push_back(h);
    _unsentDeletes.clear();
    for (const QString& t : json::toStringList(json::member(v, "deletes")))
        _unsentDeletes.insert(t);
}

void HeldCarts::saveUnsent() const
{
    auto& store = PrefsStore::instance();
    const QString key = QString::fromLatin1(kUnsentKey);
    // An empty queue is represented by the absence of the key, not by an empty record.
    if (!hasUnsent()) {
        if (store.contains(key))
            store.remove(key);
        return;
    }
    QStringList deletes(_unsentDeletes.begin(), _unsentDeletes.end());
    // The set has no fixed order; sorting makes equal contents give the same stored text.
    deletes.sort();
    store.setValue(key, Json{{"holds", _unsentHolds}, {"deletes", json::fromStringList(deletes)}});
}

void HeldCarts::queueHold(const HoldCartRequest& request)
{
    const Json body = request.toJson();
    // At most one hold per ticket waits in the queue, and the newest goes to the back. A queued
    // delete of the same ticket stays, since pushUnsent sends it first and thereby clears the
    // server's older hold.
    for (auto it = _unsentHolds.begin(); it != _unsentHolds.end();)
        it = holdTicketOf(*it) == request.tableName ? _unsentHolds.erase(it) : it + 1;
    _unsentHolds.push_back(body);
    saveUnsent();
}

ResHeldCart HeldCarts::recordOfSelected() const
{
    ResHeldCart h;
    h.cart = s.currentCart();
    h.discount = _checkout.discountPercent();
    h.customer = s.selectedCustomer.is_object() ? s.selectedCustomer : Json();
    h.total = _checkout.total();
    h.table = s.selectedTable.name();
    return h;
}

HoldCartRequest HeldCarts::requestOfSelected() const
{
    HoldCartRequest r;
    r.tableName = s.selectedTable.name();
    r.cart = s.currentCart();
    r.customer = s.selectedCustomer.is_object() ? s.selectedCustomer : Json();
    r.discount = _checkout.discountPercent();
    return r;
}

QCoro::Task<> HeldCarts::_holdCart()
{
    const QString ticket = s.selectedTable.name();
    if (s.currentCart().empty())
        co_return;
    // Checked before anything is changed, so a refused hold leaves the order open as it was.
    if (_heldCarts.size() >= size_t(kMaxHeld)) {
        s._showErrorModal(QStringLiteral("You can only hold up to 5 carts at a time."));
        co_return;
    }
    if (TicketKind::ofTicket(ticket).isManualDeliveryOrPickup() && !s.selectedCustomer.is_object()) {
        Q_EMIT customerSheetWanted();
        co_return;
    }
    // Built while the ticket still has its lines and customer; after the clearing below it would
    // describe an empty order.
    const HoldCartRequest request = requestOfSelected();
    // The emptied ticket and the held list reach the file in one write: a
    // kill can never leave the order both open and held.
    PrefsStore::Batch batch(PrefsStore::instance());
    // The newest hold goes to the front, and its record too has to be taken before the ticket is
    // emptied.
    _heldCarts.insert(_heldCarts.begin(), recordOfSelected().toJson());
    s.masterCarts.set(ticket, Json::array());
    _sync._setTableCustomer(ticket, Json());
    s.bill.reset();
    s.selectedCustomer = Json();
    _sync._saveCartAndSync();
    // Flushed inside the batch, so that a delayed save of the ticket does not fall outside the
    // common write.
    _sync.flushSave();
    _saveHeldCarts();
    queueHold(request);
    if (!batch.commit())
        qCWarning(lcRestaurant) << "hold of" << ticket << "not written";
    s.rebuild();
    s.bumpCartVersion();

    // The local part is complete by now, so a failed push only leaves the request queued; the poll
    // afterwards refreshes the screen from the server.
    QCoro::Task<> pushing = corocallback::whileAlive(this, pushUnsent(), [this] {
        if (s.mounted)
            _sync._pollLiveCarts();
    });
    co_await std::move(pushing);
}

QCoro::Task<> HeldCarts::_restoreCart(int position)
{
    if (position < 0 || size_t(position) >= _heldCarts.size())
        co_return;
    // Copied out, because the list slot is overwritten or erased further down.
    const ResHeldCart held = ResHeldCart::fromJson(_heldCarts[size_t(position)]);
    const QString target = held.table;
    if (target.isEmpty())
        co_return;
    // A ticket with lines is never overwritten: the operator moves them first.
    if (s.masterCarts.hasLines(target)) {
        s._showErrorModal(
            target + QStringLiteral(" already has items. Hold, swap or clear them before restoring this held cart."));
        co_return;
    }
    // The target was just found to have no lines, so a parked ticket, which has some, is a
    // different one. That is why deleting the target's hold below cannot drop the hold queued for
    // the parked order.
    const QString parked = s.currentCart().empty() ? QString() : s.selectedTable.name();
    // As a hold: the tickets and the held list in one write.
    PrefsStore::Batch batch(PrefsStore::instance());
    if (!parked.isEmpty()) {
        // The selected order takes the held cart's place and leaves its ticket,
        // so it is never both held and open.
        _heldCarts[size_t(position)] = recordOfSelected().toJson();
        queueHold(requestOfSelected());
        s.masterCarts.set(parked, Json::array());
        _sync._setTableCustomer(parked, Json());
    } else {
        _heldCarts.erase(_heldCarts.begin() + position);
    }
    s.selectedTable.select(target);
    s.masterCarts.set(target, held.cart);
    // The bill is cleared first, so that nothing of the previous order's bill remains beside the
    // held discount.
    s.bill.reset();
    s.bill.setPercentDiscount(held.discount);
    s.selectedCustomer = held.customer;
    _sync._setTableCustomer(target, held.customer);
    // Both tickets changed when an order was parked, so both are named for saving.
    _sync._saveCartAndSync(parked.isEmpty() ? QStringList{target} : QStringList{parked, target});
    _sync.flushSave();
    _saveHeldCarts();
    // Until the server has removed its copy, this entry makes the merge hide it; otherwise the
    // restored order would reappear as held.
    queueDelete(target);
    if (!batch.commit())
        qCWarning(lcRestaurant) << "restore of" << target << "not written";
    s.rebuild();
    s.bumpCartVersion();

    QCoro::Task<> pushing = corocallback::whileAlive(this, pushUnsent(), [this] {
        if (!s.mounted)
            return;
        _sync._pollLiveCarts();
        Q_EMIT cartSheetWanted();
    });
    co_await std::move(pushing);
}

void HeldCarts::takeServerList(const Json& serverList)
{
    // The merge reads the current list to find local records, so the list is replaced only
    // afterwards.
    Json merged = mergeServerList(serverList);
    // The same held carts again change nothing on screen.
    if (merged != _heldCarts) {
        _heldCarts = std::move(merged);
        s.rebuild();
    }
}

void HeldCarts::sendUnsentIfAny()
{
    if (hasUnsent())
        pushUnsent();
}

Json HeldCarts::mergeServerList(const Json& serverList)
{
    Json out = Json::array();
    bool changed = false;
    // Local holds the server does not list yet, newest first.
    for (auto it = _unsentHolds.rbegin(); it != _unsentHolds.rend(); ++it) {
        const QString ticket = holdTicketOf(*it);
        const bool listed =
            std::any_of(serverList.begin(), serverList.end(), [&](const Json& h) { return tableOf(h) == ticket; });
        if (listed && !_unsentDeletes.contains(ticket))
            continue;
        const auto local =
            std::find_if(_heldCarts.begin(), _heldCarts.end(), [&](const Json& h) { return tableOf(h) == ticket; });
        if (local != _heldCarts.end()) {
            out.push_back(*local);
        } else {
            // No local record is left for this queued hold, so an entry is rebuilt from the
            // request's cart, discount and ticket.
            ResHeldCart h;
            h.cart = json::member(*it, "cart").is_array() ? json::member(*it, "cart") : Json::array();
            h.discount = json::doubleOr(json::member(*it, "discount"), 0);
            h.table = ticket;
            out.push_back(h.toJson());
        }
    }
    // Holds the server now lists are its to keep.
    for (auto it = _unsentHolds.begin(); it != _unsentHolds.end();) {
        const QString ticket = holdTicketOf(*it);
        // The same test as in the first pass, so a hold leaves the queue exactly when the server's
        // copy took its place. It runs separately because erasing would disturb that pass.
        const bool listed = !_unsentDeletes.contains(ticket) &&
            std::any_of(serverList.begin(), serverList.end(), [&](const Json& h) { return tableOf(h) == ticket; });
        if (listed) {
            it = _unsentHolds.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Entries waiting for deletion are skipped, so a removed hold does not come back with a list
    // sent before the delete arrived.
    for (const Json& h : serverList)
        if (!_unsentDeletes.contains(tableOf(h)))
            out.push_back(h);
    if (changed)
        saveUnsent();
    return out;
}

// Returns whether the server answered, not whether it accepted: a refused hold stays queued and
// gives true, so the push goes on with the next one.
QCoro::Task<bool> HeldCarts::sendHold(Json body)
{
    QPointer<HeldCarts> self(this);
    const ServerAnswer a = co_await ApiService().placeHoldCart(body, kTimeoutMs);
    if (!self)
        co_return false;
    if (a.kind == ServerAnswer::NotReached)
        co_return false;
    if (a.accepted()) {
        // Looked up by whole content, because the queue may have changed during the wait. If the
        // ticket was held again with other lines, the newer body does not match and remains to be
        // sent.
        const auto it = std::find(_unsentHolds.begin(), _unsentHolds.end(), body);
        if (it != _unsentHolds.end())
            _unsentHolds.erase(it);
        saveUnsent();
    } else {
        qCInfo(lcRestaurant) << "hold refused by the server; kept and sent again";
    }
    co_return true;
}

QCoro::Task<> HeldCarts::pushUnsent()
{
    // Two runs at once would send the same requests twice, so a later call only sets a flag, and
    // the running push does another round with what was added.
    if (_pushing) {
        _again = true;
        co_return;
    }
    QPointer<HeldCarts> self(this);
    _pushing = true;
    bool reached = true;
    do {
        _again = false;
        // A copy is walked, as the set can change during each wait.
        QStringList deletes(_unsentDeletes.begin(), _unsentDeletes.end());
        deletes.sort();
        for (const QString& ticket : deletes) {
            const ServerAnswer a = co_await ApiService().removeHoldCart(ticket, kTimeoutMs);
            if (!self)
                co_return;
            // Without a connection the remaining requests would fail as well, so the round ends
            // and the queues stay for the next push.
            if (a.kind == ServerAnswer::NotReached) {
                reached = false;
                break;
            }
            // Taken, or refused because there is none: either way nothing is left to remove.
            _unsentDeletes.remove(ticket);
            saveUnsent();
        }
        if (!reached)
            break;
        // Also a copy, since sendHold erases accepted bodies from the queue while this loop runs.
        const Json holds = _unsentHolds;
        for (const Json& body : holds) {
            const bool ok = co_await sendHold(body);
            // A false answer can also mean that this object is gone, so that is checked before the
            // result is used.
            if (!self)
                co_return;
            if (!ok) {
                reached = false;
                break;
            }
        }
    } while (reached && _again);
    _pushing = false;
}

void HeldCarts::queueDelete(const QString& ticket)
{
    // A hold of this ticket that was not sent yet is dropped, or it would go out after the delete
    // and put the cart back on the server.
    for (auto it = _unsentHolds.begin(); it != _unsentHolds.end();)
        it = holdTicketOf(*it) == ticket ? _unsentHolds.erase(it) : it + 1;
    _unsentDeletes.insert(ticket);
    saveUnsent();
}

QCoro::Task<> HeldCarts::deleteOnServer(QString ticket)
{
    // Queued and stored before sending, so a delete that does not get through is tried again by a
    // later push.
    queueDelete(ticket);
    co_await pushUnsent();
}
