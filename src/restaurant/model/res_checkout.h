#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class ResPosScreenState;

// The checkout's part of the order screen state: totals, discount and ledger
// texts, and the queues it reads at set-up. Taking a sale comes with the
// checkout screens; until then `checkout` refuses and nothing is posted.
class ResCheckout : public QObject {
    Q_OBJECT
public:
    explicit ResCheckout(ResPosScreenState& state, QObject* parent = nullptr);

    double subTotal() const;
    double discountPercent() const;
    double discountAmount() const;
    double amountAfterDiscount() const;
    double cgstAmount() const;
    double sgstAmount() const;
    double igstAmount() const;
    double taxAmount() const;
    // Rounded to a whole rupee, halves away from zero; 0 for an empty ticket.
    double total() const;
    double _currentCartAmount() const;

    QString _discountFieldText() const;
    void _toggleDiscountMode();
    void _applyDiscountInput(const QString& text);
    QString _ledgerBalanceText() const;

    void _loadPendingOfflineTables();
    void _loadPendingPayments();
    QCoro::Task<> syncOfflineData();
    // Refuses with a message; answers whether a sale was taken (never, yet).
    bool checkout();

private:
    double taxOf(const char* key) const;
    ResPosScreenState& s;
};
