#pragma once
#include "core/json.h"
#include "core/observable.h"
#include "offline/has_network.h"
#include "session/account/latest_holder.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class ShopSession;
struct OutboxCommand;

// The drainer of the retail offline queue: sales, direct payments and
// cash-outs that could not reach the server wait in DatabaseHelper's queues
// and are sent by drain(). Once started it drains at once, on every
// connectivity change that reports a connection, and every 45 s while rows
// wait. One drain runs at a time; a request for another returns 0.
//
// Rows are sent through the Outbox, a few at once. A row leaves its queue only
// when the server accepted it (accepted rows are removed together, every
// kRemoveEveryMs and at the end of a pass). A server that cannot be reached stops the drain; so
// does a 401 (the server forgot the session: sessionExpired turns true and the
// rows wait for a new sign-in, whose home drains at once). Any other refusal
// marks the row refused with the server's message (RetailJournal): it is shown
// to the cashier and never sent again, and it holds back none of the rows
// behind it. A row that fails its typed check (RetailMoneyRecord) is set aside
// and never sent. Any request that reaches the server after a failure starts
// a drain at once. Each row is read again just before it is sent, so a row
// deleted or queued anew during the drain is sent as it then stands, or not at all.
class OfflineSync : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 45'000;
    // Rows on their way at once (the money pool has six connections: two stay free for the counter).
    static constexpr int kParallel = 4;
    // Accepted rows leave the queue together at most this often (and at the end of a pass).
    static constexpr int kRemoveEveryMs = 250;
    // Rows read from the queue at once.
    static constexpr int kPageRows = 64;

    // The drainer of `session` (its shop session owns it); it counts the
    // waiting rows at once.
    explicit OfflineSync(ShopSession& session, QObject* parent = nullptr);
    ~OfflineSync() override;
    const ShopSession* session() const { return _session; }

    // Rows waiting in both queues.
    Observable<int> pendingCount{0};
    // Queued rows the server refused (kept, shown, never sent again).
    Observable<int> refusedCount{0};
    // True while a drain runs.
    Observable<bool> isSyncing{false};
    // True after the server answered a queued row with 401, until the next start().
    Observable<bool> sessionExpired{false};
    // Grows by 1 after every drain that sent at least one row.
    Observable<int> syncedTick{0};

    // Starts draining; on a drainer already started (a new home), drains at
    // once. With a `holder` (a home) it stops by itself when the latest holder
    // goes: a home closing after a newer one opened leaves it running.
    void start(QObject* holder = nullptr);
    void stop();
    bool isStarted() const { return _started; }

    // The number of rows sent; 0 when a drain is already running (this
    // drainer's or an ended session's) or there is no network.
    QCoro::Task<int> drain();
    // Queues, and recounts the current session's drainer. A database failure
    // reaches the caller (OfflineDbError) and the request is then not queued.
    static QCoro::Task<> queueSale(QString offlineId, Json sale);
    static QCoro::Task<> queuePayment(QString offlineId, Json payment);
    // Recounts both queues; a failed read leaves the count as it was.
    QCoro::Task<> refreshPending();
    // Whether the row has been sent and its answer is still awaited: the
    // server may keep it, so it must not be taken out of the queue as unsent.
    static bool isSending(const QString& offlineId);
    // Whether any drain holds the queue.
    static bool isDraining();
    // A sign-out began: a running drain sends no further row (the one on its
    // way is answered and stays queued unless accepted), and none starts,
    // until the next session's drainer is made, a home starts one again, or
    // the sign-out is called off.
    static void holdForSignOut();
    static void releaseSignOutHold();

    // Tests: a shorter period for the drain timer (0 restores 45 s).
    static void setPeriodForTest(int ms);

private:
    enum class Pass { Stop, Go };
    // Sends one row; returns Stop when the server could not be reached. Safe
    // when the drainer dies while the row is on its way.
    static QCoro::Task<Pass> _sendRow(QPointer<OfflineSync> self, OutboxCommand command, int* sent,
                                      QStringList* accepted);
    QCoro::Task<int> _finish(int sent);

    QMetaObject::Connection _connectivitySub;
    QMetaObject::Connection _reachSub;
    QPointer<QTimer> _timer;
    const ShopSession* _session;  // asked only whether it ended
    LatestHolder _holder;
    bool _started = false;
};
