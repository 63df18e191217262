#pragma once
#include <QHostAddress>
#include <QString>

// Settings for the outside world, fixed per deployment. Each has a default
// and an environment variable that overrides it (listed in the README).
//   POS_API_BASE_URL    back-office API base URL (server root + API prefix)
//   POS_PEER_BROADCAST  address:port of the terminal broadcast
//   POS_GEOCODE_URL     base URL of the reverse address lookup
//   POS_PEER_KEY        shared key signing the terminal broadcast (empty: unsigned)
class Deployment {
public:
    static QString apiBaseUrl();
    static QHostAddress peerBroadcastAddress();
    static quint16 peerBroadcastPort();
    static QString geocodeUrl();
    // UTF-8 bytes of POS_PEER_KEY; empty by default.
    static QByteArray peerKey();

    static const char* const kDefaultApiBaseUrl;
    static const char* const kDefaultPeerBroadcast;
    static const char* const kDefaultGeocodeUrl;

    // Tests set values directly; an empty text falls back to env/default.
    static void overrideApiBaseUrl(const QString& url);
    static void overridePeerBroadcast(const QString& hostPort);
    static void overrideGeocodeUrl(const QString& url);
    static void overridePeerKey(const QString& key);
    static void clearOverrides();
};
