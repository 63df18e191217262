#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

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

// The restaurant queue upload: a cycle every 30 s for the life of the process
// (and on "Sync now") sends the queued sales, then the queued expenses.
// Cycles do nothing but flush the vault and recount while nobody is signed in
// or the terminal is in the retail skin. Customers are not uploaded here, and
// sales wait while customers are still queued. UI thread only.
class OfflineSyncService {
public:
    static constexpr int kIntervalMs = 30000;

    // (Re)starts the periodic cycle and recounts; returns at once.
    static void start();
    // One upload cycle; returns at once when a cycle is already running.
    static QCoro::Task<> syncNow();
    // Recounts the four queues into status().
    static QCoro::Task<> refreshStatus();
    static Observable<OfflineSyncStatus>& status();

    // Entries in a queue key holding the JSON text of a list; 0 otherwise.
    static int _count(const QString& key);

    static bool isCycleRunning();
    static bool isTimerActive();
    // Tests: a shorter period for the next start() (0 restores 30 s).
    static void setIntervalForTest(int ms);
    // Tests: stops the timer and forgets the state (the status included).
    static void resetForTest();
};
