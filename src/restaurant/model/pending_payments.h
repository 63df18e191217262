#pragma once
#include "core/json.h"
#include "restaurant/model/restaurant_store_keys.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class PrefsStore;
class ResPosScreenState;
class KitchenOutput;

// The unpaid bills of the order screen (`pending_payment_sales`): the
// floating panel's state and the settlements (in full, split, on account).
//
// A bill leaves the list only once its sale is secured: the server booked it,
// or it was queued (ResQueue). The sale's in-flight record ends in
// the same store write as the bill, so a till killed before the answer leaves
// both, and the next start's recovery queues the sale and lets the bill go
// (salerecovery). A sale the server refuses, or one the till cannot write,
// leaves the bill pending with a message. The stored list
// is also written by the table board: every change reads it, changes it and
// writes it in one step, and the screen's list follows what was written.
class PendingPayments : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = pendingstore::kKey;

    PendingPayments(ResPosScreenState& state, KitchenOutput& kitchen, QObject* parent = nullptr);
    ResPosScreenState& state() const { return s; }

    // --- Texts of the panel
    // "1 PENDING PAYMENT", "2 PENDING PAYMENTS".
    static QString pillText(int n);
    // "PENDING PAYMENTS (2)".
    static QString headerText(int n);
    // "<table>  •  <invoice>".
    static QString rowTitle(const Json& entry);
    // The entry's `total` as a number (0 when missing or not a number).
    static double totalOf(const Json& entry);
    // "₹" and the amount without decimals.
    static QString rupees(double amount);
    // "<name> x<qty>" and "₹<price × qty>" of one item line.
    static QString itemText(const Json& item);
    static QString itemAmountText(const Json& item);
    // The part of the entry's `paid` taken online before it was billed (a
    // paid-online order with a table merged into it); 0 for most bills.
    static double paidOnlineOf(const Json& entry);
    // What is left to take on the entry: its total less the part paid online.
    static double toTakeOf(const Json& entry);
    // What tells entries apart (pendingstore::keyOf).
    static QString keyOf(const Json& entry);

    // --- The stored list (pendingstore)
    static Json readStored(PrefsStore& store, QString* setAside = nullptr)
    {
        return pendingstore::read(store, setAside);
    }
    static bool update(PrefsStore& store, const std::function<void(Json&)>& change)
    {
        return pendingstore::update(store, change);
    }
    // Lets the bills whose sale waits in the queue (settled by a till
    // stopped before it wrote so) leave the stored list; true when some did.
    // `queuedToo`: sales queued in the write this one joins (not in the queue yet).
    static bool dropSettled(PrefsStore& store, const QSet<QString>& queuedToo = {});
    // Whether a stored bill, or one settled already, holds the sale with this offline id.
    static bool holdsSale(PrefsStore& store, const QString& offlineId);

    void _loadPendingPayments();
    // The stored list read again (the table board books unpaid bills there);
    // the screen redraws only when it changed.
    void reload();
    // Stores the unpaid bill first in the list and shows it; false when it could not be stored.
    bool _addPendingPaymentReminder(const QString& customer, const QString& invoice, const Json& items,
                                    const Json& payload, const QString& table, double paid, double total);
    // Shows the unpaid bill `entry` the store holds now (first in the list).
    void showAdded(const Json& entry);
    // Shows the panel, or repaints it.
    void _showOrRefreshPendingPaymentOverlay();
    void setMinimized(bool on);
    // The panel is shown; shown as its pill.
    bool overlayShown() const { return _overlayShown; }
    bool minimized() const { return _minimized; }
    // The entry whose row is open (null when none).
    const Json& highlighted() const { return _highlighted; }
    // Tear-down: the panel is no longer shown.
    void closeOverlay() { _overlayShown = false; }
    // Opens the entry's row, or closes it when open.
    void toggleRow(const Json& entry);
    bool isOpen(const Json& entry) const;
    // A settlement of this entry is on its way (its buttons wait).
    bool isSettling(const Json& entry) const { return _settling.contains(keyOf(entry)); }

    // --- Settlements; true when the bill left the list.
    // In full by "CASH", "UPI" or "CARD". A bill with a part paid online
    // books that part as UPI and what is collected now under the method, as
    // the table board's bill does (split and on account too: only the rest
    // is taken now or put on the account).
    QCoro::Task<bool> _resolvePendingPayment(Json entry, QString method);
    QCoro::Task<bool> _resolvePendingPaymentSplit(Json entry, double cash, double upi, double card);
    // On a customer's account: `paidNow` taken now by `method`, the rest due.
    QCoro::Task<bool> _resolvePendingOnAccount(Json entry, Json customer, QString method, double paidNow);

    enum class Submitted { Posted, Queued, Refused, NotRecorded };
    static bool secured(Submitted s) { return s == Submitted::Posted || s == Submitted::Queued; }
    // Posts the sale (online), else queues it (ResQueue); a sale for a
    // customer without a server id waits in the queue for the customer's upload.
    // A sale posted or queued stays in flight until its caller lands it
    // (RestaurantCheckout::saleLanded) with the bill's removal.
    QCoro::Task<Submitted> _submitDeferredSale(Json payload);

    // Removes the entry from the stored list and the screen's; true when written.
    bool removeSettled(const Json& entry);

    // The sale of an entry without one, built from the entry's own fields and
    // stored in it, so a retry goes with the same offline id.
    static Json saleFromEntry(const Json& entry, qint64 nowMs);
    // `customer_id` 0, "0" or "" read as none.
    static bool hasCustomerId(const Json& sale);

    // The screen's list follows what the store holds now.
    void followStored();

Q_SIGNALS:
    // The panel's content or state changed (not the whole screen).
    void panelChanged();

private:
    // Sets the screen's list to `stored` (keeps the open row when it is still there).
    void follow(const Json& stored);
    void raiseBalance(const Json& customerId, double due);
    QCoro::Task<bool> settleWithSale(Json entry, Json sale, bool cashDrawer, double due);
    ResPosScreenState& s;
    KitchenOutput& _kitchen;
    QSet<QString> _settling;
    bool _overlayShown = false;
    bool _minimized = false;
    Json _highlighted;
};
