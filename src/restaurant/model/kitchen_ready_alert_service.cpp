#include "restaurant/model/kitchen_ready_alert_service.h"

#include "platform/alert_sound.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

struct BusyGuard {
    QPointer<KitchenReadyAlertService> service;
    bool& busy;
    ~BusyGuard()
    {
        if (service)
            busy = false;
    }
};

}  // namespace

KitchenReadyAlertService::KitchenReadyAlertService(Memory& memory, QObject* parent) : QObject(parent), _memory(memory) { }

void KitchenReadyAlertService::start(QObject* holder)
{
    _holder.take(holder, this, [this] {
        stop();
        _onReady = nullptr;
    });
    if (_running)
        return;
    _running = true;
    _check();
    _timer = new QTimer(this);
    _timer->setInterval(_intervalMs);
    connect(_timer.data(), &QTimer::timeout, this, [this] { _check(); });
    _timer->start();
}

void KitchenReadyAlertService::stop()
{
    delete _timer.data();
    _running = false;
    ++_stops;
}

bool KitchenReadyAlertService::isPrimed() const { return _memory.primed; }

bool KitchenReadyAlertService::isReady(const Json& order)
{
    return json::textOf(json::member(order, "status")).toLower() == QLatin1String("ready");
}

QCoro::Task<> KitchenReadyAlertService::_check()
{
    if (_busy)
        co_return;
    _busy = true;
    QPointer<KitchenReadyAlertService> self(this);
    const BusyGuard guard{self, _busy};
    const int stops = _stops;

    const auto orders = co_await _api.fetchKitchenStatus();
    // A reply that lands after stop() is dropped: no tone after sign-out.
    if (!self || _stops != stops || !orders || !orders->is_array())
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

void KitchenReadyAlertService::setIntervalForTest(int ms)
{
    _intervalMs = ms > 0 ? ms : kIntervalMs;
    if (_timer)
        _timer->setInterval(_intervalMs);
}

