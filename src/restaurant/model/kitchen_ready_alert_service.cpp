/*
 * A poll fetches the kitchen orders, compares the ready ones with the ids kept in Memory, then
 * sounds the alert and calls the callback for those that are new. Memory is fully updated before
 * the first tone, so nothing that happens during the alerts can make the same order count as new
 * again. A failed reply, or one that is not a list, leaves Memory untouched. A plain stop() keeps
 * the callback, while losing the holder also clears it.
 */
#include "restaurant/model/kitchen_ready_alert_service.h"

#include "platform/alert_sound.h"

#include <QCoreApplication>

KitchenReadyAlertService::KitchenReadyAlertService(Memory& memory, QObject* parent)
    : QObject(parent), _memory(memory), _poll(this, kIntervalMs, [this] { _check(); })
{
}

void KitchenReadyAlertService::start(QObject* holder)
{
    _holder.take(holder, this, [this] {
        stop();
        _onReady = nullptr;
    });
    _poll.start();
}

void KitchenReadyAlertService::stop() { _poll.stop(); }

bool KitchenReadyAlertService::isPrimed() const { return _memory.primed; }

bool KitchenReadyAlertService::isReady(const Json& order)
{
    return json::textOf(json::member(order, "status")).toLower() == QLatin1String("ready");
}

QCoro::Task<> KitchenReadyAlertService::_check()
{
    const auto turn = _poll.begin();
    if (!turn)
        co_return;
    QPointer<KitchenReadyAlertService> self(this);

    const auto orders = co_await _api.fetchKitchenStatus();
    // A reply that lands after stop() is dropped: no tone after sign-out.
    if (!turn->current() || !orders || !orders->is_array())
        co_return;

    Memory& memory = _memory;
    QSet<QString> readyNow;
    QList<Json> fresh;
    for (const Json& element : *orders) {
        if (!element.is_object() || !isReady(element))
            continue;
        const QString id = json::textOf(json::member(element, "id"));
        readyNow.insert(id);
        if (!memory.seen.contains(id)) {
            memory.seen.insert(id);
            if (memory.primed)
                fresh.append(element);
        }
    }
    // Ids no longer ready drop out here. With seen {1, 2} and a reply where 2 and 3 are ready,
    // fresh holds 3 and seen ends as {2, 3}.
    memory.seen.intersect(readyNow);
    if (!memory.primed) {
        memory.primed = true;
        co_return;
    }
    for (const Json& order : fresh) {
        co_await _playTone();
        if (!self)
            co_return;
        if (_onReady)
            _onReady(order);
    }
}

QCoro::Task<> KitchenReadyAlertService::_playTone()
{
    AlertSounds::player().systemAlert();
    co_return;
}

void KitchenReadyAlertService::setIntervalForTest(int ms) { _poll.setIntervalForTest(ms); }
