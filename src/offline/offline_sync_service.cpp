#include "offline/offline_sync_service.h"

#include "offline/stored_keys.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "offline/upload_status.h"
#include "platform/clock.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

struct OfflineSyncServiceState {
    QPointer<QTimer> timer;
    std::optional<QDateTime> lastComplete;
    bool running = false;
    int intervalMs = OfflineSyncService::kIntervalMs;
};

OfflineSyncServiceState& offlineSyncServiceState()
{
    static OfflineSyncServiceState s;
    return s;
}

const QString kCustomers = QLatin1String(storedkeys::kOfflineCustomers);
const QString kPending = QLatin1String(storedkeys::kPendingPayments);

ApiService& api()
{
    static ApiService a;
    return a;
}

// Whether this terminal holds a restaurant session that may upload.
bool uploadsAllowed()
{
    const ShopSession* session = ShopSession::current();
    const auto token = session ? session->authToken() : SessionKeys::authTokenOnly();
    if (!token || token->isEmpty())
        return false;
    return SessionKeys::restaurantMode() == 1;
}

}  // namespace

Observable<OfflineSyncStatus>& OfflineSyncService::status()
{
    static Observable<OfflineSyncStatus> s;
    return s;
}

int OfflineSyncService::_count(const QString& key)
{
    for (ResQueue::Kind kind : {ResQueue::Sales, ResQueue::Expenses})
        if (key == ResQueue::oldKey(kind))
            return ResQueue::count(kind);
    return OfflineSalesSync::storedCount(key);
}

void OfflineSyncService::start()
{
    auto& s = offlineSyncServiceState();
    delete s.timer.data();
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setInterval(s.intervalMs);
    QObject::connect(s.timer.data(), &QTimer::timeout, s.timer.data(), [] { syncNow(); });
    s.timer->start();
    refreshStatus();
}

QCoro::Task<> OfflineSyncService::refreshStatus()
{
    OfflineSyncStatus next;
    next.sales = ResQueue::count(ResQueue::Sales);
    next.expenses = ResQueue::count(ResQueue::Expenses);
    next.customers = _count(kCustomers);
    next.pendingPayments = _count(kPending);
    next.lastSync = offlineSyncServiceState().lastComplete;
    next.syncing = offlineSyncServiceState().running;
    // Published even when equal: the tile's "Last sync: … ago" is redrawn on every cycle.
    status().bump(next);
    co_return;
}

QCoro::Task<> OfflineSyncService::syncNow()
{
    auto& s = offlineSyncServiceState();
    if (s.running)
        co_return;

    if (uploadsAllowed()) {
        if (ResQueue::count(ResQueue::Sales) == 0 && ResQueue::count(ResQueue::Expenses) == 0) {
            co_await refreshStatus();
        } else {
            s.running = true;
            co_await refreshStatus();
            // Sales wait while customers are queued: a sale may name a customer
            // the server does not know yet.
            if (_count(kCustomers) == 0)
                co_await OfflineSalesSync::run(api());
            co_await syncOfflinePosExpenses(api());
            if (ResQueue::count(ResQueue::Sales) == 0 && ResQueue::count(ResQueue::Expenses) == 0)
                s.lastComplete = Clock::now();
        }
    }

    s.running = false;
    co_await OfflineVault::flush();
    co_await refreshStatus();
}

QCoro::Task<> uploadstatus::refresh() { return OfflineSyncService::refreshStatus(); }

bool OfflineSyncService::isCycleRunning() { return offlineSyncServiceState().running; }

bool OfflineSyncService::isTimerActive()
{
    return offlineSyncServiceState().timer && offlineSyncServiceState().timer->isActive();
}

void OfflineSyncService::setIntervalForTest(int ms)
{
    offlineSyncServiceState().intervalMs = ms > 0 ? ms : kIntervalMs;
}

void OfflineSyncService::resetForTest()
{
    auto& s = offlineSyncServiceState();
    delete s.timer.data();
    s = OfflineSyncServiceState{};
    status().set(OfflineSyncStatus{});
}
