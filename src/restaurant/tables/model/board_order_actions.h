#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class BoardKitchen;
class ResTableManagementScreenState;

// What the bill dialog and the cards start on a table or order besides plain
// billing: KOT & BILL, rejecting an order, telling an app-pickup customer the
// order is ready, confirming an app dine-in payment, MARK COMPLETED and the
// card's KOT button. Record changes are made in the board's copy (by name) and
// reported through recordChanged, so an open dialog shows them.
class BoardOrderActions : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF43A047;
    static constexpr quint32 kRed = 0xFFE53935;
    static constexpr quint32 kOrange = 0xFFFB8C00;

    // The board's checkout (record, paid amount or none, completed flag); it
    // ends when the bill is done or stopped at one of its guards.
    using Checkout = std::function<QCoro::Task<>(Json record, std::optional<double> paid, bool completed)>;

    BoardOrderActions(ResTableManagementScreenState& board, BoardKitchen& kitchen, QObject* parent = nullptr);

    Checkout checkout;
    // "Reject Order?": true when REJECT was pressed.
    std::function<QCoro::Task<bool>()> confirmReject;

    // The printer KOT & BILL uses: the default one when it is in the list, else the first; none without printers.
    static QCoro::Task<std::optional<Json>> billPrinterOf(Json printers);

    QCoro::Task<> _kotAndCheckout(Json record, std::optional<double> paid);
    QCoro::Task<> _rejectOrder(Json record);
    QCoro::Task<> _markOrderReady(Json record);
    QCoro::Task<> confirmAppDinePayment(Json record);
    QCoro::Task<> _completePickupOrder(Json record);
    QCoro::Task<> _sendKOT(Json record);

    // Resets the bill values to what a newly opened bill dialog of `record` starts from.
    void startBillOf(const Json& record);

Q_SIGNALS:
    void message(const QString& text, quint32 colour, int durationMs);
    // The bill dialog closes (a rejected order).
    void billDialogCloseWanted();
    void recordChanged(const Json& record);

private:
    // Writes `change` into the board's record of that name and reports the result.
    void changeRecord(const Json& record, const std::function<void(Json&)>& change);
    ResTableManagementScreenState& b;
    BoardKitchen& kitchen;
};
