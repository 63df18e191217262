#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class PendingOnAccountForm;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class OrderScreenView;
namespace modalkit {
class ModalActions;
}

namespace pendingaccountview {

// "₹120" over DUE / ADVANCE / SETTLED, right-aligned in the balance's colour.
QWidget* _customerBalanceLabel(double balance, QWidget* parent = nullptr);

// A choice chip: filled in its colour when `current` equals its value, else outlined.
class LedgerTypeBtn : public QPushButton {
    Q_OBJECT
public:
    LedgerTypeBtn(const QString& label, const QString& value, const QString& current, const QColor& colour,
                  std::function<void()> tap, QWidget* parent = nullptr);
    void setCurrent(const QString& current);
    bool selected() const { return _selected; }
    const QString& value() const { return _value; }

private:
    QString _value;
    QColor _colour;
    bool _selected = false;
};
LedgerTypeBtn* _ledgerTypeBtn(const QString& label, const QString& value, const QString& current, const QColor& colour,
                              std::function<void()> tap);

// "Select Customer Account": a search over the shop's customers.
class CustomerPicker : public QWidget {
    Q_OBJECT
public:
    CustomerPicker(const Json& customers, bool dark, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }
    const Json& filtered() const { return _filtered; }
    QList<QPushButton*> rows() const;
    void setSearch(const QString& q);

Q_SIGNALS:
    void picked(const Json& customer);
    void cancelled();

private:
    Json _customers, _filtered;
    bool _dark;
    QLineEdit* _search;
    QVBoxLayout* _rows;
    QWidget* _rowsBox;
};

// The on-account dialog of one bill.
class PendingOnAccountDialog : public QWidget {
    Q_OBJECT
public:
    PendingOnAccountDialog(PendingOnAccountForm* form, bool dark, QWidget* parent = nullptr);
    PendingOnAccountForm& form() const { return *_form; }
    QLineEdit* paidField() const { return _paid; }
    QLabel* dueLabel() const { return _due; }
    modalkit::ModalActions* actions() const { return _actions; }
    LedgerTypeBtn* chip(const QString& value) const;

Q_SIGNALS:
    void done();

private:
    void refresh();
    PendingOnAccountForm* _form;
    QLineEdit* _paid = nullptr;
    QLabel* _due;
    QList<LedgerTypeBtn*> _chips;
    modalkit::ModalActions* _actions;
};

// The picker; the chosen customer (a copy), or nothing.
QCoro::Task<std::optional<Json>> _pickCustomerForPending(OrderScreenView* screen);
void _showPendingOnAccountDialog(OrderScreenView* screen, Json entry, Json customer, bool partial);
// Picker, then the fraud warning when due, then the dialog.
QCoro::Task<> _startPendingOnAccount(OrderScreenView* screen, Json entry, bool partial);

}  // namespace pendingaccountview
