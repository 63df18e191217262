#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class MasterCarts;
class PrefsStore;

// A restaurant sale a till left on its way (killed before the answer, or
// before it wrote what the answer meant) brought to where a finished
// checkout leaves it: the sale queued with its offline id, its ticket
// without the billed lines (marked for the next push, so the server and the
// other terminals follow), and its pending bill, when it settled one, gone
// from the pending list. Whatever screen opens first then finds nothing to
// bill twice.
namespace salerecovery {

// The shop session's start, before any screen, over the session's ticket
// store `carts`: Outbox::recoverRestaurantInFlight with settleRecoveredSale
// as its writer, and the pending bills whose sale is queued let go
// (PendingPayments::dropSettled), all in one store write; and the bills left
// settling (pendingstore::recoverSettling: their sale queued, the bill
// settled in the journal). Answers how many requests were queued from the
// in-flight records.
int recoverKilledSales(MasterCarts& carts);

// One sale a stopped till left in flight: when a pending bill holds it, the
// bill is settled (it leaves with dropSettled); otherwise its ticket's stored
// lines lose the billed ones in `carts`, as leaveTicketBilled leaves them,
// and the recovery ends the sale's record.
void settleRecoveredSale(MasterCarts& carts, PrefsStore& store, const Json& sale);

// The billed lines leave the ticket in memory (the caller writes): a
// delivery, pickup or channel ticket left empty closes (true), and the ticket
// waits to be pushed.
bool leaveBilledLines(MasterCarts& carts, const QString& ticket, const Json& lines);

// The ticket store after the bill of `lines` on `ticket` (its sale
// `offlineId` accepted or queued): the billed lines leave the ticket, a
// delivery, pickup or channel ticket left empty closes and its customer is
// dropped, the ticket waits to be pushed, and the sale's in-flight record
// ends, in one store write.
void leaveTicketBilled(MasterCarts& carts, const QString& offlineId, const QString& ticket, const Json& lines);

// An unpaid bill of `lines` on `ticket` kept as pending (`entry`, its sale
// `offlineId`): the pending bill, the ticket without the billed lines (waiting
// to be pushed) and the end of its bill id land in one write (one
// transaction), on the store's worker. Memory changes at once; when the write
// fails, the ticket, its marks, its bill id and the list are put back as the
// disk holds them and the answer is false (nothing may be cleared).
QCoro::Task<bool> keepPendingBill(MasterCarts& carts, Json entry, QString ticket, Json lines, QString offlineId);

// The lines of each queued sale the server refused since the last call go
// back on its ticket (lines the ticket still has stay once), which waits to
// be pushed; the caller writes the store. Answers the tickets that took
// lines back. The first call on a store that never kept the list only notes
// the refusals already there (an earlier version left them as they were).
QStringList returnRefusedSales(MasterCarts& carts);

}  // namespace salerecovery
