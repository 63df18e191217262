#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// What the platform says about network connections. A kind is one of
// "none", "ethernet", "wifi", "mobile", "bluetooth" or "other"; "none" means
// no connection at all.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current connection kinds; nothing when the platform cannot tell.
    virtual std::optional<QStringList> currentKinds() const = 0;

Q_SIGNALS:
    // The connection kinds after a change.
    void changed(const QStringList& kinds);
};

// The process-wide monitor: QNetworkInformation unless a test installed its own.
class Connectivity {
public:
    static ConnectivityMonitor* monitor();
    // Whether any kind in the list is not "none".
    static bool anyConnection(const QStringList& kinds);
    // Replaces the monitor (tests); nullptr goes back to the platform's.
    static void install(std::shared_ptr<ConnectivityMonitor> monitor);
    static void resetForTest() { install(nullptr); }
};

// A monitor that tests drive: it reports the kinds it is given and emits
// changed() on every setKinds().
class ManualConnectivity : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit ManualConnectivity(QStringList kinds = {QStringLiteral("wifi")}) : _kinds(std::move(kinds)) { }

    std::optional<QStringList> currentKinds() const override { return _kinds; }
    void setKinds(const QStringList& kinds)
    {
        _kinds = kinds;
        Q_EMIT changed(kinds);
    }
    // Makes currentKinds() fail (the platform cannot tell).
    void setUnknown() { _kinds.reset(); }

private:
    std::optional<QStringList> _kinds;
};
