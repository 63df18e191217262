#pragma once
#include <QObject>
#include <utility>

// Emits changed() when the value of an Observable changes; connect with a context object.
class ObservableNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// A process-wide value that views listen to ("static observable value").
template <typename T> class Observable {
public:
    explicit Observable(T initial = T{}) : _value(std::move(initial)) { }
    const T& value() const { return _value; }
    void set(T v)
    {
        if (v == _value)
            return;
        _value = std::move(v);
        Q_EMIT _notifier.changed();
    }
    // Sets without comparing (for values whose change is the event itself).
    void bump(T v)
    {
        _value = std::move(v);
        Q_EMIT _notifier.changed();
    }
    ObservableNotifier* notifier() { return &_notifier; }

private:
    T _value;
    ObservableNotifier _notifier;
};
