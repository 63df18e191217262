#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class ResSalesHistoryState;
class Spinner;

namespace history {
class HistoryActions;
class PayLaterRequest;
class PinGate;
class SuspiciousMarkRequest;
}  // namespace history

// One bill of the sales history list: badge, type and table, amount, the
// people and customer lines, the pulsing "received today" line, the invoice
// line and the chips. Made by the lazy list for the rows in view and refilled
// as they scroll.
class SaleTile : public QWidget {
    Q_OBJECT
public:
    // The height of every tile (device pixels): the fullest content, every line whole.
    static int rowHeight();
    explicit SaleTile(QWidget* parent = nullptr);
    void fill(const ResSalesHistoryState& s, int row);
    int row() const { return _row; }
    QStringList chipTexts() const;

Q_SIGNALS:
    void tapped(int row);
    void payLaterTapped(int row);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int _row = -1;
    QWidget* _card;
    QWidget* _badge;
    class IconView* _icon;
    QLabel *_type, *_table, *_amount, *_people, *_customer, *_pulse, *_invoice;
    QWidget* _chips;
    // The chips VOIDED, PAY LATER, the due and the payment method: each is
    // made once per colour it is shown in, styled then, and shown or hidden.
    struct Chip {
        QList<std::pair<quint32, QPushButton*>> buttons;
        QPushButton* shown = nullptr;
    };
    Chip _chip[4];
    // The colours the card and labels were styled for: a refill of the same
    // look sets no style sheet (each one polishes the tile again).
    quint64 _look = 0;
    class QVariantAnimation* _blink = nullptr;

    void showChip(int slot, bool shown, const QString& text, quint32 colour);
};

// The dialogs of the sales history, opened over its navigator.
namespace historydialogs {
// "Admin PIN" or "Enter Passcode": the masked four-character field and the red confirm button.
QWidget* showPinGate(QWidget* context, history::PinGate* gate);
// "Void Sale?"; VOID runs `onVoid` after the dialog has closed.
QWidget* showVoidConfirm(QWidget* context, std::function<void()> onVoid);
// The bill details with the receipt preview and VOID, SUSPECT/FLAGGED, REPRINT.
QWidget* showSaleDetails(QWidget* context, ResSalesHistoryState& s, history::HistoryActions& actions, int row);
QWidget* showPayLater(QWidget* context, history::PayLaterRequest* request);
QWidget* showSuspicious(QWidget* context, history::SuspiciousMarkRequest* request);
}  // namespace historydialogs
