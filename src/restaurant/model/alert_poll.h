#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QTimer;

// The polls of an alert service: `tick` at once on start, then every
// interval while started, one poll at a time; a stop drops the reply of a
// poll begun before it (no tone after sign-out). The service owns it.
class AlertPoll {
public:
    AlertPoll(QObject* owner, int intervalMs, std::function<void()> tick);

    // False when started already.
    bool start();
    void stop();
    bool isRunning() const { return _running; }
    // Tests: a shorter period (0 restores the service's own).
    void setIntervalForTest(int ms);

    // What a poll holds while it runs: the next tick is skipped until it ends.
    class Turn {
    public:
        Turn(const Turn&) = delete;
        Turn(Turn&& other) noexcept;
        ~Turn();
        // No stop came since the poll began (and the service is there).
        bool current() const;

    private:
        friend class AlertPoll;
        explicit Turn(AlertPoll& poll);
        QPointer<QObject> _owner;
        AlertPoll* _poll;
        int _stops;
    };
    // A poll's turn; none while one is on its way.
    std::optional<Turn> begin();

private:
    QObject* _owner;
    std::function<void()> _tick;
    QPointer<QTimer> _timer;
    int _defaultMs;
    int _intervalMs;
    bool _running = false;
    bool _busy = false;
    int _stops = 0;
};
