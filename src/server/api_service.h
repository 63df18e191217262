#pragma once
#include "core/json.h"
#include "server/reply_reader.h"
#include "server/request_frame.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// What a successful password sign-in hands to the session layer after the
// session keys are written: the shop's details (each nothing when the reply
// has none) and the account to restore parked offline data for.
struct SignedInAccount {
    QString email;     // as passed to login, trimmed
    QString userName;  // data.user.name
    std::optional<QString> businessName, businessAddress, businessMobile, businessGst;
};

// Steps that belong to layers above the server client, installed once by the
// application's composition root. A step left empty is skipped.
struct ApiHooks {
    // After sign-in wrote the session keys: save the business details, then
    // merge back the offline data parked for the account.
    std::function<QCoro::Task<>(SignedInAccount)> afterSignIn;
    // The `business` member of a successful retail catalogue load.
    std::function<QCoro::Task<>(Json business)> saveBusinessDetails;
    // The token of the open session (kept in memory once unsealed); true asks
    // for auth_token alone. Unset: the stored keys are read on every request.
    std::function<std::optional<QString>(bool authTokenOnly)> sessionToken;
};

// The client of the back-office server. Stateless: construct one where needed;
// two instances behave the same. Every method sends one request, waits at most
// its time-out, and never throws: a failure becomes the method's failure result.
//
// Results: retail and sign-in maps are judged by `success`, restaurant maps by
// `status`; both carry `message`. Reads that can give nothing return optional.
class ApiService {
public:
    ApiService() = default;

    static void installHooks(ApiHooks hooks);
    static void resetHooksForTest();

    // --- Sign-in, session and retail ---------------------------------------

    // POST /login (form, 20 s). On success writes the session keys, then runs the
    // afterSignIn hook. {success, message}; message is a text when success is false.
    QCoro::Task<Json> login(QString email, QString password) const;
    // POST /logout (R, 6 s): tells the server the session ends. Its outcome is
    // ignored; the rest of the sign-out lives in the session layer.
    QCoro::Task<> postLogout() const;
    // GET /pos/data: the retail catalogue (success, products, customers).
    QCoro::Task<Json> fetchPosData() const;
    // The retail requests that move money, read by readReply: a sale
    // (POST /pos/sale), a direct payment (/pos/direct-payment) or a cash-out
    // (/pos/transfer); `body` is sent as it is and carries its offline_id.
    enum class RetailCommand { Sale, DirectPayment, CashOut };
    QCoro::Task<ServerAnswer> postRetailCommand(RetailCommand kind, Json body) const;

    QCoro::Task<Json> submitSale(Json sale) const;
    QCoro::Task<Json> submitDirectPayment(Json payment) const;
    QCoro::Task<Json> submitCashOut(QString source, QString remarks, QString offlineId, double amount) const;
    QCoro::Task<Json> fetchDailyStats() const;
    QCoro::Task<Json> fetchSalesHistory() const;
    QCoro::Task<Json> deleteSale(QString id) const;
    // `address` is sent trimmed, only when given and not blank.
    // `clientId` (fixed when the form opens) goes as kClientIdHeader on every
    // attempt: a reply lost on the way and sent again makes one customer.
    QCoro::Task<Json> createCustomer(QString name, QString mobile, std::optional<QString> address = std::nullopt,
                                     QString clientId = QString()) const;
    // The kitchen's `orders` list, or nothing.
    QCoro::Task<std::optional<Json>> fetchKitchenStatus() const;

    // --- Restaurant -------------------------------------------------------

    QCoro::Task<Json> postCustomerTransaction(qint64 customerId, QString description, QString type, double amount,
                                              QString method = QStringLiteral("cash")) const;
    QCoro::Task<Json> submitResSale(Json sale) const;
    QCoro::Task<Json> submitResExpense(Json expense) const;
    // `note` goes as null when there is none.
    QCoro::Task<Json> setCustomerSuspicious(qint64 customerId, std::optional<QString> note, bool suspicious) const;
    QCoro::Task<Json> syncOfflineResSales(Json sales) const;
    // The same upload classified ("status" says yes; the reply carries synced_ids).
    QCoro::Task<ServerAnswer> uploadOfflineResSales(Json sales) const;
    QCoro::Task<Json> syncOfflineResExpenses(Json expenses) const;
    // The whole reply object, or nothing.
    QCoro::Task<std::optional<Json>> fetchResSalesHistory() const;
    // The reply's `data` object, or nothing.
    QCoro::Task<std::optional<Json>> fetchLiveTables() const;
    // A poll's GET with its body handed over unread, for the caller to read
    // off the interface thread: `received` when the server answered 200,
    // `unchanged` when the body also equals `previous`, the body of an
    // earlier read (an unchanged reply is not read again).
    struct BodyRead {
        bool received = false;
        QByteArray body;
        bool unchanged = false;
    };
    // The same requests as fetchLiveTables, fetchResSalesHistory and
    // fetchResPosData, for a poll.
    QCoro::Task<BodyRead> fetchLiveTablesUnlessSame(QByteArray previous) const;
    QCoro::Task<BodyRead> fetchResSalesHistoryUnlessSame(QByteArray previous) const;
    QCoro::Task<BodyRead> fetchResPosDataUnlessSame(QByteArray previous) const;
    // The `data` object of a reply body, or nothing.
    static std::optional<Json> dataOf(const QByteArray& body);
    QCoro::Task<std::optional<Json>> fetchResPosData() const;
    // True when the server took the push (2xx). `customers` is sent when
    // given, `removals` when given and not empty.
    QCoro::Task<bool> syncLiveResCart(Json carts, std::optional<Json> customers = std::nullopt,
                                      std::optional<QStringList> removals = std::nullopt) const;
    QCoro::Task<Json> holdResCart(Json hold) const;
    QCoro::Task<Json> deleteHoldCart(QString ticketName) const;
    // The same two requests, bounded by `timeoutMs` and classified ("status"
    // says yes), for callers that keep what the server has not taken.
    QCoro::Task<ServerAnswer> placeHoldCart(Json hold, int timeoutMs) const;
    QCoro::Task<ServerAnswer> removeHoldCart(QString ticketName, int timeoutMs) const;
    QCoro::Task<Json> deleteResSale(qint64 id) const;
    // The same void, bounded by `timeoutMs` and classified ("status" says yes):
    // NotReached (a time-out, no connection, a 5xx) leaves its outcome unknown.
    QCoro::Task<ServerAnswer> voidResSale(qint64 id, std::optional<int> timeoutMs) const;
    // The admin passcode check: Accepted when the server took it; Refused only
    // by the server itself (a 401, 403 or 422, even as a page, or a JSON
    // reply saying no; message the server's or "Invalid Passcode");
    // NotReached ("Network Error") for no connection, a time-out, a 5xx or a
    // page that is not JSON (a gateway's). `timeoutMs` bounds the request.
    QCoro::Task<ServerAnswer> checkDeletePasscode(QString passcode, std::optional<int> timeoutMs = std::nullopt) const;
    // The same as a map {success, message, network_error (not reached)}.
    QCoro::Task<Json> verifyDeletePasscode(QString passcode, std::optional<int> timeoutMs = std::nullopt) const;
    // The printers the server lists; empty on any failure.
    QCoro::Task<std::vector<Json>> fetchResPrinters() const;
    QCoro::Task<Json> saveResPrinter(QString name, QString ip, QString port) const;
    QCoro::Task<Json> deleteResPrinter(QString id) const;
    // The enabled channel slugs, or nothing (keep the cached set).
    QCoro::Task<std::optional<QStringList>> fetchAggregatorChannels() const;
    QCoro::Task<Json> createResTable(QString name, QString floorName) const;
    // `id` is sent as the table row holds it (number or text).
    QCoro::Task<Json> updateResTable(Json id, QString name, QString floorName) const;
    QCoro::Task<Json> renameResFloor(QString oldName, QString newName) const;
    QCoro::Task<Json> confirmAppDinePayment(QString tableName) const;
    QCoro::Task<Json> rejectAppOrder(QString cartId) const;
    QCoro::Task<Json> markAppOrderReady(QString cartId) const;
    QCoro::Task<Json> markAppOrderReceived(QString orderId, Json cartData) const;

private:
    // The token: auth_token, else authToken, else token; nothing when none.
    static std::optional<QString> _getToken();
    // Header set J with the looked-up token.
    static HeaderList _getHeaders();
};
