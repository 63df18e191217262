/*
 * Resolves a deployment's addresses and key afresh on each call: an override wins, then the
 * environment variable, then, except for the key, the built-in default. The overrides live in one
 * process-wide struct, so a setter takes effect from the next getter call on. Broadcast address
 * and port are parsed separately from the same text, so a malformed half falls back without losing
 * the other.
 */
#include "core/deployment.h"

#include <QtGlobal>

const char* const Deployment::kDefaultApiBaseUrl = "https://backoffice.quillfern.example/api";
const char* const Deployment::kDefaultPeerBroadcast = "255.255.255.255:8888";
const char* const Deployment::kDefaultGeocodeUrl = "https://nominatim.openstreetmap.org";

namespace {
struct Overrides {
    QString api, peer, geocode, peerKey;
};
Overrides& ov()
{
    static Overrides o;
    return o;
}

QString pick(const QString& over, const char* env, const char* def)
{
    if (!over.isEmpty())
        return over;
    const QString e = qEnvironmentVariable(env).trimmed();
    return e.isEmpty() ? QString::fromLatin1(def) : e;
}

QString trimSlash(QString s)
{
    // Drops repeated slashes too: "host/api//" becomes "host/api".
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

QString peerText() { return pick(ov().peer, "POS_PEER_BROADCAST", Deployment::kDefaultPeerBroadcast); }
}  // namespace

QString Deployment::apiBaseUrl() { return trimSlash(pick(ov().api, "POS_API_BASE_URL", kDefaultApiBaseUrl)); }

QHostAddress Deployment::peerBroadcastAddress()
{
    const QString t = peerText();
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    QHostAddress a(colon < 0 ? t : t.left(colon));
    // A host that is not a numeric address, such as a name, parses to null and gives the general
    // broadcast address.
    return a.isNull() ? QHostAddress(QHostAddress::Broadcast) : a;
}

quint16 Deployment::peerBroadcastPort()
{
    const QString t = peerText();
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon < 0 ? 0 : t.mid(colon + 1).toUInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(8888);
}

QString Deployment::geocodeUrl() { return trimSlash(pick(ov().geocode, "POS_GEOCODE_URL", kDefaultGeocodeUrl)); }

QByteArray Deployment::peerKey()
{
    return (ov().peerKey.isEmpty() ? qEnvironmentVariable("POS_PEER_KEY") : ov().peerKey).toUtf8();
}

void Deployment::overrideApiBaseUrl(const QString& url) { ov().api = url; }
void Deployment::overridePeerBroadcast(const QString& hostPort) { ov().peer = hostPort; }
void Deployment::overrideGeocodeUrl(const QString& url) { ov().geocode = url; }
void Deployment::overridePeerKey(const QString& key) { ov().peerKey = key; }
void Deployment::clearOverrides() { ov() = {}; }
