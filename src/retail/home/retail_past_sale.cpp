/*
 * Turns a raw sale record into typed fields, with fallbacks for missing or wrongly shaped values,
 * and gets the queue's own id back from a listed one.
 */
#include "retail/home/retail_past_sale.h"

RetailPastSale RetailPastSale::fromJson(const Json& sale)
{
    RetailPastSale s;
    s.id = json::textOf(json::member(sale, "id"));
    s.invoiceNumber = json::textOf(json::member(sale, "invoice_number"));
    // Only a JSON boolean true counts here; a 1 or the text "true" leaves the flag off.
    s.pending = json::member(sale, "is_offline") == Json(true);
    s.refused = json::member(sale, "is_refused") == Json(true);
    const Json& items = json::member(sale, "items");
    s.itemCount = items.is_array() ? qsizetype(items.size()) : 0;
    s.createdAt = json::member(sale, "created_at");
    s.totalText = json::textOf(json::member(sale, "total_amount"));
    if (const Json& m = json::member(sale, "payment_method"); !m.is_null())
        s.paymentMethod = json::textOf(m);
    if (const Json& c = json::member(sale, "customer"); c.is_object())
        s.customer = c;
    return s;
}

// A queued sale is listed as "OFFLINE-<id>", one the server refused from the queue as "REFUSED-<id>".
QString RetailPastSale::offlineId() const
{
    // Both prefixes are 8 characters long, so one cut serves both: "OFFLINE-17" and "REFUSED-17"
    // give "17".
    return id.startsWith(QLatin1String("OFFLINE-")) || id.startsWith(QLatin1String("REFUSED-")) ? id.mid(8) : id;
}
