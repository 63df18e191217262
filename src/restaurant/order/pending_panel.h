#pragma once
#include "core/json.h"

#include <QPointer>
#include <QWidget>

class PendingPayments;
class QPushButton;
class OrderScreenView;

// The floating panel of unpaid bills at the order screen's top-left corner:
// a red pill when minimised, else a card beside the menu with one row per
// bill, and under the rows CASH, UPI, CARD, SPLIT PAYMENT, UNPAID and
// PARTIAL PAID for the open one.
class PendingPaymentsPanel : public QWidget {
    Q_OBJECT
public:
    PendingPaymentsPanel(OrderScreenView* screen, PendingPayments& pending);

    // The pill (minimised) or nothing.
    QPushButton* pill() const { return _pill; }
    // The button of the open row with this label ("CASH", "SPLIT PAYMENT", …), or nothing.
    QPushButton* rowButton(const QString& label) const;
    // The header of row `i` (tapping opens or closes it).
    QPushButton* rowHeader(int i) const;
    // The expanded card's "Minimize" button, or nothing.
    QPushButton* minimiseButton() const;
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    void makeRoom(int width);
    int roomFor() const;
    QWidget* buildRow(const Json& entry, int index, bool dark);
    QWidget* buildActions(const Json& entry, bool dark);
    QPointer<OrderScreenView> _screen;
    PendingPayments& _pending;
    QWidget* _content = nullptr;
    QPushButton* _pill = nullptr;
    class QScrollArea* _scroll = nullptr;  // the rows of the open card
    QList<QPushButton*> _headers;
};
