#pragma once
#include "core/json.h"

#include <QPointer>
#include <QWidget>

class CustomerLedgerEntry;
class QLabel;
class QLineEdit;
class ResPosScreenModel;
class ResPosScreenState;
namespace modalkit {
class ModalActions;
class ModalChoice;
}  // namespace modalkit

// The ledger dialog: DEBIT · owes or CREDIT · paid (cash or UPI), the
// amount, a note, the balance after, and ADD DEBIT / ADD CREDIT. It closes
// when the server booked the entry; otherwise it stays as typed.
class CustomerLedgerDialog : public QWidget {
    Q_OBJECT
public:
    CustomerLedgerDialog(CustomerLedgerEntry* entry, bool dark, QWidget* parent = nullptr);

    CustomerLedgerEntry& entry() const { return *_entry; }
    QLineEdit* amountField() const { return _amount; }
    QLineEdit* noteField() const { return _note; }
    QLabel* afterLabel() const { return _after; }
    QLabel* openingLabel() const { return _opening; }
    QLabel* checkLabel() const { return _check; }
    modalkit::ModalActions* actions() const { return _actions; }
    modalkit::ModalChoice* choice(const QString& label) const;

Q_SIGNALS:
    void done();

private:
    void refresh();
    CustomerLedgerEntry* _entry;
    bool _dark;
    QLineEdit* _amount;
    QLineEdit* _note;
    QLabel* _amountLabel = nullptr;
    QLabel* _after;
    QWidget* _afterRow;
    QLabel* _opening;
    QLabel* _check;
    QLabel* _badgeAmount = nullptr;
    QLabel* _badgeWord = nullptr;
    QWidget* _methodRow;
    modalkit::ModalChoice* _debit;
    modalkit::ModalChoice* _credit;
    modalkit::ModalChoice* _cash;
    modalkit::ModalChoice* _upi;
    modalkit::ModalActions* _actions;
};

namespace customerledger {
// Opens the dialog for the selected ticket's customer with `amount` to
// prefill; without a customer, the customer sheet opens instead.
void _showCustomerLedgerDialog(QWidget* context, ResPosScreenModel& model, double amount);
}  // namespace customerledger
