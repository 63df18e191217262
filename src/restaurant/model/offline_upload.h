#pragma once
#include "core/json.h"

#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PrefsStore;
class ResPosScreenState;
class TicketSync;

// The upload of what was made offline, shared by the order screen and the
// table board: the queued customers first, then the queued sales (through
// OfflineSalesSync). A customer that gets its server id has it written into
// the queued sales and pending bills that hold it, and into whatever the
// calling screen keeps, before the sales go.
namespace offlineupload {

// What a screen keeps of its customers while the queue is replayed. Each
// hook checks by itself that its screen is still there; a missing hook does nothing.
struct CustomerHolder {
    // The server's customer with this mobile as the screen already knows it.
    std::function<std::optional<Json>(const QString& mobile)> known;
    // Gives the server's customer to what the screen holds (the stored queues are done already).
    std::function<void(const QString& mobile, const Json& customer)> adopt;
    // After the replay, when some customer got its server id.
    std::function<void()> adopted;
};

// Replays `offline_customers` one by one: a created customer (or one the
// server already had under that mobile) leaves the queue, one that may not
// have reached the server stays, a refusal is logged and leaves.
QCoro::Task<> replayQueuedCustomers(ApiService api, PrefsStore& store, CustomerHolder holder);

struct Uploaded {
    QSet<QString> tables;  // of the sales the server confirmed (they left the queue)
    QStringList refusals;  // the server's reasons for the sales it refused (kept as refused, not sent again)
    // What became of the account entries left unconfirmed (a stopped till),
    // sent again with their ids, in the cashier's words.
    QStringList accountEntries;
};
// The customers, then the sales, then the account entries left unconfirmed
// (Outbox::resendUnconfirmedAccountEntries; an unpaid bill's debit booked so
// settles its pending bill). Nothing, and nothing sent, while another upload
// is running in this process (from either screen).
QCoro::Task<std::optional<Uploaded>> uploadQueued(ApiService api, CustomerHolder holder);
// The cashier's words for refused queued sales ("" when none).
QString refusalNotice(const QStringList& refusals);
bool isUploading();
// Tests: forgets an upload left running by an earlier test.
void resetForTest();

// The order screen's upload (ResCheckout::syncOfflineData runs one at a time).
QCoro::Task<> syncOfflineData(ResPosScreenState& s, TicketSync& sync);
// The order screen's customer step.
QCoro::Task<> _syncOfflineCustomers(ResPosScreenState& s, TicketSync& sync, PrefsStore& store);

// Gives the server's customer to everything that holds the local customer
// with this mobile (no id): the customer list (its first such entry), the
// tickets' customers, the selected customer, and the entries of
// the queued sales (ResQueue) and `pending_payment_sales` (stored and in memory) whose
// sale has no customer id and carries this `customer_mobile`. Each stored
// key is read, changed and written in one step.
void patchLocalCustomer(ResPosScreenState& s, TicketSync& sync, PrefsStore& store, const QString& mobile,
                        const Json& serverCustomer);
// Only the stored queues (the queued sales, `pending_payment_sales`).
void patchStoredSales(PrefsStore& store, const QString& mobile, const Json& serverCustomer);
// The server's customer (one with an id) with this mobile in a list, or nothing.
std::optional<Json> serverCustomerByMobile(const Json& customers, const QString& mobile);
// Replaces `held` by the server's customer when it is the local customer (no
// id) with this mobile; true when it did. `adoptLocalIn`: the first such entry of a list.
bool adoptLocal(Json& held, const QString& mobile, const Json& serverCustomer);
bool adoptLocalIn(Json& list, const QString& mobile, const Json& serverCustomer);
// The same for one sale payload; true when it changed.
bool patchSale(Json& sale, const QString& mobile, const Json& serverCustomer);

}  // namespace offlineupload
