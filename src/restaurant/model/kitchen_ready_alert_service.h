#pragma once
#include "core/json.h"
#include "restaurant/model/alert_poll.h"
#include "server/api_service.h"
#include "session/account/latest_holder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

// Polls the kitchen status every 6 s while the restaurant home is shown. For
// each order that has just become ready it sounds the platform's alert and
// hands the order to the ready callback (the home shows a dialog). The first
// successful poll of the process only records the orders already ready; an
// order that stops being ready is forgotten and alerts again when it is ready
// once more. What it has seen and whether it is primed are the process's, not
// a session's: after a sign-out and a new restaurant sign-in, the first poll
// alerts for the orders that became ready in between. The shop session owns
// the service; what it remembers (`Memory`) is handed in by the application,
// which keeps it for the life of the process.
class KitchenReadyAlertService : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 6000;
    using ReadyCallback = std::function<void(const Json& order)>;

    // What the alerts remember across stops and sessions.
    struct Memory {
        QSet<QString> seen;  // the orders ready at the last successful poll
        bool primed = false;
    };

    explicit KitchenReadyAlertService(Memory& memory, QObject* parent = nullptr);

    // Starts the polls. With a `holder` (a home) they stop by themselves when
    // the latest holder goes: a home closing after a newer one opened leaves
    // them running.
    void start(QObject* holder = nullptr);
    void stop();
    bool isRunning() const { return _poll.isRunning(); }
    bool isPrimed() const;
    void setReadyCallback(ReadyCallback callback) { _onReady = std::move(callback); }
    bool hasReadyCallback() const { return bool(_onReady); }

    QCoro::Task<> _check();
    QCoro::Task<> _playTone();

    // Whether a kitchen order's status reads "ready" in any letter case.
    static bool isReady(const Json& order);

    void setIntervalForTest(int ms);  // 0 restores 6 s

private:
    Memory& _memory;
    ApiService _api;
    AlertPoll _poll;
    LatestHolder _holder;
    ReadyCallback _onReady;
};
