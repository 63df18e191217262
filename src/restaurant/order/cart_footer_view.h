#pragma once
#include <QFont>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ResPosScreenModel;
class Spinner;
class DiscountModeToggle;

// The live cart's footer: the customer row, the totals card with the
// discount, the pay segments, the ticket actions and PLACE ORDER. A view
// over ResCheckout: every control changes the state and asks for a refresh.
// `base` grown by `factor` (the total's pulse), in the unit it was set in.
QFont scaledFont(const QFont& base, double factor);

class CartFooterView : public QWidget {
    Q_OBJECT
public:
    explicit CartFooterView(ResPosScreenModel& model, QWidget* parent = nullptr);

    // Writes the state into the controls (the field rules run first).
    void refresh();
    // Short screens: lower rows and buttons, so more of the footer shows.
    void setCompact(bool compact);
    bool isCompact() const { return _compact; }

    QPushButton* kotButton() const { return _kot; }
    QPushButton* deviceButton() const { return _device; }
    QPushButton* billButton() const { return _bill; }
    QPushButton* holdButton() const { return _hold; }
    QPushButton* clearButton() const { return _clear; }
    QPushButton* placeOrderButton() const;
    // The row of KOT, DEVICE, BILL, HOLD and CLEAR.
    QWidget* actionRow() const { return _actionRow; }
    // TOTAL, the PAID field and the pay segments: what PLACE ORDER books.
    QWidget* payBlock() const { return _payBlock; }
    // The amount in PLACE ORDER's pill ("₹450"), empty when none shows.
    QString placeOrderAmount() const;
    QPushButton* payButton(const QString& method) const;
    QLineEdit* discountField() const { return _disc; }
    QLineEdit* paidField() const { return _paid; }
    QLabel* totalLabel() const { return _total; }
    // The discount's amount beside TOTAL, shown while a discount is set.
    QLabel* discountAmountLabel() const { return _discShown; }
    QLabel* summaryLabel() const { return _summary; }
    QPushButton* customerButton() const { return _customerBtn; }
    QPushButton* paidChip() const { return _paidChip; }
    QPushButton* dueChip() const { return _dueChip; }
    QStringList detailRows() const;

Q_SIGNALS:
    void customerSheetWanted();
    void customerLedgerWanted(double amount);

private:
    void changed();
    ResPosScreenModel& m;
    QPushButton* _customerBtn;
    QToolButton* _crdr;
    QPushButton* _paidChip;
    QPushButton* _dueChip;
    QLabel* _summary;
    DiscountModeToggle* _toggle;
    QLineEdit* _disc;
    QWidget* _details;
    QWidget* _actionRow = nullptr;
    QWidget* _payBlock = nullptr;
    QVBoxLayout* _detailRows;
    QLabel* _total;
    QLabel* _discShown;
    QLineEdit* _paid;
    QList<class PaySegment*> _pay;
    QPushButton *_kot, *_device, *_bill, *_hold, *_clear;
    class PlaceOrderButton* _place;
    Spinner* _spinner;
    double _shownTotal = -1;
    int _customerIconShown = -1;  // the customer row's icon: with a customer (1) or without (0)
    bool _editingDisc = false;
    bool _compact = false;
};

// The "%" / "₹" switch of the discount mode.
class DiscountModeToggle : public QWidget {
    Q_OBJECT
public:
    explicit DiscountModeToggle(QWidget* parent = nullptr);
    void setFlat(bool flat);
    bool isFlat() const { return _flat; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _flat = false;
};
