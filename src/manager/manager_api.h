#pragma once
#include "core/json.h"
#include "server/request_frame.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class ShopSession;

// The failure of every manager request: the text to show unchanged and
// whether the server refused the manager pass code (HTTP 403).
class ManagerApiException : public std::exception {
public:
    explicit ManagerApiException(QString message, bool rejected = false)
        : message(std::move(message)), rejected(rejected), _what(this->message.toStdString())
    {
    }
    const char* what() const noexcept override { return _what.c_str(); }

    QString message;
    bool rejected = false;

private:
    std::string _what;
};

// The client of the manager part of the back office (API base + "/retail-manager").
// Every call is made for the console's Session: it reads that session's token
// and the held pass code when it is sent, waits at
// most 20 s, never retries, and either returns the reply map or throws
// ManagerApiException. The pass code lives in memory only and is never logged.
class ManagerApi {
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr const char* kPasscodeHeader = "X-Manager-Passcode";
    static constexpr const char* kClientIdHeader = ::kClientIdHeader;
    // Reply bodies from this size on are decoded on a worker thread.
    static constexpr qsizetype kWorkerDecodeFrom = 300000;

    // The signed-in session a console's requests are made for, handed down by
    // what opened the console; the token is read when each request is sent.
    struct Session {
        std::function<std::optional<QString>()> token;
        // The token of `shop` while it lives; the stored session keys' token
        // without one (none given, or signed out while the console is open).
        static Session of(ShopSession* shop);
    };

    // The pass code of the last successful unlock; nothing when none is held.
    static std::optional<QString> passcode;
    // "business" of the last successful unlock ("" when it had none).
    static QString businessName;

    static QString base();

    static QCoro::Task<void> unlock(Session session, QString passcode);
    // Query keys in order: range, from and to when given, q (trimmed) when not
    // empty, page.
    static QCoro::Task<Json> overview(Session session, QString range, QString from = {}, QString to = {},
                                      QString q = {}, int page = 1);
    static QCoro::Task<Json> sale(Session session, qint64 id);
    static QCoro::Task<Json> products(Session session);
    // The writes that add, flip or remove something: with a client id, the request
    // carries it as "Idempotency-Key" (the body stays as given), so the server
    // can tell a repeated attempt from a new one.
    static QCoro::Task<Json> createProduct(Session session, Json body, QString clientId = {});
    static QCoro::Task<Json> updateProduct(Session session, qint64 id, Json body);
    static QCoro::Task<Json> addStock(Session session, qint64 id, Json body, QString clientId = {});
    static QCoro::Task<Json> togglePos(Session session, qint64 id, QString clientId = {});
    static QCoro::Task<Json> saveCombo(Session session, Json body, QString clientId = {});
    static QCoro::Task<Json> removeCombo(Session session, qint64 id, QString clientId = {});
    static QCoro::Task<Json> saveAddons(Session session, Json body);
    static QCoro::Task<Json> applyBulkAddons(Session session, Json body);
    static QCoro::Task<Json> _get(Session session, QString path);
    static QCoro::Task<Json> _post(Session session, QString path, Json body);

    // Authorization (when a token is stored), Accept, Content-Type for JSON
    // bodies, and the pass code while one is held.
    static HeaderList _headers(const Session& session, bool json = false);
    // The reply map of a status and body, or the exception it stands for.
    static Json _decode(int status, const QByteArray& body);
    // Runs one request under the 20 s limit and decodes it (a large body off
    // the interface thread).
    static QCoro::Task<Json> _send(ApiRequest request);

private:
    static QCoro::Task<Json> _request(Session session, QByteArray verb, QString path, std::optional<Json> body,
                                      QString query = {}, QString clientId = {});
};
