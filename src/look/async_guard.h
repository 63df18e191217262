#pragma once
#include "look/glass_button.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>

// Runs an asynchronous action at most once at a time, tells its control
// when it is busy, and keeps an error of the action from escaping: the error
// goes to the application's error reporter and the guard carries on.
class AsyncGuard : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;
    using Reporter = std::function<void(std::exception_ptr error, const QString& context)>;  // corocallback's
    static constexpr const char* kContext = "while running a guarded retail action";

    AsyncGuard(Action action, QObject* parent = nullptr);
    void setAction(Action action) { _action = std::move(action); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool isBusy() const { return _busy; }
    // Whether a tap may start the action now (enabled and not busy).
    bool canRun() const { return _enabled && !_busy; }
    // Starts the action unless one is running; completes when that run is over.
    QCoro::Task<> run();

    // The application-wide error reporter (a log line by default), the one
    // corocallback::whileAlive reports to as well.
    static void setReporter(Reporter r);
    static void report(std::exception_ptr error, const QString& context);

Q_SIGNALS:
    // Busy or enabled changed: the control redraws.
    void changed();

private:
    Action _action;
    bool _enabled = true;
    bool _busy = false;
};

// The retail gradient button driven by an AsyncGuard: active while idle and
// enabled, a spinner at 0.55 while busy, its label at 0.55 while disabled.
class AsyncActionButton : public GlassButton {
    Q_OBJECT
public:
    struct Options {
        AsyncGuard::Action action;
        QString label;
        QString busyLabel;  // `label` when empty
        QString icon;
        double height = 52;
        QList<QColor> colors;  // the button's own when empty
        double fontSize = 15;
        bool enabled = true;
    };
    explicit AsyncActionButton(Options o, QWidget* parent = nullptr);
    AsyncGuard* guard() const { return _guard; }
    void setActionEnabled(bool enabled);
    // New label, colours or action for the same guard: a run in progress stays busy.
    void setButtonOptions(Options o);

private:
    void refresh();
    Options _o;
    AsyncGuard* _guard;
};
