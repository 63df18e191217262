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
#include "session/account/shop_session.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

const QString kCustomers = QLatin1String(storedkeys::kOfflineCustomers);
const QString kPending = QLatin1String(storedkeys::kPendingPayments);

// The till's queues are the terminal's: their changes are told to every loop.
ObservableNotifier& offlineSyncQueuesChanged()
{
    static ObservableNotifier n;
    return n;
}

}  // namespace

OfflineSyncService::OfflineSyncService(const ShopSession& session, QObject* parent)
    : QObject(parent), _session(session)
{
    connect(&offlineSyncQueuesChanged(), &ObservableNotifier::changed, this, [this] { refreshStatus(); });
}

OfflineSyncService::~OfflineSyncService() = default;

void OfflineSyncService::queuesChanged() { Q_EMIT offlineSyncQueuesChanged().changed(); }

// Whether this session may upload.
bool OfflineSyncService::uploadsAllowed() const
{
    const auto token = _session.authToken();
    if (!token || token->isEmpty())
        return false;
    return _session.account().restaurant;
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
    delete _timer;
    _timer = new QTimer(this);
    _timer->setInterval(_intervalMs);
    connect(_timer, &QTimer::timeout, this, [this] { syncNow(); });
    _timer->start();
    refreshStatus();
}

void OfflineSyncService::stop()
{
    if (_timer)
        _timer->stop();
}

void OfflineSyncService::refreshStatus()
{
    OfflineSyncStatus next;
    next.sales = ResQueue::count(ResQueue::Sales);
    next.expenses = ResQueue::count(ResQueue::Expenses);
    next.customers = _count(kCustomers);
    next.pendingPayments = _count(kPending);
    next.lastSync = _lastComplete;
    next.syncing = _running;
    // Published even when equal: the tile's "Last sync: … ago" is redrawn on every cycle.
    _status.bump(next);
}

QCoro::Task<> OfflineSyncService::syncNow()
{
    if (_running)
        co_return;
    // The loop may go (its session closed) while a cycle is on its way: the
    // cycle then ends by itself and touches nothing of it.
    QPointer<OfflineSyncService> self(this);
    if (uploadsAllowed()) {
        if (ResQueue::count(ResQueue::Sales) == 0 && ResQueue::count(ResQueue::Expenses) == 0) {
            refreshStatus();
        } else {
            _running = true;
            refreshStatus();
            const ApiService api;
            // Sales wait while customers are queued: a sale may name a customer
            // the server does not know yet.
            if (_count(kCustomers) == 0)
                co_await OfflineSalesSync::run(api);
            co_await syncOfflinePosExpenses(api);
            if (self && ResQueue::count(ResQueue::Sales) == 0 && ResQueue::count(ResQueue::Expenses) == 0)
                _lastComplete = Clock::now();
        }
    }
    if (self)
        _running = false;
    co_await OfflineVault::flush();
    if (self)
        refreshStatus();
}

bool OfflineSyncService::isTimerActive() const { return _timer && _timer->isActive(); }

void uploadstatus::refresh() { OfflineSyncService::queuesChanged(); }

void OfflineSyncService::setIntervalForTest(int ms) { _intervalMs = ms > 0 ? ms : kIntervalMs; }
