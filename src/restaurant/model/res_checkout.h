#pragma once
#include "core/json.h"
#include "offline/outbox.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/model/restaurant_checkout.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ResPosScreenState;
class PendingPayments;
class PasscodeGuard;
class PeerBroadcast;
class TicketSync;

// The checkout's part of the order screen: totals, discount and ledger
// texts, the footer's field rules, the checkout with its three roads
// (pending, posted, queued) and the receipt it hands to the view.
class ResCheckout : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<void()>;
    static constexpr qint64 kRepeatWindowMs = RestaurantCheckout::kRepeatWindowMs;

    ResCheckout(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, PasscodeGuard& guard,
                PendingPayments& pending, QObject* parent = nullptr);

    // A checkout is running: PLACE ORDER spins; the menu stays as it is.
    bool screenBusy = false;
    // Tickets whose checkout is running, and when each last went (the repeat guard).
    const QSet<QString>& checkoutsInFlight() const { return _checkoutsInFlight; }
    const QHash<QString, QDateTime>& lastCheckoutAt() const { return _lastCheckoutAt; }

    BillFigures figures() const;
    double subTotal() const;
    double discountPercent() const;
    // Stores the percentage and unsets the flat amount.
    void setDiscountPercent(double pct);
    double discountAmount() const;
    double amountAfterDiscount() const;
    double cgstAmount() const;
    double sgstAmount() const;
    double igstAmount() const;
    double taxAmount() const;
    double total() const;
    bool _isTaxInclusiveTicket() const;
    double _ticketTaxRate() const;
    double _currentCartAmount() const;

    QString _discountFieldText() const;
    void _toggleDiscountMode();
    void _applyDiscountInput(const QString& text);
    // The bill-total editor (asks through `askAmount`).
    QCoro::Task<> _editBillTotal();
    // What the editor applies for a typed total.
    void applyBillTotal(double newTotal);
    QString _editBillTotalHint() const;

    // The customer's current balance (its entry in the shop's list wins).
    double _customerBalance(const Json& customer) const;
    QString _ledgerBalanceText() const;
    // The footer's field rules, run each time the cart panel is built.
    void syncFooterFields();
    // The footer's PAID and discount texts, its PAID / UNPAID choice, and the discount's mode.
    const QString& paidText() const { return _paidText; }
    const QString& discountText() const { return _discountText; }
    bool paidEdited() const { return _paidEdited; }
    const QString& payStatus() const { return _payStatus; }
    bool isFlatDiscount() const { return _isFlatDiscount; }
    // The cashier typed into PAID: the field stops following the total.
    void typePaid(const QString& text);
    void setDiscountText(const QString& text) { _discountText = text; }
    // The PAID field's text read as an amount; nothing when it is not a number.
    std::optional<double> typedPaidAmount() const;
    void markPaid(const QString& method);
    // Tickets a pay button was chosen for (billed as paid, not left pending).
    const QSet<QString>& paidTickets() const { return _paidTickets; }
    void setPayStatus(const QString& status);

    // Fraud flag of a customer, its entry in the shop's list winning.
    bool _isSuspicious(const Json& customer) const;
    QString _suspiciousNoteOf(const Json& customer) const;
    QCoro::Task<> _warnIfSuspicious(Json customer);

    void _loadPendingOfflineTables();
    void _loadPendingPayments();
    // Uploads the queued customers and sales; a call while one runs returns at once.
    QCoro::Task<> syncOfflineData();
    bool syncingOffline() const { return _syncingOffline; }

    QCoro::Task<> checkout(Refresh refresh, std::optional<double> paid);
    bool _hasPendingOfflineSaleFor(const QString& ticket, const Json& lines) const;
    QString _orderCreatorOf(const Json& lines) const;
    // A sale the outbox queued: its ticket is marked, and the queue's own word shown.
    void noteQueued(const OutboxResult& r, const Json& sale);
    // False (and said) when the bill could not be stored.
    bool _addPendingPaymentReminder(const QString& customer, const QString& invoice, const Json& items,
                                    const Json& payload, const QString& table, double paid, double total);

    // The estimate of the selected ticket; nothing (and the error shown) for an empty one.
    std::optional<ResReceipt> estimate(std::optional<double> paid);
    // Fills the receipt's derived values from the screen.
    ResReceipt resolve(ResReceipt r) const;

    // Dialogs the view answers; without one the safe answer is taken.
    std::function<QCoro::Task<bool>(RestaurantCheckout::Duplicate why)> confirmDuplicateBill;
    std::function<QCoro::Task<std::optional<double>>(QString hint, QString subtitle, QString title, double initial)>
        askAmount;
    std::function<QCoro::Task<>(Json customer, QString note)> suspiciousWarning;

Q_SIGNALS:
    void customerSheetWanted();
    void closeDialogsWanted();
    void receiptWanted(const ResReceipt& receipt);
    void checkoutFinished(const QString& ticket);

private:
    struct Bill;
    QCoro::Task<> _performCheckout(QString ticket, Refresh refresh, std::optional<double> paid);
    // `landedId`: the sale accepted or queued, whose in-flight record ends with the ticket's write.
    QCoro::Task<> _handleCheckoutSuccess(Refresh refresh, Bill bill, QString invoice, std::optional<Json> pending,
                                         QString landedId = QString());
    void release(const Refresh& refresh);
    ResPosScreenState& s;
    TicketSync& _sync;
    PeerBroadcast& _peers;
    PasscodeGuard& _guard;
    PendingPayments& _pending;
    std::optional<QString> _footerTicket;  // the ticket the footer's fields were set for
    QSet<QString> _checkoutsInFlight;
    QHash<QString, QDateTime> _lastCheckoutAt;
    bool _syncingOffline = false;
    QSet<QString> _paidTickets;
    QString _paidText;
    QString _discountText;
    bool _paidEdited = false;
    QString _payStatus = QStringLiteral("PAID");
    bool _isFlatDiscount = false;
};
