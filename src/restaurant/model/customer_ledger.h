#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class ResPosScreenState;

// One entry on a customer's account, as the ledger dialog edits it: a debit
// (charged to the account) or a credit (paid, in cash or by UPI), an amount
// and a note. Widget-free; the dialog shows it and rebuilds on `changed`.
//
// Booking carries a client id: the same entry tried again (after a time-out
// or a dropped reply) goes with the same id, so the server books it once. A
// customer without a server id is refused here, never posted as account 0.
class CustomerLedgerEntry : public QObject {
    Q_OBJECT
public:
    // `customer` is the ticket's customer at opening; `prefill` the ticket's amount.
    CustomerLedgerEntry(ResPosScreenState& state, Json customer, double prefill, QObject* parent = nullptr);

    // The amount at opening rounded to whole rupees, or empty when not above 0.
    static QString prefillText(double amount);
    // The server id of a customer, or nothing when it has none that is a whole number above 0.
    static std::optional<qint64> serverIdOf(const Json& customer);

    const Json& customer() const { return _customer; }
    double openingBalance() const { return _b0; }

    bool isDebit() const { return type == QLatin1String("debit"); }
    QString type = QStringLiteral("debit");   // or "credit"
    QString method = QStringLiteral("CASH");  // or "UPI"
    QString amountText;
    QString note;
    bool busy() const { return _busy; }

    void setType(const QString& t);
    void setMethod(const QString& m);
    void setAmountText(const QString& t);

    // Texts of the dialog.
    QString title() const;
    QString subtitle() const;
    QString badgeAmount() const;   // "₹" and |b0| in whole rupees
    QString badgeWord() const;     // DUE / ADVANCE / SETTLED
    quint32 accent() const;        // red for a debit, green for a credit
    QString amountLabel() const;   // "AMOUNT TO CHARGE" / "AMOUNT RECEIVED"
    QString confirmLabel() const;  // "ADD DEBIT" / "ADD CREDIT"
    // The typed amount; 0 when empty or not a number.
    double typedAmount() const;
    // Only while the typed amount is above 0.
    std::optional<double> balanceAfter() const;
    // "SETTLED", or "₹700  DUE" / "₹100  ADVANCE"; and its colour.
    QString balanceAfterText() const;
    quint32 balanceAfterColour() const;
    QString openingLine() const;
    quint32 openingColour() const;

    // Posts the entry. True when the server booked it (the balances on the
    // screen follow and the dialog closes); false otherwise, with a message,
    // and the dialog stays as typed. When the answer was lost (time-out, 5xx,
    // unreadable reply) the entry may be booked: the message says so, the
    // customer's balance is read again from the server (openingBalance and
    // checkLine follow), and a retry goes with the same client id.
    QCoro::Task<bool> book();
    // After an answer was lost: what the server's balance now reads; empty otherwise.
    QString checkLine() const { return _checkLine; }
    // The client id the last attempt went with (for tests).
    QString clientId() const { return _clientId; }

Q_SIGNALS:
    void changed();

private:
    void _applyBalance(double balance);
    QCoro::Task<> _refetchBalance();

    ResPosScreenState& s;
    Json _customer;
    double _b0 = 0;
    bool _busy = false;
    QString _clientId;
    QString _clientFor;  // the entry's content the id belongs to
    QString _checkLine;
};
