#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class ResTableManagementScreenState;

// Moves a table's or order's lines onto another record of the board, merged
// line by line with what the target holds (the order screen's swap merge,
// matching price and notes too), then writes the ticket store and pushes
// both tickets, under the board's mutation guard.
class BoardSwap : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF43A047;
    static constexpr quint32 kRed = 0xFFE53935;

    explicit BoardSwap(ResTableManagementScreenState& board, QObject* parent = nullptr);

    // "Select Table to Swap": the special orders, then the dine-in tables, in
    // board order, without any record named like the source.
    Json targetsFor(const Json& source) const;
    QCoro::Task<> swapTo(Json source, Json target);

    // Asked before an order is merged into one already paid online (target
    // name, source name, the source's unpaid bill); nothing is merged without
    // a yes. After the merge the target keeps what it was paid as its paid part.
    std::function<QCoro::Task<bool>(QString target, QString source, double unpaid)> confirmPaidMerge;

Q_SIGNALS:
    void message(const QString& text, quint32 colour, int durationMs);
    // The target list and the bill dialog close.
    void swapDone();

private:
    ResTableManagementScreenState& b;
};
