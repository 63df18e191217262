#pragma once
#include "core/json.h"

#include <QObject>
#include <QPointer>

class BoardKitchen;
class BoardOrderActions;
class BoardSwap;
class ResTableManagementScreen;
class TableBillDialog;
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
    // An opened bill dialog: its action buttons start the actions here.
    void attachBill(TableBillDialog* dialog);

    BoardKitchen& kitchen() const { return *_kitchen; }
    BoardOrderActions& orders() const { return *_orders; }
    BoardSwap& swap() const { return *_swap; }

private:
    BoardActionsView(ResTableManagementScreen* screen, TableCheckout* checkout);
    void message(const QString& text, quint32 colour, int ms);
    void showSwapList(const Json& source);

    QPointer<ResTableManagementScreen> _screen;
    BoardKitchen* _kitchen;
    BoardOrderActions* _orders;
    BoardSwap* _swap;
    QPointer<TableBillDialog> _bill;
};
