#pragma once
#include <QObject>
#include <functional>

// The object that last asked a session service to run. When it goes, the
// service is released; an older one going changes nothing (a newer home
// runs the service).
class LatestHolder {
public:
    void take(QObject* holder, QObject* service, std::function<void()> released)
    {
        if (!holder || holder == _holder)
            return;
        _holder = holder;
        QObject::connect(holder, &QObject::destroyed, service, [this, released = std::move(released)](QObject* gone) {
            if (gone != _holder)
                return;
            _holder = nullptr;
            released();
        });
    }

private:
    const QObject* _holder = nullptr;  // compared only, never used
};
