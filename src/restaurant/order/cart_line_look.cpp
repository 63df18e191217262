/*
 * Turns a cart line's JSON into the chips shown with it, and a ticket's name into a header colour
 * and glyph. The functions share no state, so a result depends on the arguments and the channel
 * and ticket lookups alone. chipsOf puts variant, kitchen and note chips into one list, and
 * _extraChips makes the note part. Both header functions try the ticket's channel first and then
 * fall back.
 */
#include "restaurant/order/cart_line_look.h"

#include "core/shown_text.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"

namespace livecart {

QColor ink(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF15151C); }
QColor muted(bool dark) { return dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97); }
QColor darkened(QColor c, double by)
{
    // Scales red, green and blue by what is left and keeps alpha: 0.2 leaves 80% of each. Pass a
    // share from 0 to 1.
    return QColor::fromRgbF(c.redF() * (1 - by), c.greenF() * (1 - by), c.blueF() * (1 - by), c.alphaF());
}

QString shownVariant(const Json& line) { return cart::shownVariant(line); }

QList<CartLineChip> _extraChips(const QString& notes)
{
    QList<CartLineChip> out;
    for (const QString& raw : notes.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        // The lowered copy is for matching only; the chip keeps the typed case. "No onion,, less
        // salt" gives a red "onion" and an amber "less salt".
        const QString lower = part.toLower();
        if (lower.startsWith(QLatin1String("no ")))
            out.append({part.mid(3).trimmed(), kAccent, QStringLiteral("remove_circle")});
        else if (lower.startsWith(QLatin1String("extra ")))
            out.append({part.mid(6).trimmed(), kGreen, QStringLiteral("add_circle")});
        else
            out.append({part, kAmber, QStringLiteral("sticky_note_2")});
    }
    return out;
}

QList<CartLineChip> chipsOf(const Json& line)
{
    QList<CartLineChip> out;
    if (const QString v = shownVariant(line); !v.isEmpty())
        out.append({v, kAccent, QStringLiteral("straighten")});
    const qint64 qty = ResCartLine::qtyOf(line);
    const qint64 sent = ResCartLine::sentQtyOf(line);
    // With 3 ordered, 2 sent reads "KOT 2/3" and 3 or more sent reads "KOT SENT"; none sent adds
    // no chip.
    if (sent > 0)
        out.append({sent < qty ? QStringLiteral("KOT %1/%2").arg(sent).arg(qty) : QStringLiteral("KOT SENT"), kGreen,
                    QStringLiteral("check_circle")});
    out.append(_extraChips(shown_text::note(json::textOr(json::member(line, "notes")))));
    return out;
}

quint32 headerColour(const QString& ticket)
{
    if (const auto c = OrderChannels::match(ticket))
        return c->brandColour;
    return kAccent;
}

QString headerGlyph(const QString& ticket)
{
    const TicketKind kind = TicketKind::ofTicket(ticket);
    if (kind.channel())
        return kind.channel()->icon;
    if (!kind.isManualDeliveryOrPickup())
        return QStringLiteral("table_restaurant");
    return kind.ticketOrderType() == QLatin1String("Delivery") ? QStringLiteral("two_wheeler")
                                                               : QStringLiteral("shopping_bag");
}

}  // namespace livecart
