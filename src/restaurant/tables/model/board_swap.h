#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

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

Q_SIGNALS:
    void message(const QString& text, quint32 colour, int durationMs);
    // The target list and the bill dialog close.
    void swapDone();

private:
    ResTableManagementScreenState& b;
};
