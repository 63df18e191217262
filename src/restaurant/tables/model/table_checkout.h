#pragma once
#include "core/json.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/tables/model/paid_online_parts.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ApiService;
class MasterCarts;
class MenuPrices;
class PeerLink;
class ResTableManagementScreenState;

// The table board's checkout over a live record of the board: the shared
// restaurant checkout's guards, figures, customer, payload, road and receipt
// values (RestaurantCheckout), in the board's order. Guards: a table in
// flight, a repeat within 4 s, an empty cart, a table billed on another
// terminal, a delivery or pickup without a customer, a sale for the same
// lines queued or on its way. Roads: pending (unpaid), posted, queued
// (offline or not reached). A refusal books and clears nothing.
class TableCheckout : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<void()>;
    static constexpr qint64 kRepeatWindowMs = RestaurantCheckout::kRepeatWindowMs;

    explicit TableCheckout(ResTableManagementScreenState& board, QObject* parent = nullptr);

    // The bill's base: the record's total, or a cart map's sub_total (0 when
    // missing; the total when it is not a number).
    static double baseOf(const Json& record);
    // The bill of a record with the board's rates and discount (the checkout's and the dialog's).
    static BillFigures figuresOf(const Json& record, const Json& taxRates, double discountPercent);
    // The record as its bill charges it: its lines priced from `menu` as the
    // order screen prices lines from outside (MenuPrices; identities derived
    // first from the lines as sent, as every till derives them) and, when that
    // changed a line, billed from their sum. The record itself otherwise.
    static Json chargedRecord(const Json& record, const MenuPrices& menu);

    // Bills the record (a copy of the dialog's). `completed`: MARK COMPLETED, no receipt.
    QCoro::Task<> _checkout(Refresh refresh, Json record, std::optional<double> paid, bool completed = false);
    // The customer name the record or its held customer gives ("" when none).
    QString foundCustomerName(const Json& record) const;

    // Tables whose checkout is running, and when each last went (the repeat guard).
    bool inFlight(const QString& table) const { return _checkoutInFlight.contains(table); }
    const QHash<QString, QDateTime>& lastCheckoutAt() const { return _lastCheckoutAt; }
    // Tests: a checkout of the table still running, or gone at `when`.
    void setInFlightForTest(const QString& table) { _checkoutInFlight.insert(table); }
    void setLastCheckoutForTest(const QString& table, const QDateTime& when) { _lastCheckoutAt[table] = when; }

    // "Bill already created": the view answers; without it the answer is no.
    std::function<QCoro::Task<bool>(RestaurantCheckout::Duplicate why)> _confirmDuplicateBill;

    // Messages of the checkout.
    static constexpr quint32 kRed = 0xFFE53935, kOrange = 0xFFFB8C00, kGreen = 0xFF43A047;

Q_SIGNALS:
    void notice(const QString& text, quint32 colour);
    // A delivery or pickup without a customer: the picker opens for it.
    void customerPickerWanted(const Json& record);
    // The bill dialog closes (billed, or billed on another terminal).
    void closeDialogWanted();
    void receiptWanted(const ResReceipt& receipt);
    void billed(const QString& table);

private:
    struct Bill;
    // `lines` as on the ticket (what the store takes off); `charged` the record as billed (chargedRecord).
    QCoro::Task<> _performCheckout(Refresh refresh, Json record, Json charged, Json lines, QString foundName,
                                   std::optional<double> paid, bool completed);
    // `landedId`: the sale whose in-flight record ends in the same write as the
    // billed ticket. `ticketWritten`: the table was left billed already (a pending bill).
    QCoro::Task<> _handleCheckoutSuccess(Refresh refresh, Bill bill, QString invoice, double newBalance,
                                         QString landedId = QString(), bool ticketWritten = false);
    // The bill takes exactly its lines: the server's copy this till saw becomes the billed record.
    void adoptBilledCopy(const QString& table, const Json& lines);
    // The bill stays: nothing cleared, the spinner stops, the table may be billed again at once.
    void keep(const Refresh& refresh, const QString& table, bool chosen, const QString& message);
    ResTableManagementScreenState& b;
    MasterCarts& _store;
    PeerLink& _peerLink;
    ApiService& _api;
    QSet<QString> _checkoutInFlight;
    QHash<QString, QDateTime> _lastCheckoutAt;
};
