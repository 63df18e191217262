/*
 * Finds what a ticket record has been paid online, either as parts on its lines or in full by the
 * ticket's kind. linesCarryingPayment turns the second form into the first by working out the bill
 * and sharing its total over the lines.
 */
#include "restaurant/model/online_payment.h"

#include "restaurant/model/online_part.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/ticket_kind.h"

namespace onlinepart {
// A cart may be a list, an object with "items", or JSON text of either; other values give an empty
// list.
Json linesOfCart(const Json& cart)
{
    if (cart.is_array())
        return cart;
    if (cart.is_object()) {
        const Json& items = json::member(cart, "items");
        return items.is_array() ? items : Json::array();
    }
    if (cart.is_string()) {
        const auto decoded = json::parse(std::string_view(cart.get_ref<const std::string&>()));
        if (decoded && decoded->is_array())
            return *decoded;
        if (decoded && decoded->is_object()) {
            const Json& items = json::member(*decoded, "items");
            return items.is_array() ? items : Json::array();
        }
    }
    return Json::array();
}

// The cart's own sub_total goes before the record's total: 100 against 120 gives 100. A cart
// object without one gives 0, and one that is not a number falls back to the total.
double baseOf(const Json& record)
{
    double base = json::toDouble(json::textOf(json::member(record, "total"))).value_or(0);
    if (json::member(record, "total").is_null())
        base = 0;
    const Json& cart = json::member(record, "cart");
    if (cart.is_object()) {
        const Json& sub = json::member(cart, "sub_total");
        if (sub.is_null())
            return 0;
        if (const auto v = json::toDouble(json::textOf(sub)))
            return *v;
    }
    return base;
}

Payment paymentOf(const Json& record)
{
    Payment p;
    if (const double part = paidOf(linesOfCart(json::member(record, "cart"))); part > 0)
        p.part = part;
    // Parts on the lines win over the kind, so a payment already marked is not counted again in
    // full.
    p.inFull = !p.part && TicketKind::ofRecord(record).isPaidOnline();
    return p;
}

Json linesCarryingPayment(const Json& record, const Json& taxRates)
{
    const Json lines = linesOfCart(json::member(record, "cart"));
    if (!paymentOf(record).inFull)
        return lines;
    const BillFigures f = BillFigures::ofKind(baseOf(record), TicketKind::ofRecord(record).pricesIncludeTax(), lines,
                                              RestaurantCheckout::knownTaxRates(taxRates), 0);
    return marked(lines, f.total);
}
}  // namespace onlinepart
