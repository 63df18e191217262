#pragma once
#include "core/json.h"
#include "look/pay_method_row.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/tables/model/table_bill.h"

#include <QCoro/QCoroTask>
#include <functional>

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ResTableManagementScreen;
class ResTableManagementScreenState;
class TableCheckout;

// The bill of one table or special order on the board: its lines, figures,
// discount, paid amount and payment method, the customer line of a delivery
// or pickup ticket, and COMPLETE BILL. It redraws on the board's `changed`
// (and through `refresh`, the rebuild the checkout and the picker are given).
// KOT & BILL, SWAP and the app-order actions are signals for their owners.
class TableBillDialog : public QWidget {
    Q_OBJECT
public:
    TableBillDialog(ResTableManagementScreenState& board, TableCheckout& checkout, Json record, bool narrow,
                    QWidget* parent = nullptr);

    TableBill& bill() { return _bill; }
    void refresh();

    QPushButton* completeButton() const { return _complete; }
    QPushButton* kotButton() const { return _kot; }
    QPushButton* payButton(const QString& label) const;
    QPushButton* customerButton() const { return _customer; }
    QLineEdit* discountField() const { return _discount; }
    QLineEdit* paidField() const { return _paid; }
    QLabel* totalLabel() const { return _total; }

    // COMPLETE BILL: the board's checkout with this dialog's rebuild.
    void completeBill();

Q_SIGNALS:
    // Actions owned elsewhere; each carries the dialog's record.
    void kotAndBillRequested(const Json& record);
    void swapRequested(const Json& record);
    void rejectRequested(const Json& record);
    void orderReadyRequested(const Json& record);
    void appPaymentConfirmRequested(const Json& record);
    void customerPickerRequested();
    void closeRequested();

private:
    QWidget* buildHeader();
    QWidget* buildItems();
    QWidget* buildBillPanel();
    ResTableManagementScreenState& b;
    TableCheckout& _checkout;
    TableBill _bill;
    bool _dark;
    QPushButton* _customer = nullptr;
    QLabel* _customerTitle = nullptr;
    QLabel* _customerSubtitle = nullptr;
    QLabel* _subtotal = nullptr;
    QLabel* _taxes = nullptr;
    QWidget* _taxRow = nullptr;
    QLabel* _total = nullptr;
    QLineEdit* _discount = nullptr;
    QLineEdit* _paid = nullptr;
    QLabel* _paidPart = nullptr;
    PayMethodRow _pay;  // CASH, UPI, CARD
    QPushButton* _reject = nullptr;
    QPushButton* _ready = nullptr;
    QPushButton* _kot = nullptr;
    QPushButton* _complete = nullptr;
};

// "Select Customer" for a table's bill: search the board's customers, pick
// one, or create one (online, else queued in `offline_customers`).
class TableCustomerPicker : public QWidget {
    Q_OBJECT
public:
    TableCustomerPicker(ResTableManagementScreenState& board, bool dark, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }
    QLineEdit* nameField() const { return _name; }
    QLineEdit* mobileField() const { return _mobile; }
    QPushButton* saveButton() const { return _save; }
    QList<QPushButton*> rows() const;
    void setSearch(const QString& q);
    void setCreateMode(bool on);
    QCoro::Task<> saveAndUse();

Q_SIGNALS:
    void chosen(const Json& customer);

private:
    void rebuildRows();
    ResTableManagementScreenState& b;
    bool _dark;
    QWidget* _searchMode;
    QWidget* _createMode;
    QLineEdit* _search;
    QWidget* _rowsBox;
    QVBoxLayout* _rows;
    QLineEdit* _name;
    QLineEdit* _mobile;
    QPushButton* _save;
};

// The board's billing: a tapped card opens its bill, the checkout's
// messages, the customer picker, the dialog's closing and the receipt.
namespace tablebilling {
// Made once per board screen (a child of it).
TableCheckout& wire(ResTableManagementScreen* screen);
// Opens the bill, or says "Table is empty."; the dialog, or nothing.
TableBillDialog* _showCartDetails(QWidget* context, ResTableManagementScreenState& board, TableCheckout& checkout,
                                  const Json& record);
// Opens the picker; a choice becomes the bill's customer and the dialog's record's.
void _showCustomerModal(QWidget* context, ResTableManagementScreenState& board, QPointer<TableBillDialog> dialog);
// "Print again?" after the saved printer did not answer in time.
QCoro::Task<bool> askPrintElsewhere(QWidget* context);
// The board's receipt over the board blurred and darkened; completes when it is closed.
QCoro::Task<> _showReceiptDialog(QWidget* context, ResReceipt receipt,
                                 std::function<QCoro::Task<bool>()> askAfterNoAnswer = {});
}  // namespace tablebilling
