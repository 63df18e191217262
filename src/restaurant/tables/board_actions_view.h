#pragma once
#include "core/json.h"

#include <QObject>
#include <QPointer>

class BoardKitchen;
class BoardOrderActions;
class BoardSwap;
class ResTableManagementScreen;
class TableCheckout;

// The board's kitchen tickets, app-order actions and table swap on screen:
// the card buttons, the bill dialog's KOT & BILL, REJECT ORDER, ORDER IS
// READY, CONFIRM PAYMENT and SWAP, and the dialogs and messages they ask for.
class BoardActionsView : public QObject {
    Q_OBJECT
public:
    // Made once per board screen (a child of it); `checkout` bills KOT & BILL and MARK COMPLETED.
    static BoardActionsView* wire(ResTableManagementScreen* screen, TableCheckout* checkout);
    static BoardActionsView* of(const ResTableManagementScreen* screen);

    BoardKitchen& kitchen() const { return *_kitchen; }
    BoardOrderActions& orders() const { return *_orders; }
    BoardSwap& swap() const { return *_swap; }
    // SWAP of the bill dialog: the tables the order may move to.
    void showSwapList(const Json& source);

Q_SIGNALS:
    // A record changed by an action: the open bill dialog of its table shows it.
    void recordChanged(const Json& record);
    // The open bill dialog closes (an order rejected or completed, a table swapped).
    void billCloseWanted();

private:
    BoardActionsView(ResTableManagementScreen* screen, TableCheckout* checkout);
    void message(const QString& text, quint32 colour, int ms);

    QPointer<ResTableManagementScreen> _screen;
    BoardKitchen* _kitchen;
    BoardOrderActions* _orders;
    BoardSwap* _swap;
};
