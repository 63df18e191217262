#pragma once
#include "core/json.h"

#include "offline/outbox.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/model/res_records.h"
#include <algorithm>

#include <QDateTime>
#include <QHash>

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>

// The money of one ticket, worked out from its lines (or a record's base) and the discount.
class MasterCarts;

struct BillFigures {
    double subTotal = 0, discountPercent = 0, discountAmount = 0, amountAfterDiscount = 0;
    double cgst = 0, sgst = 0, igst = 0;
    double total = 0;  // whole rupees, halves away from zero
    double paidOnline = 0;  // what the bill's lines were already paid online
    double taxAmount() const { return cgst + sgst + igst; }
    // What is still to be collected: the total less what was paid online.
    double due() const { return std::max(0.0, total - paidOnline); }

    // The lines of a ticket paid online (each line's "paid_online"): their
    // amount (prices that hold the GST, as the app order was priced) and what was paid.
    struct OnlineLines {
        double amount, paid;  // no initialisers: a default argument below; value-initialise ({})
    };
    static OnlineLines onlineOf(const Json& lines);

    static BillFigures of(const Json& lines, const QString& ticket, const Json& taxRates, double percentDiscount,
                          std::optional<double> flatDiscount);
    // The same arithmetic from a base amount (the table board bills a record's total);
    // `taxed` false for prices that hold the tax.
    static BillFigures ofBase(double base, bool taxed, const Json& taxRates, double percentDiscount);
    // The same where only `taxedBase` of the base bears the tax (a paid-online
    // order holding a table's lines merged into it); the discount applies to all.
    // Lines paid online are in the base but take no discount and no GST on
    // top; with `taxInside` the GST their prices hold is recorded in the bill.
    static BillFigures ofParts(double base, double taxedBase, const Json& taxRates, double percentDiscount,
                               OnlineLines online = {}, bool taxInside = false);
    // A ticket's figures where the rest of `base` (beside its online lines)
    // bears GST by the ticket's kind: on top for a table, none for prices that
    // hold it (the lines merged in from a table, beside online ones, still bear it).
    static BillFigures ofKind(double base, bool pricesIncludeTax, const Json& lines, const Json& taxRates,
                              double percentDiscount);
    // A rate of the shop's tax map ("cgst", "sgst", "igst") in percent: its
    // text read as a number, 0 when missing or unreadable.
    static double rateOf(const Json& taxRates, const char* key);
};

// The rules every restaurant checkout shares: the order screen's, the table
// board's and the pending panel's. Each screen keeps only what its bill
// really does differently (where the lines come from, what it clears after).
class RestaurantCheckout {
public:
    static constexpr qint64 kRepeatWindowMs = 4000;

    // --- The guards (each screen runs them in its own order)
    // The ticket's checkout runs, or was tried less than 4 s ago: false, the
    // tap is ignored without a word. Otherwise the attempt is stamped now, so
    // a repeat within 4 s is ignored whatever becomes of this one.
    static bool admit(const QString& ticket, const QSet<QString>& inProgress, QHash<QString, QDateTime>& lastAt);
    // Another terminal billed exactly these lines of the ticket.
    static bool billedElsewhere(const QHash<QString, QString>& marks, const QString& ticket, const Json& lines);
    // Why a bill of `total`, paid `paid` (the total when none was typed), may
    // not leave the till: a paid amount below 0 or not a number, or either
    // over the bill limit. None when it may.
    static std::optional<QString> amountRefusal(double total, std::optional<double> paid);
    // Why the duplicate-bill question is asked: a sale of these lines is queued
    // or on its way here, or an unsigned notice (maybe forged) says another
    // till billed them.
    enum class Duplicate { QueuedHere, UnconfirmedNotice };
    // The question's text for that reason.
    static QString duplicateBillText(Duplicate why);

    // --- The bill's customer
    struct BillCustomer {
        Json customer;  // the chosen one as the shop's list holds it; null without one
        QString name;   // "Walk-in Customer" without any
        QString mobile;
        Json id;  // the customer id of the sale (may be null)
        double previousBalance = 0;
        // Chosen, made on this till: no server id yet, but a mobile.
        bool awaitsServerId = false;
    };
    // The chosen customer (its entry in the shop's list wins); without one,
    // what the board's record or held customer says (`foundName` first).
    static BillCustomer customerOf(const Json& chosen, const Json& shopCustomers, const Json& record = Json(),
                                   const Json& held = Json(), const QString& foundName = QString());

    // --- The sale and its pending entry
    // "OFF-" + epoch ms + "-" + this till's tag (drawn once per run), and
    // "-" + n for the n-th repeat of one millisecond; "INV-" + epoch s + "-" +
    // 100..999.
    static QString newOfflineId(qint64 ms);
    // The client id of the bill on `ticket` at this till: made at its first
    // confirm (the history reads the sale's time from it) and kept beside the
    // ticket until the bill lands (billLanded, the ticket emptied or removed),
    // so the same bill confirmed again after a refusal or a sale not saved
    // goes with the same id, and the ticket's next bill gets a new one. Kept
    // in memory at once and on disk with the next store write (the sale's
    // in-flight record). A ticket without lines in `carts` gets a fresh id.
    static QString billIdOf(MasterCarts& carts, const QString& ticket);
    // The bill with this id on `ticket` has landed (booked, queued, pending):
    // the ticket's next bill gets a new id; the caller's save() writes it.
    static void billLanded(MasterCarts& carts, const QString& ticket, const QString& id);
    static QString newInvoiceNumber(qint64 ms);
    // The `added_by` of the first line that has one, else `fallback`.
    static QString orderCreatorOf(const Json& lines, const QString& fallback);
    // A sale with the bill's figures (total, discount, taxes); the caller
    // fills in the rest of its fields.
    static ResSalePayload saleOf(const ::BillFigures& f);
    static void markAwaitingCustomer(Json& sale, const BillCustomer& c);
    // A named customer without an account (an app order's, a ticket's typed
    // one) is booked by name: "customer_name" (nothing for a walk-in).
    static void nameCustomer(Json& sale, const BillCustomer& c);
    // The unpaid bill first in `pending_payment_sales`; false when the file
    // was not reached (then nothing may be cleared). `paidOnline` is the part
    // of `paid` taken online before (a paid-online order with a table merged
    // into it), kept as `paid_online` when above 0.
    static Json pendingEntry(const QString& customer, const QString& invoice, const Json& items, const Json& payload,
                             const QString& table, double paid, double total, double paidOnline = 0);
    static bool writePendingEntry(const Json& entry);

    // --- The receipt's values, the same from every screen
    static ResReceipt receiptOf(const QString& invoice, const BillCustomer& c, const QString& ticket, const Json& lines,
                                const ::BillFigures& f, double paid, double newBalance,
                                std::optional<QString> paymentLabel);

    // --- The sale's road
    // A finished sale goes through the outbox: queued at once when `online`
    // is false or the sale waits for its customer's server id; otherwise
    // posted with its offline id, kept in `res_sales_in_flight` until the
    // answer (a killed till's sale is queued when the next shop session
    // starts), and queued when the server was not reached. A refusal books
    // and queues nothing. `keepInFlight`: an accepted or queued sale's record
    // stays until the caller's own write calls saleLanded (a kill before it is
    // finished by salerecovery at the next start).
    static QCoro::Task<OutboxResult> submitSale(Json sale, bool online, bool keepInFlight = false);
    static void saleLanded(const QString& offlineId);

    // --- What a bill leaves of its ticket
    // The lines of `now` less the billed ones: the same dish (merge key)
    // loses the billed quantity; lines added while the bill was on its way stay.
    static Json linesLeftAfterBill(const Json& now, const Json& billed);
    // A delivery, pickup or channel ticket closes when its bill leaves no
    // line (a table stays, empty).
    static bool closesWhenBilled(const QString& ticket);
    // A customer made on this till (no server id, a mobile): the sale waits in
    // the queue behind the customer's upload, which writes the id into it.
    static bool awaitsCustomerId(const Json& sale);
    // `customer_id` 0, "0", "" or missing read as none.
    static bool hasCustomerId(const Json& sale);

    // --- What a bill is worked out with
    // The shop's tax rates: `rates` when it is a map, else `previous` when it
    // is one, else the rates the order screen cached (`cache_tax`); null when
    // none is known. A reply without rates never makes a bill tax-free.
    static Json knownTaxRates(const Json& rates, const Json& previous = Json());
    // What a checkout says instead of billing a taxed ticket without known rates.
    static constexpr const char* kNoTaxRatesText =
        "This till has not loaded the shop's tax rates yet, so it cannot work out the GST. Connect to the server "
        "once, then bill again.";
    // The shop's details for a receipt: `business` when it is a map, else the
    // cached ones (`cache_business`), else those the sign-in stored
    // (`BusinessInfo`); null when none is known.
    static Json knownBusiness(const Json& business);

    // --- What the duplicate guards see
    // The tickets whose sale waits in the queue (ResQueue) or is on its way.
    static QSet<QString> ticketsWithSaleOnItsWay();
    // A sale of this ticket with the same lines is queued or on its way.
    static bool saleOnItsWayFor(const QString& ticket, const Json& lines);
};
