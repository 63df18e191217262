#pragma once
#include "core/json.h"
#include "restaurant/model/order_channels.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class ResPosScreenState;
class HeldCarts;
class PasscodeGuard;
class PeerBroadcast;
class TicketSync;

// Choosing the ticket the order screen works on, and tickets coming and going
// outside billing: the rail's pills, the "All Tables" picker, new delivery,
// pickup and channel tickets, removing a special ticket, the next free table
// and the fallback when nothing is selected.
class TicketRail : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kNoNumber = 999999;

    TicketRail(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, PasscodeGuard& guard, HeldCarts& held,
               QObject* parent = nullptr);

    // --- Kinds of ticket, by name: TicketKind
    std::optional<OrderChannel> _activeChannel() const;

    // --- Table order: T tables, then B tables, then the other series by name
    static QString _tableSeriesOf(const QString& name);
    static qint64 _tableNumberOf(const QString& name);
    static int _tableSeriesRank(const QString& series);
    // A sorted copy of `tables` (entries without a name count as "").
    static Json _tablesInSequence(const Json& tables);
    Json _tablesInSequence() const;
    // The names of `tables` in sequence; "Table" for an entry without one.
    QStringList tableNamesInSequence() const;

    // The sum of the lines' qty read as whole numbers (other values count 1).
    static qint64 itemCount(const Json& lines);
    // Store names starting "Delivery" or "Pickup" or matching a channel that
    // are not table names, sorted by name.
    QStringList openOrders() const;
    // "Sale queued" while the ticket's sale waits in the queue or is on its
    // way (RestaurantCheckout::ticketsWithSaleOnItsWay); empty otherwise.
    QString saleMarkerOf(const QString& ticket) const;

    // One section of the picker: its heading and its tickets.
    struct PickerSection {
        QString title;
        QStringList names;
        bool openOrders = false;
    };
    // "OPEN ORDERS" (when any), then one section per table series; empty
    // when there are neither tables nor open orders ("No tables found").
    QList<PickerSection> pickerSections() const;

    // --- Choosing
    // A pill tap: the ticket and its customer, in one change.
    void selectTicket(const QString& name);
    // A picker tile: the same, then the rail centres the selected pill.
    void _selectTicketFromPicker(const QString& name);
    // "Next order": the next free ticket with its customer; nothing is saved
    // or sent, the old ticket keeps its lines.
    void selectNextOrder();
    void _startNewSpecialTicket(const QString& kind);
    // The close button of an open order's pill: a ticket with lines asks
    // for the passcode first; an empty or missing one goes at once.
    void requestRemoval(const QString& name);
    QCoro::Task<> _clearDynamicTable(QString name);
    QString _findNextFreeTable() const;
    void _ensureTableSelected();

Q_SIGNALS:
    // The rail should bring the selected pill into view.
    void selectedPillWanted();

private:
    void selectWithCustomer(const QString& name);
    ResPosScreenState& s;
    TicketSync& _sync;
    PeerBroadcast& _peers;
    PasscodeGuard& _guard;
    HeldCarts& _held;
};
