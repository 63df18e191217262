/*
 * Moves the online-paid parts kept in this till's settings onto the cart lines of their tickets,
 * and words the tax note of app orders. The move takes two calls: storedPartsOnLines marks the
 * records and returns what has to be pushed, and dropStoredParts removes the key once the caller
 * is done.
 */
#include "restaurant/tables/model/paid_online_parts.h"

#include "core/prefs_store.h"
#include "restaurant/model/online_part.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/live_table.h"

#include <algorithm>

namespace tablekinds {
Json storedPartsOnLines(Json& records)
{
    Json pushed = Json::object();
    const Json& parts = PrefsStore::instance().value(QString::fromLatin1(kStoredPartsKey));
    if (!parts.is_object() || parts.empty() || !records.is_array())
        return pushed;
    for (Json& r : records) {
        const std::string name = json::toStd(LiveTable::nameOf(r));
        const Json& v = json::member(parts, name.c_str());
        // A stored part is either a map with a paid member or the bare number itself.
        const Json& paid = v.is_object() ? json::member(v, "paid") : v;
        const Json lines = LiveTable::_parseCartList(json::member(r, "cart"));
        // Lines that already carry a paid part are left alone, so running this again after a
        // failed push does not mark them twice.
        if (!paid.is_number() || lines.empty() || onlinepart::paidOf(lines) > 0)
            continue;
        const Json marked = onlinepart::marked(lines, paid.get<double>());
        r["cart"] = marked;
        pushed[name] = marked;
    }
    return pushed;
}

void dropStoredParts()
{
    auto& store = PrefsStore::instance();
    if (store.contains(QString::fromLatin1(kStoredPartsKey)))
        store.remove(QString::fromLatin1(kStoredPartsKey));
}

QString appTaxNote(const Json& record, const Json& taxRates, bool receipt)
{
    const double c = BillFigures::rateOf(taxRates, "cgst"), s = BillFigures::rateOf(taxRates, "sgst");
    // One positive rate is enough for the note; the other is then printed as it is, for instance
    // 0.0.
    if (!TicketKind::ofRecord(record).isAppOrder() || (c <= 0 && s <= 0))
        return QString();
    const QString cs = QString::number(c, 'f', 1), ss = QString::number(s, 'f', 1);
    if (receipt)
        return QStringLiteral("CGST Applied: ") + cs + QStringLiteral("%   SGST Applied: ") + ss +
            QStringLiteral("% (Incl.)");
    return QStringLiteral("CGST ") + cs + QStringLiteral("% & SGST ") + ss + QStringLiteral("% Applied (Incl.)");
}
}  // namespace tablekinds
