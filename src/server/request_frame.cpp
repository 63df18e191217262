#include "server/request_frame.h"

#include "server/server_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kReadPieceBytes = 256 * 1024;

struct FrameState {
    QPointer<QNetworkAccessManager> network;
    QPointer<QNetworkAccessManager> moneyNetwork;
    QPointer<ServerReach> reach;
    bool down = false;  // the last request failed in transport
    double timeoutScale = 1.0;
};

FrameState& frameState()
{
    static FrameState s;
    return s;
}

// The charset named in a Content-Type header, lower case; "" when none.
QByteArray charsetOf(const QByteArray& contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray cs = part.mid(8).trimmed().toLower();
            if (cs.size() >= 2 && cs.startsWith('"') && cs.endsWith('"'))
                cs = cs.mid(1, cs.size() - 2);
            return cs;
        }
    }
    return {};
}

// Reply text as UTF-8: decoded by its declared charset, UTF-8 when none is given.
QByteArray toUtf8(const QByteArray& raw, const QByteArray& contentType)
{
    const QByteArray cs = charsetOf(contentType);
    if (cs.isEmpty() || cs == "utf-8" || cs == "utf8")
        return raw;
    QStringDecoder decoder(cs.constData());
    if (!decoder.isValid())
        return raw;
    const QString text = decoder.decode(raw);
    return text.toUtf8();
}

// Certificates are validated normally; no exception is ever configured. Set
// before the first manager exists, so before any request can leave (it loads
// the TLS library, so it is not done at start-up ahead of the first frame).
void requireVerifiedPeers()
{
    static const bool done = [] {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QSslConfiguration::setDefaultConfiguration(ssl);
        return true;
    }();
    Q_UNUSED(done);
}

// Where a request goes, for the log: the path only, never headers or bodies.
QString logTarget(const QString& url) { return QUrl(url).path(); }

}  // namespace

HeaderList headersFor(HeaderSet set, const std::optional<QString>& token)
{
    HeaderList h;
    const bool auth = set != HeaderSet::Form && token.has_value();
    const bool jsonBody = set == HeaderSet::JsonBodyJsonReply || set == HeaderSet::JsonBody;
    const bool acceptJson =
        set == HeaderSet::JsonBodyJsonReply || set == HeaderSet::JsonReply || set == HeaderSet::Form;
    if (jsonBody)
        h.emplace_back("Content-Type", "application/json");
    if (set == HeaderSet::Form)
        h.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    if (acceptJson)
        h.emplace_back("Accept", "application/json");
    if (auth)
        h.emplace_back("Authorization", "Bearer " + token->toUtf8());
    return h;
}

QNetworkAccessManager* RequestFrame::network()
{
    auto& s = frameState();
    if (!s.network) {
        requireVerifiedPeers();
        s.network = new QNetworkAccessManager(QCoreApplication::instance());
        // Certificates are validated normally: no sslErrors handler ever ignores one.
    }
    return s.network;
}

QNetworkAccessManager* RequestFrame::moneyNetwork()
{
    auto& s = frameState();
    if (!s.moneyNetwork) {
        requireVerifiedPeers();
        s.moneyNetwork = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return s.moneyNetwork;
}

ServerReach* RequestFrame::reach()
{
    auto& s = frameState();
    if (!s.reach)
        s.reach = new ServerReach;
    if (!s.reach->parent() && QCoreApplication::instance())
        s.reach->setParent(QCoreApplication::instance());
    return s.reach;
}

void RequestFrame::dropConnections()
{
    if (auto* n = frameState().network.data())
        n->clearConnectionCache();
    if (auto* n = frameState().moneyNetwork.data())
        n->clearConnectionCache();
}

void RequestFrame::setTimeoutScaleForTest(double scale) { frameState().timeoutScale = scale > 0 ? scale : 1.0; }

int RequestFrame::effectiveTimeoutMs(int timeoutMs)
{
    return std::max(1, int(std::lround(timeoutMs * frameState().timeoutScale)));
}

QCoro::Task<HttpOutcome> RequestFrame::send(ApiRequest request)
{
    HttpOutcome out;
    const QUrl url(request.url);
    if (!url.isValid() || url.scheme().isEmpty()) {
        out.error = QStringLiteral("Invalid address");
        qCWarning(lcServer).noquote() << request.verb << "request not sent: invalid address";
        co_return out;
    }
    QNetworkRequest nr(url);
    for (const auto& [name, value] : request.headers)
        nr.setRawHeader(name, value);
    // A redirect is reported, never followed: a body is not sent to another
    // address, and the token never leaves for another host.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager* manager = request.movesMoney ? moneyNetwork() : network();
    QNetworkReply* reply = request.body.isEmpty() && request.verb != "POST"
        ? manager->sendCustomRequest(nr, request.verb)
        : manager->sendCustomRequest(nr, request.verb, request.body);
    QPointer<QNetworkReply> guard(reply);
    // A large body comes a piece a turn: the network thread holds back the
    // rest until this thread has taken what it holds.
    reply->setReadBufferSize(kReadPieceBytes);

    const int timeoutMs = request.timeoutMs ? effectiveTimeoutMs(*request.timeoutMs) : kCeilingMs;
    const qint64 cap = std::max<qint64>(0, request.replyCap);
    bool timedOut = false;
    bool tooLarge = false;
    bool sent = false;
    QTimer clock;
    clock.setSingleShot(true);
    // Also read as each piece arrives: a reply that keeps the thread busy with
    // its pieces still ends on time.
    QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&clock, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();  // frees the connection; a request not yet sent never leaves
    });
    // The time counts again from the moment the request left: waiting for a
    // connection does not eat into the server's time.
    QObject::connect(reply, &QNetworkReply::requestSent, &clock, [&sent, &clock, &deadline, timeoutMs] {
        if (!sent) {
            sent = true;
            clock.start(timeoutMs);
            deadline.setRemainingTime(timeoutMs);
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &clock, [&sent](qint64 done, qint64) {
        if (done > 0)
            sent = true;
    });
    // The body is taken as it arrives: a catalogue of several megabytes read
    // in one piece at the end is one long copy on this thread. Each piece is
    // read straight into the body, not copied through a buffer of its own.
    QByteArray received;
    // While a poll's reply matches its last body it is read through one
    // small piece and compared, never copied whole: an unchanged day of
    // megabytes costs no new body.
    const QByteArray& likely = request.likelyBody;
    bool matching = !likely.isEmpty();
    qsizetype matched = 0;
    QByteArray piece;
    auto stopMatching = [&received, &matching, &matched, &piece, &likely](qint64 length) {
        matching = false;
        received.reserve(std::max<qsizetype>(matched, qsizetype(std::max<qint64>(0, length))));
        received.append(likely.constData(), matched);
        piece = QByteArray();
    };
    auto takeArrived = [&](bool finished = false) {
        if (timedOut || tooLarge)
            return;
        if (!finished && deadline.hasExpired()) {
            timedOut = true;
            reply->abort();
            return;
        }
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const qint64 available = reply->bytesAvailable();
        const qsizetype held = matching ? matched : received.size();
        if (length > cap || held + std::max<qint64>(0, available) > cap) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (matching && length > 0 && length != likely.size())
            stopMatching(length);
        if (!matching && received.isEmpty() && length > 0)
            received.reserve(qsizetype(length));
        if (available <= 0)
            return;
        if (matching) {
            piece.resize(qsizetype(available));
            const qint64 got = std::max<qint64>(0, reply->read(piece.data(), available));
            if (matched + got <= likely.size() &&
                std::memcmp(likely.constData() + matched, piece.constData(), size_t(got)) == 0) {
                matched += qsizetype(got);
                return;
            }
            const QByteArray differing = piece.left(qsizetype(got));
            stopMatching(length);
            received.append(differing);
            return;
        }
        const qsizetype at = received.size();
        received.resize(at + qsizetype(available));
        const qint64 got = reply->read(received.data() + at, available);
        received.resize(at + qsizetype(std::max<qint64>(0, got)));
    };
    QObject::connect(reply, &QIODevice::readyRead, &clock, [&takeArrived] { takeArrived(); });
    // A length past the cap is known before the body comes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &clock, [&takeArrived] { takeArrived(); });
    clock.start(timeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    clock.stop();

    auto& s = frameState();
    if (!guard) {
        out.error = QStringLiteral("The request was aborted");
        s.down = true;
        co_return out;
    }
    out.sent = sent;
    // What is left of a reply that finished on its own.
    takeArrived(true);
    if (tooLarge) {
        reply->deleteLater();
        out.sent = true;
        out.tooLarge = true;
        out.error = QStringLiteral("The server's reply was larger than %1 MB; it was not read").arg(cap >> 20);
        qCWarning(lcServer).noquote() << request.verb << logTarget(request.url) << "reply past its cap of" << cap
                                      << "bytes: aborted";
        s.down = true;
        co_return out;
    }
    if (timedOut) {
        reply->deleteLater();
        out.timedOut = true;
        out.error = sent
            ? QStringLiteral("The request timed out after %1 ms").arg(timeoutMs)
            : QStringLiteral("No connection was free within %1 ms; the request was not sent").arg(timeoutMs);
        qCInfo(lcServer).noquote() << request.verb << logTarget(request.url)
                                   << (sent ? "timed out after" : "not sent: timed out waiting") << timeoutMs << "ms";
        s.down = true;
        co_return out;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        out.reached = true;
        out.sent = true;
        out.status = status.toInt();
        out.contentType = reply->rawHeader("Content-Type");
        // Cut short of the last body, the reply is what matched of it.
        if (matching && matched != likely.size())
            stopMatching(0);
        // Matched whole, the bytes that came are the last body's.
        out.body = toUtf8(matching ? likely : received, out.contentType);
        out.sameAsLikely = matching && out.body.constData() == likely.constData();
        qCDebug(lcServer).noquote() << request.verb << logTarget(request.url) << "->" << out.status;
        if (out.status >= 500) {
            s.down = true;  // a gateway's answer: the server itself was not reached
        } else if (out.ok2xx() && s.down) {
            s.down = false;
            Q_EMIT reach()->reconnected();
        }
        const bool carriedToken = std::any_of(request.headers.begin(), request.headers.end(),
                                              [](const auto& h) { return h.first == "Authorization"; });
        if (carriedToken && out.status == 401 && tokenUnknown(out.status, json::parse(out.body).value_or(Json()))) {
            qCInfo(lcServer).noquote() << request.verb << logTarget(request.url)
                                       << "-> 401: the server no longer knows this session";
            Q_EMIT reach()->sessionRejected();
        }
    } else {
        out.error = reply->errorString();
        qCInfo(lcServer).noquote() << request.verb << logTarget(request.url) << "failed:" << out.error;
        s.down = true;
    }
    reply->deleteLater();
    co_return out;
}

std::optional<Json> decodeObject(const HttpOutcome& outcome, QString* error)
{
    const QByteArray& b = outcome.body;
    QString detail;
    auto parsed = json::parse(b, &detail);
    if (parsed && parsed->is_object())
        return std::move(*parsed);
    if (parsed)
        detail = QStringLiteral("not a JSON object");
    // The cashier reads a plain sentence; the decoder's own words go to the log (never the body).
    qCInfo(lcServer).noquote() << "reply of status" << outcome.status << "(" << b.size()
                               << "bytes) not read:" << detail;
    if (error)
        *error = kUnreadableReply;
    return std::nullopt;
}

bool tokenUnknown(int status, const Json& reply)
{
    if (status != 401 || !reply.is_object())
        return false;
    return json::textOr(json::member(reply, "message"), QString())
               .trimmed()
               .compare(QStringLiteral("Unauthenticated."), Qt::CaseInsensitive) == 0;
}

QByteArray formBody(const std::vector<std::pair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& [key, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString pathSegment(const QString& segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }
