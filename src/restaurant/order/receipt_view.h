#pragma once
#include "restaurant/model/res_receipt.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QPushButton;

// The on-screen receipt of a bill or an estimate: a white till-roll card in
// Courier with "PRINT" and "CLOSE". PRINT sends the receipt PDF to the bill
// printer and says whether it printed.
class ReceiptCard : public QWidget {
    Q_OBJECT
public:
    // The order screen's receipt, or the table board's: its time with two-digit
    // day, month and hour, and the bill amount above the discount and taxes.
    enum class Form { OrderScreen, Board };
    ReceiptCard(ResReceipt receipt, int width, Form form = Form::OrderScreen, QWidget* parent = nullptr);
    const ResReceipt& receipt() const { return _r; }
    QPushButton* printButton() const { return _print; }
    QPushButton* closeButton() const { return _close; }
    // The texts of the card, top to bottom (for tests and the screen reader).
    QStringList texts() const;
    QCoro::Task<> print();
    // As tall as the whole receipt, so the totals show without a scroll, within `room`.
    void fitHeight(int room);
    // Asked when the saved printer did not answer in time (it may still print):
    // true opens the printer picker for one more print. Without it the picker opens.
    std::function<QCoro::Task<bool>()> askAfterNoAnswer;

Q_SIGNALS:
    void done();

private:
    QCoro::Task<> _printOn(PaperSize paper);
    void _printAgain();

    ResReceipt _r;
    QPushButton* _print;
    QPushButton* _close;
    bool _printing = false;
};

namespace receiptview {
// Opens the receipt over `context`; completes when it is closed.
QCoro::Task<> _showReceiptDialog(QWidget* context, ResReceipt receipt,
                                 std::function<QCoro::Task<bool>()> askAfterNoAnswer = {});
}  // namespace receiptview
