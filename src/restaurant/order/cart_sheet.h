#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

class QBoxLayout;
class QFrame;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class OrderScreenView;
class ResPosScreenModel;
class DiscountModeToggle;

// "CURRENT ORDER": the whole cart of the selected ticket in a large panel
// over the order screen, with its totals, paid amount, settle mode, payment
// method and actions. Owns no ticket data; rebuilt on every cart change.
class CartSheet : public QWidget {
    Q_OBJECT
public:
    CartSheet(OrderScreenView& screen, bool compact, QWidget* parent = nullptr);

    void rebuild();
    QLineEdit* paidField() const { return _paid; }
    QLineEdit* discountField() const { return _disc; }
    QPushButton* button(const QString& label) const;
    QString settleMode() const { return _settle; }
    QStringList rowTexts() const;

Q_SIGNALS:
    void closeWanted();

private:
    double billTotal() const;
    void pickCustomer();
    OrderScreenView& _screen;
    ResPosScreenModel& m;
    bool _compact;
    bool _paidEdited = false;
    QString _settle = QStringLiteral("PAID");
    QLabel* _title;
    class QPushButton* _swapChip;
    QLabel* _custChip;
    QWidget* _left;
    QFrame* _divider;
    QScrollArea* _right;
    QBoxLayout* _body;
    QVBoxLayout* _lines;
    QVBoxLayout* _totals;
    QWidget* _totalsHost;
    QLineEdit* _disc;
    DiscountModeToggle* _toggle;
    QLineEdit* _paid;
    bool _discFlat = false;
};

namespace cartsheet {
// Opens the sheet over the screen; returns when it is closed.
QCoro::Task<> _showCartModal(OrderScreenView* screen);
}  // namespace cartsheet
