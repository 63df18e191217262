/*
 * Sorts a ticket, a board record or a stored sale into kinds by comparing its texts, and derives
 * its order-type label. The three factories fill different fields and each ends in settle, which
 * looks up the channel once; the questions then read only what was stored. A field that a factory
 * does not fill stays empty, so the floor comparisons fail for a kind made by ofTicket. The
 * questions differ on purpose-relevant details, exact or any case, beginning or anywhere, floor or
 * name, so one cannot simply replace another.
 */
#include "restaurant/model/ticket_kind.h"

namespace {
// Compared with exact capitals: a floor "app order" does not count here, though alertsNewOrder
// accepts it.
bool ticketKindFloorIsApp(const QString& floor)
{
    return floor == QLatin1String("App Order") || floor == QLatin1String("App Pickup");
}

bool ticketKindFloorIsSpecial(const QString& floor)
{
    return ticketKindFloorIsApp(floor) || floor == QLatin1String("Delivery") || floor == QLatin1String("Pickup");
}

bool ticketKindNamesDeliveryOrPickup(const QString& lower)
{
    return lower.contains(QLatin1String("delivery")) || lower.contains(QLatin1String("pickup"));
}

QString ticketKindText(const Json& record, const char* key) { return json::textOf(json::member(record, key)); }
}  // namespace

QString billCustomerText(const QString& name, const QString& mobile)
{
    // For the walk-in name a mobile is dropped, even when one is given.
    if (name.isEmpty() || name == QLatin1String(kWalkInCustomer))
        return QLatin1String(kWalkInCustomer);
    return name + QLatin1Char(' ') + (mobile.isEmpty() ? QString() : QLatin1Char('(') + mobile + QLatin1Char(')'));
}

// Must run after _name and _floor are filled. The floor decides first, and the name is asked only
// when the floor matches no channel.
void TicketKind::settle()
{
    _channel = OrderChannels::match(_floor);
    if (!_channel)
        _channel = OrderChannels::match(_name);
}

TicketKind TicketKind::ofTicket(const QString& name)
{
    TicketKind k;
    k._name = name;
    k.settle();
    return k;
}

TicketKind TicketKind::ofRecord(const Json& record)
{
    TicketKind k;
    // Keeps a missing or null name apart from an empty one; boardOrderType needs the difference.
    k._hasName = !json::member(record, "name").is_null();
    k._name = ticketKindText(record, "name");
    k._floor = ticketKindText(record, "floor_name");
    k._addressType = ticketKindText(record, "address_type");
    k._paymentStatus = ticketKindText(record, "payment_status");
    k._paymentMethod = ticketKindText(record, "payment_method");
    k.settle();
    return k;
}

TicketKind TicketKind::ofSale(const QString& tableName, const QString& orderType)
{
    TicketKind k;
    k._name = tableName;
    k._floor = orderType;
    k.settle();
    return k;
}

bool TicketKind::isAppOrder() const { return ticketKindFloorIsApp(_floor); }

// Either field is enough: an empty status with the method "UPI" counts as paid.
bool TicketKind::isPaidOnline() const
{
    const QString status = _paymentStatus.toLower(), method = _paymentMethod.toLower();
    return status == QLatin1String("paid") || status == QLatin1String("completed") ||
        method == QLatin1String("online") || method == QLatin1String("upi") || method == QLatin1String("razorpay") ||
        method == QLatin1String("stripe");
}

bool TicketKind::pricesIncludeTax() const
{
    // Floor and name are both asked, because _channel keeps only the first match and would hide a
    // channel in the name behind one in the floor.
    return isAppOrder() || OrderChannels::isTaxInclusive(_floor) || OrderChannels::isTaxInclusive(_name);
}

bool TicketKind::saleIncludesTax() const
{
    // Looks for the words anywhere, so a sale whose table name is "App Order 12" counts although
    // its order type says something else.
    const auto appWords = [](const QString& text) {
        const QString l = text.toLower();
        return l.contains(QLatin1String("app order")) || l.contains(QLatin1String("app pickup"));
    };
    return appWords(_floor) || appWords(_name) || pricesIncludeTax();
}

bool TicketKind::isManualDeliveryOrPickup() const
{
    const QString lower = _name.toLower();
    return lower.startsWith(QLatin1String("delivery")) || lower.startsWith(QLatin1String("pickup"));
}

// Wider than isManualDeliveryOrPickup: "Home Delivery 3" counts here but not there.
bool TicketKind::isNamedDeliveryOrPickup() const
{
    return ticketKindNamesDeliveryOrPickup(_name.toLower()) && !isAppOrder();
}

bool TicketKind::ticketNeedsCustomer() const { return isManualDeliveryOrPickup() && !isChannelOrder(); }

bool TicketKind::recordNeedsCustomer() const { return isNamedDeliveryOrPickup() && !isChannelOrder(); }

// Asks the name itself and not _channel, which may have come from the floor.
bool TicketKind::isSpecialTicket() const { return isManualDeliveryOrPickup() || OrderChannels::isAggregator(_name); }

bool TicketKind::isOpenOrderName() const
{
    return _name.startsWith(QLatin1String("Delivery")) || _name.startsWith(QLatin1String("Pickup")) ||
        OrderChannels::isAggregator(_name);
}

bool TicketKind::isSpecialOrder() const { return ticketKindFloorIsSpecial(_floor) || isChannelOrder(); }

bool TicketKind::soundsNewOrderTone() const
{
    return ticketKindFloorIsSpecial(_floor) || OrderChannels::isAggregator(_floor);
}

bool TicketKind::alertsNewOrder() const
{
    // Trimmed and lowered first, so " app order " alerts here while the exact comparison in
    // soundsNewOrderTone does not take it.
    const QString floor = _floor.trimmed().toLower();
    return floor == QLatin1String("app order") || floor == QLatin1String("app pickup") ||
        floor == QLatin1String("delivery") || floor == QLatin1String("pickup") || isChannelOrder();
}

bool TicketKind::rebuildsAsSpecialOrder() const { return isSpecialOrder() || _name.contains(QLatin1Char('_')); }

// The order of the tests decides: with the floor "App Order", a ticket named "Delivery 5" becomes
// "App Delivery", because app orders are settled before the plain delivery words are looked at.
QString TicketKind::boardOrderType() const
{
    const QString lower = _name.toLower();
    if (isAppOrder()) {
        const QString addressType = _addressType.toLower();
        // The floor "App Pickup" wins over an address type of "delivery".
        if (_floor == QLatin1String("App Pickup") || addressType == QLatin1String("pickup"))
            return QStringLiteral("App Pickup");
        if (addressType == QLatin1String("delivery") || lower.contains(QLatin1String("delivery")))
            return QStringLiteral("App Delivery");
        return QStringLiteral("App Order");
    }
    if (_channel)
        return _channel->orderType;
    if (_floor == QLatin1String("Delivery") || lower.contains(QLatin1String("delivery")))
        return QStringLiteral("Delivery");
    if (_floor == QLatin1String("Pickup") || lower.contains(QLatin1String("pickup")))
        return QStringLiteral("Pickup");
    // A record whose name is present but empty gets an empty label, not "Dine In".
    return _hasName ? _name : QStringLiteral("Dine In");
}

QString TicketKind::ticketOrderType() const
{
    // Matched afresh on the name, since _channel prefers the floor.
    if (const auto channel = OrderChannels::match(_name))
        return channel->orderType;
    const QString lower = _name.toLower();
    if (lower.startsWith(QLatin1String("delivery")))
        return QStringLiteral("Delivery");
    if (lower.startsWith(QLatin1String("pickup")))
        return QStringLiteral("Pickup");
    // Only the beginning was tested, so "Home Delivery 3" comes back unchanged.
    return _name;
}

QString TicketKind::saleOrderType() const
{
    if (const auto channel = OrderChannels::match(_name))
        return channel->orderType;
    const QString n = _name.toLower();
    // The app words go first: "App Pickup 4" also contains "pickup" and would otherwise end as
    // "Pickup".
    if (n.contains(QLatin1String("app order")))
        return QStringLiteral("App Order");
    if (n.contains(QLatin1String("app pickup")))
        return QStringLiteral("App Pickup");
    if (n.contains(QLatin1String("delivery")))
        return QStringLiteral("Delivery");
    if (n.contains(QLatin1String("pickup")))
        return QStringLiteral("Pickup");
    // Spelled with a hyphen, unlike the "Dine In" of boardOrderType, so comparing the two labels
    // as text fails.
    return QStringLiteral("Dine-In");
}
