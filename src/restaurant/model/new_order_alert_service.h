#pragma once
#include "core/json.h"
#include "restaurant/model/alert_poll.h"
#include "server/api_service.h"
#include "session/account/latest_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// Watches the live tables for new special orders (app orders, delivery,
// pickup, aggregator channels) every 5 s while the restaurant home is shown
// and plays the new-order chime. The first successful poll of the process
// only records what is already there; an order id sounds at most once in the
// life of the process. What it has seen, whether it is primed and when the
// chime last sounded are the process's, not a session's: after a sign-out and
// a new restaurant sign-in, the first poll sounds for the orders that arrived
// in between. The chime never sounds twice within 3 s, whoever asks for it.
// The shop session owns the service; what it remembers (`Memory`) is handed
// in by the application, which keeps it for the life of the process.
class NewOrderAlertService : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr qint64 kToneGapMs = 3000;
    static constexpr const char* kSoundFile = "notification.mp3";
    static constexpr const char* kAsset = ":/assets/notification.mp3";
    // The sound file's path reaches the player script through this variable,
    // so no path text is ever parsed as script.
    static constexpr const char* kPathVariable = "QUILLFERN_ALERT_SOUND";

    // What the alerts remember across stops and sessions.
    struct Memory {
        QSet<QString> seen;  // never pruned
        bool primed = false;
        std::optional<QDateTime> lastTone;
    };

    explicit NewOrderAlertService(Memory& memory, QObject* parent = nullptr);

    // What a live-tables reader (the order screen, the table board) is handed:
    // this service takes its replies and plays the chime for it while it lives.
    std::function<void(const Json* special)> liveTablesHook();
    std::function<void()> toneHook();

    // Starts the polls. With a `holder` (a home) they stop by themselves when
    // the latest holder goes: a home closing after a newer one opened leaves
    // them running.
    void start(QObject* holder = nullptr);
    void stop();
    bool isRunning() const { return _poll.isRunning(); }
    bool isPrimed() const;

    // One poll. While someone else hands over the live tables it read (the
    // table board polls them every 2 s), a tick takes that instead of asking.
    QCoro::Task<> _check();
    // The "special" list of a live-tables reply another reader got (a null
    // value when the reply had none), or nullptr for a reply byte for byte
    // the same as the last one it handed over. Ignored while stopped.
    void takeSpecialOrders(const Json* special);
    // The chime, unless one was played less than 3 s ago.
    QCoro::Task<> playTone();
    // The chime itself: the sound file copied once into the app-support
    // folder, played by a hidden PowerShell on Windows and in-process
    // elsewhere; the platform's alert sound when the file cannot be prepared.
    QCoro::Task<> _playWindowsToneFallback();

    // Whether a live-tables "special" entry is an order to alert for.
    static bool counts(const Json& entry);
    // The fixed PowerShell script; it reads the path from kPathVariable.
    static QString playerScript();

    // Tests: a shorter poll period (0 restores 5 s) and another asset path ("" restores it).
    void setIntervalForTest(int ms);
    static void setAssetForTest(const QString& path);

private:
    std::optional<QString> _prepareSoundFile();
    // Steps after the reply: records the orders, primes, sounds for new ones.
    void _takeSpecial(const Json& special);

    Memory& _memory;
    ApiService _api;
    AlertPoll _poll;
    LatestHolder _holder;
    bool _handedOver = false;  // a reply came from another reader since the last tick
    bool _tookReply = false;   // a handed-over reply was read since start()
};
