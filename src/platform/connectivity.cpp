/*
 * Turns Qt's network information into lists of connection kinds and keeps the process-wide monitor
 * that serves them. The platform monitor is built at the first request; it reads the state afresh
 * for each question and emits changed when Qt reports a change.
 */
#include "platform/connectivity.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcConnectivity, "pos.platform.connectivity")

namespace {

QString kindOf(QNetworkInformation::TransportMedium m)
{
    switch (m) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInformation::TransportMedium::WiFi:
        return QStringLiteral("wifi");
    case QNetworkInformation::TransportMedium::Cellular:
        return QStringLiteral("mobile");
    case QNetworkInformation::TransportMedium::Bluetooth:
        return QStringLiteral("bluetooth");
    default:
        return QStringLiteral("other");
    }
}

// The platform's monitor over QNetworkInformation. Without a backend, or
// while the backend does not know yet, it cannot tell.
class PlatformConnectivity : public ConnectivityMonitor {
public:
    PlatformConnectivity()
    {
        // instance() is null until a backend has been loaded; a monitor built later in the same
        // process finds it there.
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            qCInfo(lcConnectivity) << "no network information backend; counting as connected";
            return;
        }
        auto* info = QNetworkInformation::instance();
        if (!info)
            return;
        // Nothing is emitted while the state is unknown, so listeners keep their last answer. One
        // change of network may set off both signals and so report the same kinds twice.
        auto report = [this] {
            if (auto kinds = currentKinds())
                Q_EMIT changed(*kinds);
        };
        connect(info, &QNetworkInformation::reachabilityChanged, this, report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    }

    std::optional<QStringList> currentKinds() const override
    {
        auto* info = QNetworkInformation::instance();
        if (!info)
            return std::nullopt;
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            return std::nullopt;
        case QNetworkInformation::Reachability::Disconnected:
            return QStringList{QStringLiteral("none")};
        // Local and site reachability count as connected too, not only a way to the internet. An
        // unknown medium becomes "other", which still counts as a connection.
        default:
            return QStringList{kindOf(info->transportMedium())};
        }
    }
};

std::shared_ptr<ConnectivityMonitor>& currentMonitor()
{
    static std::shared_ptr<ConnectivityMonitor> m;
    return m;
}

}  // namespace

ConnectivityMonitor* Connectivity::monitor()
{
    // The static pointer owns the monitor, so a caller's raw pointer may dangle after install.
    if (!currentMonitor())
        currentMonitor() = std::make_shared<PlatformConnectivity>();
    return currentMonitor().get();
}

bool Connectivity::anyConnection(const QStringList& kinds)
{
    // An empty list gives false; "none" together with "wifi" gives true.
    for (const QString& k : kinds)
        if (k != QLatin1String("none"))
            return true;
    return false;
}

void Connectivity::install(std::shared_ptr<ConnectivityMonitor> monitor) { currentMonitor() = std::move(monitor); }
