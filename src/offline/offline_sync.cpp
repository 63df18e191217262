#include "offline/offline_sync.h"

#include "offline/database_helper.h"
#include "offline/offline_log.h"
#include "offline/retail_queueing.h"
#include "offline/outbox.h"
#include "offline/retail_journal.h"
#include "platform/connectivity.h"
#include "server/request_frame.h"
#include "session/account/shop_session.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <utility>
#include <vector>

namespace {
int& periodOverride()
{
    static int ms = 0;
    return ms;
}

// The queue is the terminal's, not a session's: one drain holds it at a time,
// whichever session's drainer runs it, and the row on its way is known to all.
struct QueueHold {
    bool draining = false;
    bool signingOut = false;       // a sign-out began: no further row goes until a home starts a drainer again
    QSet<QString> sending;         // rows whose answer is awaited, or accepted and not yet out of the queue
    QList<OfflineSync*> drainers;  // one per open session
};

QueueHold& queueHold()
{
    static QueueHold hold;
    return hold;
}

// The drainer of the open session (the newest whose session has not ended):
// the queue's statics and a drain whose session ended hand over to it.
OfflineSync* currentDrainer()
{
    const QList<OfflineSync*>& drainers = queueHold().drainers;
    for (auto it = drainers.crbegin(); it != drainers.crend(); ++it)
        if (!(*it)->session()->hasEnded())
            return *it;
    return nullptr;
}

QCoro::Task<> recountCurrent()
{
    if (OfflineSync* drainer = currentDrainer())
        co_await drainer->refreshPending();
}
}  // namespace

// A new session's drainer: a sign-out that held the queue is over.
OfflineSync::OfflineSync(ShopSession& session, QObject* parent) : QObject(parent), _session(&session)
{
    releaseSignOutHold();
    queueHold().drainers.append(this);
    refreshPending();  // starts from the rows already waiting
}

OfflineSync::~OfflineSync() { queueHold().drainers.removeOne(this); }

bool OfflineSync::isSending(const QString& offlineId)
{
    return !offlineId.isEmpty() && queueHold().sending.contains(offlineId);
}

bool OfflineSync::isDraining() { return queueHold().draining; }

void OfflineSync::holdForSignOut() { queueHold().signingOut = true; }

void OfflineSync::releaseSignOutHold() { queueHold().signingOut = false; }

void OfflineSync::start(QObject* holder)
{
    releaseSignOutHold();
    _holder.take(holder, this, [this] { stop(); });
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

    _connectivitySub =
        connect(Connectivity::monitor(), &ConnectivityMonitor::changed, this, [this](const QStringList& kinds) {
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

QCoro::Task<int> OfflineSync::drain()
{
    QueueHold& hold = queueHold();
    if (hold.draining || hold.signingOut)
        co_return 0;
    hold.draining = true;
    // The session may end while a row is on its way; nothing below touches
    // this drainer once it is gone.
    QPointer<OfflineSync> self(this);
    isSyncing.set(true);
    int sent = 0;

    // What a stopped till left on its way is queued first (then sent below).
    try {
        co_await Outbox::recoverInFlight();
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: requests left in flight not recovered:" << e.what();
    }
    const bool online = co_await hasNetwork();
    // Accepted rows leave the queue together, a few at a time: one transaction
    // instead of one per row. A row accepted but not yet removed when the till
    // stops goes again with its id, which the back office books once.
    QStringList accepted;
    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    auto removeAccepted = [&accepted, &sinceRemoval]() -> QCoro::Task<> {
        if (accepted.isEmpty())
            co_return;
        const QStringList ids = std::exchange(accepted, {});
        const auto release = qScopeGuard([&ids] {
            for (const QString& id : ids)
                queueHold().sending.remove(id);
        });
        co_await DatabaseHelper::removeSentRows(ids);
        sinceRemoval.restart();
    };
    // Sales first, then direct payments and cash-outs.
    try {
        bool stopped = !online;
        for (int pass = 0; pass < 2 && !stopped; ++pass) {
            const bool paymentQueue = pass == 1;
            // One row alone until the server accepts one (an unreachable server costs one
            // attempt), then a few at once; the money pool keeps connections for the counter.
            int width = 1;
            // A page of rows at a time: however long the queue, it stays on disk.
            qint64 afterSeq = 0;
            while (!stopped) {
                // Taken before the read: a change while it runs makes its rows be read again.
                const quint64 listed = DatabaseHelper::changeCount();
                QCoro::Task<DatabaseHelper::QueuePage> paging =
                    DatabaseHelper::pendingPage(paymentQueue, afterSeq, kPageRows);
                const DatabaseHelper::QueuePage page = co_await std::move(paging);
                if (page.rows.isEmpty())
                    break;
                afterSeq = page.lastSeq;
                const QList<OfflineQueueRow>& rows = page.rows;
                qsizetype next = 0;
                while (next < rows.size() && !stopped) {
                    std::vector<QCoro::Task<Pass>> window;
                    const int acceptedBefore = sent;
                    while (next < rows.size() && int(window.size()) < width) {
                        if (!self || hold.signingOut) {
                            // Signing or signed out: the rest waits for the next session.
                            stopped = true;
                            break;
                        }
                        const OfflineQueueRow& row = rows[next++];
                        const QString id = row.offline_id;
                        // Read again when the queue changed since it was listed: this
                        // row may have been deleted or queued anew with another payload.
                        std::optional<QString> current = row.payload;
                        if (DatabaseHelper::changeCount() != listed) {
                            try {
                                current = co_await DatabaseHelper::queuedPayload(id);
                            } catch (const std::exception& e) {
                                // The rows already on their way are still awaited below.
                                qCWarning(lcOffline) << "offline queue: drain ends early:" << e.what();
                                stopped = true;
                                break;
                            }
                            if (!current)
                                continue;
                        }
                        auto payload = json::parse(*current);
                        const QString damage = !payload || !payload->is_object()
                            ? QStringLiteral("the row is not a JSON object")
                            : RetailMoneyRecord::damageOf(paymentQueue, id, *payload);
                        if (!damage.isEmpty()) {
                            // Never sent, never tried again, and it holds back none of the rows behind it.
                            qCWarning(lcOffline).noquote()
                                << "offline queue: row" << id << "set aside, never sent:" << damage;
                            try {
                                QCoro::Task<bool> setting = RetailJournal::setState(id, MoneyState::SetAside, damage);
                                co_await std::move(setting);
                            } catch (const std::exception& e) {
                                qCWarning(lcOffline) << "offline queue: row" << id << "not set aside:" << e.what();
                            }
                            continue;
                        }
                        window.push_back(
                            _sendRow(self, OutboxCommand::fromQueuedRow(paymentQueue, id, *payload), &sent, &accepted));
                    }
                    for (auto& task : window)
                        if (co_await std::move(task) == Pass::Stop)
                            stopped = true;
                    if (sent > acceptedBefore)
                        width = kParallel;
                    if (sinceRemoval.elapsed() >= kRemoveEveryMs)
                        co_await removeAccepted();
                }
            }
            co_await removeAccepted();
        }
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: drain ended early:" << e.what();
    }
    try {
        co_await removeAccepted();
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: sent rows not removed (they go again with their ids):" << e.what();
    }
    hold.draining = false;
    if (!self) {
        // Its session ended during the drain: the open session's drainer goes on.
        OfflineSync* next = currentDrainer();
        if (next && next->isStarted())
            next->drain();
        co_return sent;
    }
    const int total = co_await _finish(sent);
    co_return total;
}

QCoro::Task<OfflineSync::Pass> OfflineSync::_sendRow(QPointer<OfflineSync> self, OutboxCommand command, int* sent,
                                                     QStringList* accepted)
{
    const QString id = command.clientId;
    queueHold().sending.insert(id);
    auto sentOff = qScopeGuard([id] { queueHold().sending.remove(id); });
    const ServerAnswer answer = co_await Outbox::send(command);

    switch (answer.kind) {
    case ServerAnswer::Accepted:
        // Out of the queue with the next removal, even when the session ended meanwhile: the server has it.
        sentOff.dismiss();
        accepted->append(id);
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
        if (self)
            self->sessionExpired.set(true);
        co_return Pass::Stop;
    }
    // The server's answer stands: the row is kept as refused, shown, and never sent again.
    qCInfo(lcOffline).noquote() << "offline queue: server refused row" << id << ":" << answer.message;
    try {
        QCoro::Task<bool> setting = RetailJournal::setState(id, MoneyState::Refused, answer.message);
        co_await std::move(setting);
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: refused row" << id << "stays queued:" << e.what();
    }
    co_return self ? Pass::Go : Pass::Stop;
}

QCoro::Task<int> OfflineSync::_finish(int sent)
{
    isSyncing.set(false);
    QPointer<OfflineSync> self(this);
    co_await refreshPending();
    if (self && sent > 0)
        syncedTick.bump(syncedTick.value() + 1);
    co_return sent;
}

QCoro::Task<> OfflineSync::queueSale(QString offlineId, Json sale)
{
    co_await DatabaseHelper::saveSaleLocally(offlineId, std::move(sale));
    co_await recountCurrent();
}

QCoro::Task<> OfflineSync::queuePayment(QString offlineId, Json payment)
{
    co_await DatabaseHelper::savePaymentLocally(offlineId, std::move(payment));
    co_await recountCurrent();
}

QCoro::Task<> retailqueueing::queueSale(QString offlineId, Json sale)
{
    return OfflineSync::queueSale(std::move(offlineId), std::move(sale));
}

QCoro::Task<> retailqueueing::queuePayment(QString offlineId, Json payment)
{
    return OfflineSync::queuePayment(std::move(offlineId), std::move(payment));
}

QCoro::Task<> OfflineSync::refreshPending()
{
    QPointer<OfflineSync> self(this);
    try {
        const int total = co_await DatabaseHelper::pendingTotal();
        // The count is read on the database's thread: the session may have ended meanwhile.
        if (!self)
            co_return;
        pendingCount.set(total);
        // Counted on the database's thread too: a long queue is no wait for the interface.
        auto counting =
            DatabaseHelper::onDiskThread([](QSqlDatabase&) { return RetailJournal::countIn(MoneyState::Refused); });
        auto refused = co_await counting;
        if (!self)
            co_return;
        refusedCount.set(refused.take());
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "offline queue: cannot count the rows:" << e.what();
    }
}

void OfflineSync::setPeriodForTest(int ms) { periodOverride() = ms; }
