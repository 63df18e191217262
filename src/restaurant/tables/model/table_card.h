#pragma once
#include "core/json.h"
#include "restaurant/model/order_channels.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

// What one card of the table board shows, worked out from its live record
// without widgets: kind, colours, icon, customer, amount, payment and kitchen
// state. Views only lay these out.
namespace TableCard {

enum class Kind { Channel, AppDineIn, AppOrder, Delivery, Pickup, Occupied, Free };

struct Facts {
    Kind kind = Kind::Free;
    std::optional<OrderChannel> channel;
    bool appOrder = false, delivery = false, pickup = false, appDineIn = false;
    bool special = false, occupied = false;
    QString name;
    QString customerName, customerMobile;
    bool hasCustomer = false;
    // One line ("Asha • 98…") or two (name, mobile) for delivery, pickup and channel cards.
    QStringList customerLines;
    QString addedBy;      // "" when none
    QString appPaidPill;  // "✓ PAID ONLINE ₹250", "" when not shown
    bool kotSent = false, unsentItems = false;
    QString timeText;
    QString cardKey;
    bool paidOnline = false;
    // Paid online, then an unpaid order merged into it: the amount is what is still due.
    bool partlyPaid = false;
    double shownAmount = 0;
    QString amountText;  // "₹525"
    QString icon;        // icon-font name
};

// `heldCustomer`: the held customer of the table (null when none).
Facts cardFacts(const Json& record, bool special, const Json& taxRates, const Json& heldCustomer);

struct Colours {
    QColor fill, text, accent;
};
Colours coloursOf(const Facts& f, bool dark);

// The waiting-time badge: "9 MIN", "2:05"; level 0 green, 1 orange, 2 red.
struct WaitBadge {
    QString text;
    QString caption;  // "SINCE RECEIVED" or "TIME TO RECEIVE"
    int level = 0;
    QColor colour() const;
};
std::optional<WaitBadge> waitBadge(const std::optional<QDateTime>& start, const QDateTime& now, bool kotMode);

// The amount "₹" and whole rupees, halves away from zero.
QString rupeeText(double amount);

}  // namespace TableCard
