#pragma once
#include "core/json.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class ResCheckout;
class ResPosScreenModel;
class ResPosScreenState;
class TicketCustomers;

// "Select Customer": search the shop's customers by name or mobile and pick
// one for the selected ticket, or create one (through the server, else kept
// locally and queued for upload).
class CustomerSheet : public QWidget {
    Q_OBJECT
public:
    // A picked customer with a fraud flag is warned of through `checkout`.
    CustomerSheet(ResPosScreenState& state, TicketCustomers& customers, ResCheckout& checkout, bool dark,
                  QWidget* parent = nullptr);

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
    QPointer<ResCheckout> _checkout;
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
    CustomerBanner(ResPosScreenState& state, TicketCustomers& customers, QWidget* parent = nullptr);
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
    TicketCustomers& _customers;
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
    SelectCustomerFab(ResPosScreenState& state, TicketCustomers& customers, QWidget* screen);
    void refresh();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place();
    ResPosScreenState& s;
    TicketCustomers& _customers;
};

namespace customersheet {
// Opens the sheet from the bottom. After a pick or a creation `parentModalSetState`
// runs when given, else `openCart`.
void _showCustomerModal(QWidget* context, ResPosScreenModel& model, std::function<void()> parentModalSetState = {},
                        std::function<void()> openCart = {});
// The banner, or nothing while the selected ticket has no customer.
CustomerBanner* _buildCustomerBanner(ResPosScreenModel& model, QWidget* parent);
SelectCustomerFab* _buildSelectCustomerFab(ResPosScreenModel& model, QWidget* screen);
}  // namespace customersheet
