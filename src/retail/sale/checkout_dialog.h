#pragma once
#include "look/pay_method_row.h"
#include "retail/sale/model/retail_checkout.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class AsyncActionButton;
class CustomerPickerField;
class GlassChip;
class IconView;
class PosScreenState;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The checkout over the retail sale screen: the cart with a rate and a
// discount per line, then customer, bill discount, method, amount received,
// what happens to the money, the totals and the confirm button. It holds no
// data of its own: every change goes straight into the screen's state and
// every refresh reads it back.
class CheckoutDialog : public QWidget {
    Q_OBJECT
public:
    CheckoutDialog(PosScreenState& state, QWidget* screen, bool dark, double screenWidth, double screenHeight,
                   QWidget* parent = nullptr);
    ~CheckoutDialog() override;

    void refresh();
    // Shows the screen's state afresh for another opening of the same dialog:
    // the cart's lines, the fields, the customer, both panes scrolled back.
    void reopen();
    // Builds spare line cards (hidden) until there are `n`, ahead of a sale.
    void prepareLineCards(int n);
    // Whether the dialog stands in a route now (a kept one waits hidden).
    bool isOpen() const;
    QString statusText() const;
    QString confirmLabel() const;
    bool confirmEnabled() const;
    AsyncActionButton* confirmButton() const { return _confirm; }
    QLineEdit* receivedField() const { return _received; }
    QLineEdit* discountField() const { return _discount; }
    // Where a refused scan's note shows (hidden while there is no note).
    QLabel* scanNote() const { return _scanNote; }
    QList<QWidget*> quickChips() const;
    QWidget* methodTile(const QString& method) const;
    // The line discount fields, in cart order.
    QList<QLineEdit*> lineDiscountFields() const;
    QList<QLineEdit*> lineRateFields() const;
    void setBoth(const std::function<void()>& change);
    void pickMethod(const QString& method);
    void pickQuick(double amount);

    static bool isWide(double screenWidth) { return screenWidth >= 940; }
    static bool isCompact(double screenWidth, double screenHeight)
    {
        return screenHeight < 780 || !isWide(screenWidth);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildCartPane();
    QWidget* buildPayPane();
    struct LineCard;
    LineCard* buildLineCard();
    void rebuildLines();
    void refreshLineTotals();
    void refreshLineDiscounts();
    void refreshCustomer();
    // Scrolls the pay pane so that what unlocks the confirm button (the
    // amount received, or the credit note) is in sight, once laid out.
    void keepAmountInSight();
    QCoro::Task<> deleteLine(QString key);

    PosScreenState& _s;
    QPointer<QWidget> _screen;
    bool _dark;
    bool _wide;
    bool _compact;
    QLabel* _subtitle = nullptr;
    QLabel* _scanNote = nullptr;
    QLabel* _badge = nullptr;
    QVBoxLayout* _lines = nullptr;
    QScrollArea* _cartScroll = nullptr;
    // The first _shownLines cards show the cart's lines, in order.
    std::vector<std::unique_ptr<LineCard>> _cards;
    int _shownLines = -1;
    CustomerPickerField* _picker = nullptr;
    QLineEdit* _discount = nullptr;
    PayMethodRow _methods;  // cash, upi, card, credit
    QWidget* _creditNote = nullptr;
    QLabel* _creditText = nullptr;
    QWidget* _amountBox = nullptr;
    QScrollArea* _payScroll = nullptr;
    QLabel* _payInFull = nullptr;
    QLineEdit* _received = nullptr;
    QList<QWidget*> _quick;
    IconView* _statusIcon = nullptr;
    QLabel* _status = nullptr;
    QLabel* _subtotal = nullptr;
    QLabel* _globalDiscount = nullptr;
    QWidget* _receivedRow = nullptr;
    // The received row's room, kept above the summary while the row is hidden.
    class QSpacerItem* _receivedRoom = nullptr;
    class QVBoxLayout* _payOuter = nullptr;
    QLabel* _receivedLabel = nullptr;
    QLabel* _receivedValue = nullptr;
    QLabel* _final = nullptr;
    AsyncActionButton* _confirm = nullptr;
};

// Opens the checkout over `screen` (its state's screen); nothing waits for it.
// The dialog is built once for the screen's size and look, kept under
// `screen` while closed, and shown again for the next sale.
CheckoutDialog* openCheckoutDialog(QWidget* screen, PosScreenState& state);
// Builds the kept dialog for the screen's size and look ahead of its first
// use (nothing when it is kept already); it waits under `screen`, in no route.
// Answers what a route shows of it (the dialog's frame).
QWidget* prepareCheckoutDialog(QWidget* screen, PosScreenState& state);
// The blocking dialog of a credit limit; completes when it is closed.
QCoro::Task<> showCreditLimitDialog(QWidget* context, retail_checkout::LimitFigures figures);
