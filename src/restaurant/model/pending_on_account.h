#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class PendingPayments;

// Putting a pending bill on a customer's account: the customer picker's
// rules and the on-account dialog's state. Widget-free; the dialogs show it.
namespace pendingaccount {

// The customers whose name (any case) or mobile (as typed) holds `query`; all for an empty one.
Json filterCustomers(const Json& customerList, const QString& query);
// A picker row's title: "⚠ " before the name only when `is_suspicious` is the boolean true.
QString pickerTitle(const Json& customer);
// "₹" and |balance| without decimals.
QString balanceAmountText(double balance);

}  // namespace pendingaccount

// The on-account dialog of one bill: UNPAID (nothing paid now) or PARTIAL
// PAID (an amount taken now by cash, UPI or card, the rest due).
class PendingOnAccountForm : public QObject {
    Q_OBJECT
public:
    PendingOnAccountForm(PendingPayments& pending, Json entry, Json customer, double balance, bool partial,
                         QObject* parent = nullptr);

    const Json& entry() const { return _entry; }
    const Json& customer() const { return _customer; }
    bool partial() const { return _partial; }
    double total() const { return _total; }
    double balance() const { return _balance; }
    bool busy() const { return _busy; }
    QString method = QStringLiteral("CASH");
    QString paidText;

    void setPaidText(const QString& t);
    void setMethod(const QString& m);
    // The paid-now amount as typed, within 0..what is left to take (the
    // total less a part paid online); always 0 for UNPAID.
    double paidNow() const;
    // "₹300 will be added as due on this account".
    QString dueText() const;
    // "Bill <invoice>" and "TOTAL ₹<total>".
    QString billText() const;
    QString totalText() const;
    // The customer's name ("Customer" when none) and mobile.
    QString nameText() const;
    // Why PUT ON ACCOUNT cannot go yet; nothing when it can.
    std::optional<QString> refusal() const;

    // PUT ON ACCOUNT: true when the bill went on the account (the dialog closes).
    QCoro::Task<bool> submit();

Q_SIGNALS:
    void changed();

private:
    PendingPayments& _pending;
    Json _entry, _customer;
    double _total, _toTake, _balance;
    bool _partial, _busy = false;
};
