#pragma once
#include "core/json.h"
#include "restaurant/model/order_channels.h"

#include <QString>
#include <optional>

// The customer name of a bill or ticket without a customer.
inline constexpr const char* kWalkInCustomer = "Walk-in Customer";
// The customer as receipts and kitchen tickets print it: "Name (mobile)",
// "Name " without a mobile, or "Walk-in Customer" for none or the walk-in name.
QString billCustomerText(const QString& name, const QString& mobile);

// What a ticket is, read once from its name, floor, address type and payment
// fields: every screen asks this kind instead of testing the texts itself.
// The order screen knows a ticket by its name only (ofTicket); the board
// holds the server's record (ofRecord); the history holds a sale's table name
// and order type (ofSale).
class TicketKind {
public:
    TicketKind() = default;
    // An order-screen ticket: its name only.
    static TicketKind ofTicket(const QString& name);
    // A live record: name, floor_name, address_type, payment_status, payment_method.
    static TicketKind ofRecord(const Json& record);
    // A stored sale: its table name, with its order type as the floor.
    static TicketKind ofSale(const QString& tableName, const QString& orderType);

    const QString& name() const { return _name; }
    const QString& floor() const { return _floor; }

    // The aggregator channel of the floor, else of the name.
    const std::optional<OrderChannel>& channel() const { return _channel; }
    bool isChannelOrder() const { return _channel.has_value(); }
    // The floor is "App Order" or "App Pickup".
    bool isAppOrder() const;
    // Paid before it reached the till: payment_status paid/completed, or
    // payment_method online/upi/razorpay/stripe (any case).
    bool isPaidOnline() const;
    // The prices hold the tax: an app order, or a tax-inclusive channel by floor or name.
    bool pricesIncludeTax() const;
    // A stored sale's bill holds its tax: its order type or table name holds
    // "app order" or "app pickup" (any case), or the prices rule above.
    bool saleIncludesTax() const;

    // --- Delivery and pickup, and the customer they need
    // A ticket the order screen opened for a delivery or pickup: the name
    // begins with "delivery" or "pickup" (any case).
    bool isManualDeliveryOrPickup() const;
    // A board record named for a delivery or pickup: the name holds
    // "delivery" or "pickup" anywhere (any case) and it is no app order.
    bool isNamedDeliveryOrPickup() const;
    // The order screen's checkout asks for a customer: a manual delivery or
    // pickup ticket that is no channel's.
    bool ticketNeedsCustomer() const;
    // The board's checkout asks for a customer: a record named for a delivery
    // or pickup that is neither an app order nor a channel's.
    bool recordNeedsCustomer() const;

    // --- What counts as a special order, each list where it is used
    // The order screen closes it after its bill and offers its customer
    // button: a manual delivery or pickup ticket or a channel's (by name).
    bool isSpecialTicket() const;
    // An open order of the rail: the name begins with "Delivery" or "Pickup"
    // (exactly these capitals) or names a channel.
    bool isOpenOrderName() const;
    // The board's special order (its bill, checkout and kitchen's received
    // mark): floor "App Order", "App Pickup", "Delivery" or "Pickup", or a
    // channel by floor or name.
    bool isSpecialOrder() const;
    // Sounds the board's new-order tone: one of those four floors exactly, or
    // a channel by floor.
    bool soundsNewOrderTone() const;
    // Sounds the home's new-order alert: one of those four floors (trimmed,
    // any case), or a channel by floor or name.
    bool alertsNewOrder() const;
    // A cached table the offline board rebuilds as a special order: a special
    // order, or a name holding "_".
    bool rebuildsAsSpecialOrder() const;

    // --- Order-type labels
    // The board's label: "App Pickup", "App Delivery", "App Order", the
    // channel's type, "Delivery", "Pickup", else the name ("Dine In" without one).
    QString boardOrderType() const;
    // The order screen's receipt and kitchen ticket: the channel's type,
    // "Delivery" or "Pickup" for a manual ticket, else the name.
    QString ticketOrderType() const;
    // A stored sale's type from its table name: the channel's type, else
    // "App Order", "App Pickup", "Delivery", "Pickup" by the words it holds, else "Dine-In".
    QString saleOrderType() const;

private:
    QString _name, _floor, _addressType, _paymentStatus, _paymentMethod;
    std::optional<OrderChannel> _channel;
    bool _hasName = true;
    void settle();
};
