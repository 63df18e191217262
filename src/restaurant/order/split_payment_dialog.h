#pragma once
#include "restaurant/model/split_payment.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
namespace modalkit {
class ModalActions;
}

// The amounts a confirmed split took, and its method text ("split:cash=300.00|upi=199.60").
struct SplitResult {
    double cash = 0, upi = 0, card = 0;
    QString methodText;
    double paid() const { return cash + upi + card; }
};

// "Split Payment": one amount per method, the status box following every
// keystroke, and CONFIRM SPLIT only while the amounts cover the bill within
// half a rupee.
class SplitPaymentDialog : public QWidget {
    Q_OBJECT
public:
    SplitPaymentDialog(double total, bool dark, QWidget* parent = nullptr);

    const SplitPayment& split() const { return _split; }
    QLineEdit* field(SplitPayment::Method m) const { return _fields[m]; }
    QToolButton* fillButton(SplitPayment::Method m) const { return _fills[m]; }
    QLabel* statusLabel() const { return _status; }
    modalkit::ModalActions* actions() const { return _actions; }
    // The split as confirmed, for the opener.
    SplitResult result() const;

Q_SIGNALS:
    void confirmed(const SplitResult& split);
    void cancelled();

private:
    void refresh();
    SplitPayment _split;
    bool _dark;
    QLineEdit* _fields[3];
    QToolButton* _fills[3];
    QLabel* _status;
    QLabel* _statusIcon;
    QLabel* _sum;
    QProgressBar* _bar;
    QWidget* _statusBox;
    modalkit::ModalActions* _actions;
};

Q_DECLARE_METATYPE(SplitResult)

// Opens the dialog over `context` for a bill; the split when confirmed,
// nothing on CANCEL.
QCoro::Task<std::optional<SplitResult>> _showSplitPaymentDialog(QWidget* context, double total);
