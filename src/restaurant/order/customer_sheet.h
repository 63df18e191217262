#pragma once
#include "core/json.h"

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class ResPosScreenState;
class TicketCustomers;

// "Select Customer": search the shop's customers by name or mobile and pick
// one for the selected ticket, or create one (through the server, else kept
// locally and queued for upload).
class CustomerSheet : public QWidget {
    Q_OBJECT
public:
    CustomerSheet(ResPosScreenState& state, TicketCustomers& customers, bool dark, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _search; }
    QLineEdit* nameField() const { return _name; }
    QLineEdit* mobileField() const { return _mobile; }
    bool createMode() const { return _createMode; }
    const Json& filtered() const { return _filtered; }
    QPushButton* saveButton() const { return _save; }
    // The rows of the filtered list, in order.
    QList<QPushButton*> rows() const;

    void setSearch(const QString& q);
    void setCreateMode(bool on);

Q_SIGNALS:
    // A customer was picked or created: the sheet closes.
    void chosen();

private:
    void rebuildRows();
    ResPosScreenState& s;
    TicketCustomers& _customers;
    bool _dark;
    bool _createMode = false;
    Json _filtered;
    QStackedWidget* _modes;
    QLineEdit* _search;
    QWidget* _rowsBox;
    QVBoxLayout* _rows;
    QLineEdit* _name;
    QLineEdit* _mobile;
    QPushButton* _save;
};

// The selected ticket's customer above the ticket rail: name, mobile and
// balance, "Credit / Debit" and ×.
class CustomerBanner : public QWidget {
    Q_OBJECT
public:
    CustomerBanner(ResPosScreenState& state, QWidget* parent = nullptr);
    void refresh();
    QLabel* nameLabel() const { return _name; }
    QLabel* balanceLabel() const { return _balance; }
    QPushButton* ledgerButton() const { return _ledger; }
    QPushButton* clearButton() const { return _clear; }

Q_SIGNALS:
    void ledgerRequested();

private:
    void restyleClear(const QColor& c);
    ResPosScreenState& s;
    QLabel* _name;
    QLabel* _mobile;
    QLabel* _balance;
    QPushButton* _ledger;
    QPushButton* _clear;
};

// The floating customer button at the bottom left of the screen, shown on
// a delivery, pickup or channel ticket that has lines.
class SelectCustomerFab : public QPushButton {
    Q_OBJECT
public:
    SelectCustomerFab(ResPosScreenState& state, QWidget* screen);
    void refresh();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place();
    ResPosScreenState& s;
};

namespace customersheet {
// The ticket-customer feature of this screen's state (made on first use).
TicketCustomers& of(ResPosScreenState& state);
// Opens the sheet from the bottom. After a pick or a creation `parentModalSetState`
// runs when given, else `openCart`.
void _showCustomerModal(QWidget* context, ResPosScreenState& state, std::function<void()> parentModalSetState = {},
                        std::function<void()> openCart = {});
// The banner, or nothing while the selected ticket has no customer.
CustomerBanner* _buildCustomerBanner(ResPosScreenState& state, QWidget* parent);
SelectCustomerFab* _buildSelectCustomerFab(ResPosScreenState& state, QWidget* screen);
}  // namespace customersheet
