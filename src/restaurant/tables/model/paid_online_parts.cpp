#include "restaurant/tables/model/paid_online_parts.h"

#include "core/prefs_store.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/live_table.h"

#include <algorithm>

namespace tablekinds {
namespace {
    const Json& storedPaidOnlinePart(const QString& ticket)
    {
        const Json& parts = PrefsStore::instance().value(QString::fromLatin1(kPaidOnlinePartsKey));
        return json::member(parts, json::toStd(ticket).c_str());
    }
}  // namespace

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

std::optional<double> paidOnlinePart(const QString& ticket)
{
    const Json& v = storedPaidOnlinePart(ticket);
    const Json& paid = v.is_object() ? json::member(v, "paid") : v;
    return paid.is_number() ? std::optional<double>(paid.get<double>()) : std::nullopt;
}

void setPaidOnlinePart(const QString& ticket, double amount, std::optional<double> taxedBase)
{
    auto& store = PrefsStore::instance();
    Json parts = store.value(QString::fromLatin1(kPaidOnlinePartsKey));
    if (!parts.is_object())
        parts = Json::object();
    Json part = Json::object();
    part["paid"] = amount;
    if (taxedBase)
        part["taxed_base"] = *taxedBase;
    parts[json::toStd(ticket)] = std::move(part);
    store.setValue(QString::fromLatin1(kPaidOnlinePartsKey), parts);
}

double taxedBaseOf(const Json& record)
{
    const double base = baseOf(record);
    const Json& kept = json::member(storedPaidOnlinePart(LiveTable::nameOf(record)), "taxed_base");
    if (kept.is_number())
        return std::clamp(kept.get<double>(), std::min(0.0, base), std::max(0.0, base));
    return TicketKind::ofRecord(record).pricesIncludeTax() ? 0 : base;
}

void clearPaidOnlinePart(const QString& ticket)
{
    auto& store = PrefsStore::instance();
    Json parts = store.value(QString::fromLatin1(kPaidOnlinePartsKey));
    if (!parts.is_object() || !parts.contains(json::toStd(ticket)))
        return;
    parts.erase(json::toStd(ticket));
    store.setValue(QString::fromLatin1(kPaidOnlinePartsKey), parts);
}

void movePaidOnlinePart(const QString& from, const QString& to, std::optional<double> paid, double taxedBase)
{
    PrefsStore::Batch batch(PrefsStore::instance());
    if (paid)
        setPaidOnlinePart(to, *paid, taxedBase);
    clearPaidOnlinePart(from);
}

void dropPaidOnlinePartsOfEmpty(const Json& records)
{
    auto& store = PrefsStore::instance();
    const Json& parts = store.value(QString::fromLatin1(kPaidOnlinePartsKey));
    if (!parts.is_object() || parts.empty() || !records.is_array())
        return;
    Json kept = parts;
    for (const Json& r : records) {
        const std::string name = json::toStd(LiveTable::nameOf(r));
        if (kept.contains(name) && LiveTable::_parseCartList(json::member(r, "cart")).empty())
            kept.erase(name);
    }
    if (kept.size() != parts.size())
        store.setValue(QString::fromLatin1(kPaidOnlinePartsKey), kept);
}

OnlinePayment onlinePaymentOf(const Json& record)
{
    OnlinePayment p;
    p.part = paidOnlinePart(LiveTable::nameOf(record));
    p.inFull = !p.part && TicketKind::ofRecord(record).isPaidOnline();
    return p;
}

QString appTaxNote(const Json& record, const Json& taxRates, bool receipt)
{
    const double c = BillFigures::rateOf(taxRates, "cgst"), s = BillFigures::rateOf(taxRates, "sgst");
    if (!TicketKind::ofRecord(record).isAppOrder() || (c <= 0 && s <= 0))
        return QString();
    const QString cs = QString::number(c, 'f', 1), ss = QString::number(s, 'f', 1);
    if (receipt)
        return QStringLiteral("CGST Applied: ") + cs + QStringLiteral("%   SGST Applied: ") + ss +
            QStringLiteral("% (Incl.)");
    return QStringLiteral("CGST ") + cs + QStringLiteral("% & SGST ") + ss + QStringLiteral("% Applied (Incl.)");
}
}  // namespace tablekinds
