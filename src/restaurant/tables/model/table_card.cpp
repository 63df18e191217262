/*
 * Turns one live table record into the facts its card displays, then picks colours and a waiting
 * badge from plain values, with no state kept between calls. cardFacts goes first: it settles the
 * order flags, the customer, the kitchen state and the amount, and from the flags derives the kind
 * and the icon. coloursOf depends on that result, since it switches on the kind and reads the
 * channel stored beside it. waitBadge stands apart and needs just a start time, the current time
 * and a caption mode.
 */
#include "restaurant/tables/model/table_card.h"

#include "core/colour.h"
#include "core/money.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/table_checkout.h"

#include <algorithm>

namespace TableCard {
namespace {
    QString cardText(const Json& record, std::string_view key) { return json::textOf(json::member(record, key)); }

    // The comparison is exact, case included: "occupied" is lower case while "Received" and
    // "Pending" are capitalised. Any other status leaves the card busy only if it is special or
    // has cart lines.
    bool cardBusyStatus(const QString& s)
    {
        return s == QLatin1String("occupied") || s == QLatin1String("Received") || s == QLatin1String("Pending");
    }

    // The two texts of a record, its own key first, else the customer map's.
    QString cardCustomerText(const Json& record, std::string_view own, std::string_view inner)
    {
        const Json& v = json::member(record, own);
        // Any non-null value under the own key ends the search, even an empty text; the customer
        // map is read only when the own value is null.
        if (!v.is_null())
            return json::textOf(v);
        return json::textOf(json::member(json::member(record, "customer"), inner));
    }
}  // namespace

QString rupeeText(double amount) { return money::rupees(amount, money::Places::Whole, money::Grouping::None); }

Facts cardFacts(const Json& record, bool special, const Json& taxRates, const Json& heldCustomer)
{
    Facts f;
    f.special = special;
    f.name = LiveTable::nameOf(record);
    const QString floor = cardText(record, "floor_name");
    const QString lowerName = f.name.toLower();
    const TicketKind kind = TicketKind::ofRecord(record);
    f.channel = kind.channel();
    // The app, delivery, pickup and dine-in flags below all require this, so a channel order never
    // carries one of them, whatever its floor or name says.
    const bool noChannel = !f.channel.has_value();
    f.appOrder = noChannel && floor == QLatin1String("App Order");
    f.delivery = noChannel && (floor == QLatin1String("Delivery") || lowerName.contains(QLatin1String("delivery")));
    f.pickup = noChannel &&
        (cardText(record, "address_type") == QLatin1String("Pickup") || floor == QLatin1String("Pickup") ||
         floor == QLatin1String("App Pickup") || lowerName.contains(QLatin1String("pickup")));
    const Json& appDine = json::member(record, "app_dine");
    f.appDineIn = !special && appDine.is_object() && noChannel;

    f.customerName = cardCustomerText(record, "customer_name", "name");
    f.customerMobile = cardCustomerText(record, "customer_mobile", "mobile");
    // The name decides: without one, the held customer replaces both texts, so a mobile found on
    // the record is not paired with another person's name.
    if (f.customerName.isEmpty() && heldCustomer.is_object()) {
        f.customerName = json::textOf(json::member(heldCustomer, "name"));
        f.customerMobile = json::textOf(json::member(heldCustomer, "mobile"));
    }
    f.hasCustomer = !f.customerName.isEmpty() || !f.customerMobile.isEmpty();
    if (f.hasCustomer) {
        if (f.delivery || f.pickup || f.channel) {
            f.customerLines << (f.customerName.isEmpty() ? QStringLiteral("Walk-In") : f.customerName);
            if (!f.customerMobile.isEmpty())
                f.customerLines << f.customerMobile;
        } else {
            f.customerLines << f.customerName +
                    (f.customerMobile.isEmpty() ? QString() : QStringLiteral(" • ") + f.customerMobile);
        }
    }

    // Lives as long as `lines`, a reference that linesOf may bind to it.
    Json scratch;
    const Json& lines = LiveTable::linesOf(json::member(record, "cart"), scratch);
    for (const Json& l : lines) {
        const QString by = cardText(l, "added_by");
        if (f.addedBy.isEmpty() && !by.isEmpty())
            f.addedBy = by;
        // Lines marked (NK) stay out of both kitchen flags, but they have already counted for
        // addedBy and still make the table occupied below.
        if (cardText(l, "sku").contains(QLatin1String("(NK)")))
            continue;
        const qint64 qty = ResCartLine::qtyOf(l);
        const qint64 sent = ResCartLine::sentQtyOf(l);
        // The two flags are independent: one line with quantity 3 and 1 sent sets both, as part
        // went to the kitchen and part is waiting.
        f.kotSent = f.kotSent || sent >= 1;
        f.unsentItems = f.unsentItems || qty > sent;
    }
    f.occupied = special || cardBusyStatus(cardText(record, "status")) || !lines.empty();
    f.timeText = LiveTable::bookedText(record);
    f.cardKey = LiveTable::orderKey(record, special);

    if (f.appDineIn) {
        // appDine is an object here, because appDineIn requires it. A zero or missing amount shows
        // no pill, and the tick needs payment_confirmed to be a true boolean.
        const double paid = json::doubleOr(json::member(appDine, "paid_amount"));
        if (paid > 0)
            f.appPaidPill =
                (json::member(appDine, "payment_confirmed") == Json(true) ? QStringLiteral("✓ ") : QString()) +
                QStringLiteral("PAID ONLINE ") + rupeeText(paid);
    }

    f.paidOnline = kind.isPaidOnline();

    double amount = json::doubleOr(json::member(record, "total"));
    // App and channel orders show their total as it stands; others get GST on top. A total of 500
    // with 2.5 cgst and 2.5 sgst shows 525.
    if (!kind.isAppOrder() && !f.channel) {
        const double cgst = json::doubleOr(json::member(taxRates, "cgst"));
        const double sgst = json::doubleOr(json::member(taxRates, "sgst"));
        amount += amount * (cgst + sgst) / 100.0;
    }
    // A part paid online, also on a table a paid order was swapped into.
    if (const auto part = tablekinds::onlinePaymentOf(record).part) {
        f.paidOnline = false;
        // Replaces the amount worked out above and clears paidOnline, so a card is never both. A
        // bill of 525 with 200 paid online shows 325; a part larger than the bill shows 0.
        f.partlyPaid = true;
        // What the bill asks: each merged side with its own GST.
        amount = std::max(0.0, TableCheckout::figuresOf(record, taxRates, 0).total - *part);
    }
    f.shownAmount = amount;
    f.amountText = rupeeText(amount);

    // The first match wins, so the order matters: a channel outranks everything, and occupied or
    // free is asked only of a plain table. An app order that is also a delivery or pickup takes
    // that kind instead.
    if (f.channel)
        f.kind = Kind::Channel;
    else if (f.appDineIn)
        f.kind = Kind::AppDineIn;
    else if (f.appOrder && !f.delivery && !f.pickup)
        f.kind = Kind::AppOrder;
    else if (f.delivery)
        f.kind = Kind::Delivery;
    else if (f.pickup)
        f.kind = Kind::Pickup;
    else
        f.kind = f.occupied ? Kind::Occupied : Kind::Free;

    // No branch tests the channel: with all four flags off, a channel card gets the bag when
    // special and the table icon otherwise.
    if (f.appDineIn)
        f.icon = QStringLiteral("qr_code");
    else if (f.pickup)
        f.icon = QStringLiteral("storefront");
    else if (f.delivery)
        f.icon = QStringLiteral("two_wheeler");
    else if (f.appOrder)
        f.icon = QStringLiteral("phone_iphone");
    else if (special)
        f.icon = QStringLiteral("shopping_bag");
    else
        f.icon = QStringLiteral("table_restaurant");
    return f;
}

Colours coloursOf(const Facts& f, bool dark)
{
    const auto c = [](quint32 v) { return colour::argb(v); };
    // In dark mode the fill is the base colour at 20% opacity with the accent text; in light mode
    // it is the pale fill with the dark text. The accent is the same in both.
    const auto pick = [&](quint32 fill50, quint32 base, quint32 text800, quint32 accentText, quint32 accent) {
        return Colours{dark ? colour::withOpacity(base, 0.2) : c(fill50), dark ? c(accentText) : c(text800), c(accent)};
    };
    switch (f.kind) {
    case Kind::Channel:
        // Dereferences the channel unchecked: cardFacts sets this kind only when a channel is
        // present, and Facts built elsewhere must keep to that.
        return Colours{f.channel->cardColor(dark), f.channel->textColor(dark), f.channel->brand()};
    case Kind::AppDineIn:
        return pick(0xFFFCE4EC, 0xFFE91E63, 0xFFAD1457, 0xFFFF80AB, 0xFFE91E63);
    case Kind::AppOrder:
        return pick(0xFFFFF3E0, 0xFFFF9800, 0xFFE65100, 0xFFFFAB40, 0xFFFF9800);
    case Kind::Delivery:
        return pick(0xFFF3E5F5, 0xFF9C27B0, 0xFF4A148C, 0xFFE040FB, 0xFF9C27B0);
    case Kind::Pickup:
        return pick(0xFFE3F2FD, 0xFF2196F3, 0xFF0D47A1, 0xFF448AFF, 0xFF2196F3);
    case Kind::Occupied:
        return Colours{dark ? colour::withOpacity(0xFF8BC34A, 0.2) : c(0xFFE8F5E9),
                       dark ? c(0xFFB2FF59) : c(0xFF2E7D32), c(0xFF4CAF50)};
    // Leaves the switch for the neutral colours below, which also serve a value outside the enum.
    case Kind::Free:
        break;
    }
    return Colours{dark ? c(0xFF1E1E1E) : c(0xFFFFFFFF), dark ? c(0xFFFFFFFF) : c(0xFF000000), c(0xFF4CAF50)};
}

QColor WaitBadge::colour() const
{
    return colour::argb(level == 0 ? 0xFF4CAF50 : level == 1 ? 0xFFFF9800 : 0xFFF44336);
}

std::optional<WaitBadge> waitBadge(const std::optional<QDateTime>& start, const QDateTime& now, bool kotMode)
{
    if (!start)
        return std::nullopt;
    // A start later than `now`, as when two clocks disagree, counts as no wait rather than a
    // negative one.
    const qint64 ms = std::max<qint64>(0, start->msecsTo(now));
    const qint64 m = ms / 60000;
    WaitBadge b;
    // Minutes are whole, rounded down, and padded to two digits past the hour: 59 gives "59 MIN",
    // 60 gives "1:00", 125 gives "2:05".
    b.text = m < 60 ? QStringLiteral("%1 MIN").arg(m)
                    : QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
    // Each bound belongs to the higher level: 9 minutes is 0, 10 to 19 is 1, 20 and over is 2.
    b.level = m < 10 ? 0 : m < 20 ? 1 : 2;
    b.caption = kotMode ? QStringLiteral("SINCE RECEIVED") : QStringLiteral("TIME TO RECEIVE");
    return b;
}

}  // namespace TableCard
