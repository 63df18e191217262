#include "offline/offline_sync.h"

#include "offline/database_helper.h"
#include "offline/offline_log.h"
#include "offline/outbox.h"
#include "platform/connectivity.h"
#include "server/request_frame.h"

#include <QScopeGuard>
#include <QTimer>

namespace {
int& periodOverride()
{
    static int ms = 0;
    return ms;
}
}

QCoro::Task<bool> hasNetwork()
{
    const auto kinds = Connectivity::monitor()->currentKinds();
    co_return !kinds || Connectivity::anyConnection(*kinds);
}

OfflineSync& OfflineSync::instance()
{
    static OfflineSync* s = new OfflineSync;  // lives for the process
    return *s;
}

void OfflineSync::start()
{
    if (_started) {
        // A new home after a new sign-in: what waited for it goes now.
        sessionExpired.set(false);
        drain();
        return;
    }
    _started = true;
    sessionExpired.set(false);

    // Any request that gets through after a failure means the server is back.
    _reachSub = connect(RequestFrame::reach(), &ServerReach::reconnected, this, [this] {
        if (pendingCount.value() > 0 && !sessionExpired.value())
            drain();
    });

    _connectivitySub = connect(Connectivity::monitor(), &ConnectivityMonitor::changed, this,
                               [this](const QStringList& kinds) {
                                   if (Connectivity::anyConnection(kinds))
                                       drain();
                                   else
                                       refreshPending();
                               });

    _timer = new QTimer(this);
    _timer->setInterval(periodOverride() > 0 ? periodOverride() : kPeriodMs);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (pendingCount.value() > 0)
            drain();
    });
    _timer->start();

    drain();
}

void OfflineSync::stop()
{
    disconnect(_connectivitySub);
    _connectivitySub = {};
    disconnect(_reachSub);
    _reachSub = {};
    delete _timer;
    _started = false;
}

bool OfflineSync::_giveUpOn(const QString& id) const { return _rejections.value(id) >= kGiveUpAfter; }

void OfflineSync::_noteReject(const QString& id) { _rejections[id] += 1; }

QCoro::Task<int> OfflineSync::drain()
{
    if (_busy)
        co_return 0;
    _busy = true;
    isSyncing.set(true);
    int sent = 0;

    const bool online = co_await hasNetwork();
    if (!online) {
        const int none = co_await _finish(sent);
        co_return none;
    }

    // Sales first, then direct payments and cash-outs.
    try {
        bool stopped = false;
        for (int pass = 0; pass < 2 && !stopped; ++pass) {
            const bool paymentQueue = pass == 1;
            QList<OfflineQueueRow> rows;
            if (paymentQueue)
                rows = co_await DatabaseHelper::getPendingPayments();
            else
                rows = co_await DatabaseHelper::getPendingSales();
            const quint64 listed = DatabaseHelper::changeCount();
            for (const OfflineQueueRow& row : rows) {
                const QString id = row.offline_id;
                if (_giveUpOn(id))
                    continue;
                // Read again when the queue changed since it was listed: this
                // row may have been deleted or queued anew with another payload.
                std::optional<QString> current = row.payload;
                if (DatabaseHelper::changeCount() != listed) {
                    current = co_await DatabaseHelper::queuedPayload(id);
                    if (!current)
                        continue;
                }
                auto payload = json::parse(*current);
                if (!payload || !payload->is_object()) {
                    // Left queued: one damaged row must not hold back the rows behind it.
                    qCWarning(lcOffline) << "offline queue: row" << id << "is not a JSON object; skipped";
                    continue;
                }
                const Pass next =
                    co_await _sendRow(OutboxCommand::fromQueuedRow(paymentQueue, id, *payload), &sent);
                if (next == Pass::Stop) {
                    stopped = true;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: drain ended early:" << e.what();
    }
    const int total = co_await _finish(sent);
    co_return total;
}

QCoro::Task<OfflineSync::Pass> OfflineSync::_sendRow(OutboxCommand command, int* sent)
{
    const QString id = command.clientId;
    _sending = id;
    const auto sentOff = qScopeGuard([this] { _sending.clear(); });
    const ServerAnswer answer = co_await Outbox::send(command);

    switch (answer.kind) {
    case ServerAnswer::Accepted:
        co_await DatabaseHelper::removeSentRow(id);
        _rejections.remove(id);
        ++*sent;
        co_return Pass::Go;
    case ServerAnswer::NotReached:
        co_return Pass::Stop;
    case ServerAnswer::Refused:
        break;
    }
    if (answer.sessionExpired()) {
        // Not the row's fault: every row waits for a new sign-in.
        qCInfo(lcOffline) << "offline queue: the server no longer knows this session; rows wait for a sign-in";
        sessionExpired.set(true);
        co_return Pass::Stop;
    }
    _noteReject(id);
    qCInfo(lcOffline) << "offline queue: server refused row" << id << "(" << _rejections.value(id) << "times)";
    co_return Pass::Go;
}

QCoro::Task<int> OfflineSync::_finish(int sent)
{
    _busy = false;
    isSyncing.set(false);
    co_await refreshPending();
    if (sent > 0)
        syncedTick.bump(syncedTick.value() + 1);
    co_return sent;
}

QCoro::Task<> OfflineSync::queueSale(QString offlineId, Json sale)
{
    co_await DatabaseHelper::saveSaleLocally(offlineId, std::move(sale));
    co_await refreshPending();
}

QCoro::Task<> OfflineSync::queuePayment(QString offlineId, Json payment)
{
    co_await DatabaseHelper::savePaymentLocally(offlineId, std::move(payment));
    co_await refreshPending();
}

QCoro::Task<> OfflineSync::refreshPending()
{
    try {
        const int total = co_await DatabaseHelper::pendingTotal();
        pendingCount.set(total);
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: cannot count the rows:" << e.what();
    }
}

void OfflineSync::setPeriodForTest(int ms) { periodOverride() = ms; }

void OfflineSync::resetForTest()
{
    stop();
    _busy = false;
    _rejections.clear();
    _sending.clear();
    pendingCount.set(0);
    sessionExpired.set(false);
    isSyncing.set(false);
    syncedTick.set(0);
}
