/*
 * Polls the kitchen status at an interval and, for each order that has turned ready since the last
 * good poll, plays a tone and then calls the ready callback. start() polls at once and then on a
 * timer, and _check() compares each reply with the remembered ids. That memory lives outside the
 * service, so the service of a later session carries on from it. The first good poll only fills
 * it, so orders already waiting raise no alert.
 */
#include "restaurant/home/kitchen_ready_alert_service.h"

#include "platform/alert_sound.h"
#include "session/account/shop_session.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// What the alerts remember survives a stop and the session: the process's.
struct KitchenReadyAlertMemory {
    QSet<QString> seen;  // the orders ready at the last successful poll
    bool primed = false;
};

KitchenReadyAlertMemory& kitchenReadyAlertMemory()
{
    static KitchenReadyAlertMemory memory;
    return memory;
}

// Clears the busy flag however the coroutine ends. The flag is a member of the service, so it must
// not be written once the service is gone, which the QPointer tells.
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

KitchenReadyAlertService::KitchenReadyAlertService(QObject* parent) : QObject(parent) { }

KitchenReadyAlertService* KitchenReadyAlertService::of(ShopSession& session)
{
    // The service is a direct child of its session, so each session has one and deletes it with
    // itself.
    if (auto* existing = session.findChild<KitchenReadyAlertService*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new KitchenReadyAlertService(&session);
}

KitchenReadyAlertService& KitchenReadyAlertService::instance()
{
    ShopSession* session = ShopSession::current();
    if (!session)
        qFatal("KitchenReadyAlertService::instance() needs a shop session");
    return *of(*session);
}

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

bool KitchenReadyAlertService::isPrimed() const { return kitchenReadyAlertMemory().primed; }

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
    // Noted before the wait: a stop() in the meantime raises the count, so the reply is dropped
    // even if start() has run again by then.
    const int stops = _stops;

    const auto orders = co_await _api.fetchKitchenStatus();
    // A reply that lands after stop() is dropped: no tone after sign-out.
    if (!self || _stops != stops || !orders || !orders->is_array())
        co_return;

    KitchenReadyAlertMemory& memory = kitchenReadyAlertMemory();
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
    // Orders no longer ready are forgotten, so one that turns ready again alerts again. With 1 and
    // 2 seen and 2 and 3 ready now, 3 is fresh and the memory becomes 2 and 3.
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

void KitchenReadyAlertService::forgetForTest() { kitchenReadyAlertMemory() = KitchenReadyAlertMemory(); }
