#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <optional>

class QTimer;
class ShopSession;

// What the restaurant drawer's offline tile shows: the entries waiting in the
// four restaurant queues, the time of the last complete upload and whether a
// cycle is running.
struct OfflineSyncStatus {
    int sales = 0;            // ResQueue::Sales
    int expenses = 0;         // ResQueue::Expenses
    int customers = 0;        // offline_customers
    int pendingPayments = 0;  // pending_payment_sales
    // When a cycle that had something to upload last left sales and expenses
    // empty; nothing before the first such cycle of the process.
    std::optional<QDateTime> lastSync;
    bool syncing = false;

    bool operator==(const OfflineSyncStatus&) const = default;
};

// The restaurant queue upload of a restaurant session (a member of its
// RestaurantShop): once started (by the restaurant home), a cycle every 30 s
// (and on "Sync now") sends the queued sales, then the queued expenses, with
// the session's token. Cycles do nothing but flush the vault and recount
// while the session holds no token or its account is not a restaurant's.
// Customers are not uploaded here, and sales wait while customers are still
// queued. A cycle on its way when the loop goes ends by itself. UI thread only.
class OfflineSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 30000;

    explicit OfflineSyncService(const ShopSession& session, QObject* parent = nullptr);
    ~OfflineSyncService() override;

    // (Re)starts the periodic cycle and recounts; returns at once.
    void start();
    // Stops the periodic cycle (a cycle on its way ends by itself).
    void stop();
    // One upload cycle; returns at once when a cycle is already running.
    QCoro::Task<> syncNow();
    // Recounts the four queues into status().
    void refreshStatus();
    Observable<OfflineSyncStatus>& status() { return _status; }

    // The till's restaurant queues changed (a sale queued, an upload run
    // ended): every loop recounts.
    static void queuesChanged();

    // Entries in a queue key holding the JSON text of a list; 0 otherwise.
    static int _count(const QString& key);

    bool isCycleRunning() const { return _running; }
    bool isTimerActive() const;
    // Tests: a shorter period for the next start() (0 restores 30 s).
    void setIntervalForTest(int ms);

private:
    bool uploadsAllowed() const;

    const ShopSession& _session;
    QTimer* _timer = nullptr;
    std::optional<QDateTime> _lastComplete;
    bool _running = false;
    int _intervalMs = kIntervalMs;
    Observable<OfflineSyncStatus> _status;
};
