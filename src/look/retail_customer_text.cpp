#include "look/retail_customer_text.h"

namespace {

// The first of the keys that is present and not null, as trimmed text.
QString firstOf(const Json& customer, std::string_view first, std::string_view second = {})
{
    if (!customer.is_object())
        return QString();
    const Json& a = json::member(customer, first);
    if (!a.is_null())
        return json::textOf(a).trimmed();
    if (second.empty())
        return QString();
    const Json& b = json::member(customer, second);
    return b.is_null() ? QString() : json::textOf(b).trimmed();
}

} // namespace

QString retailCustomerName(const Json& customer) { return firstOf(customer, "name"); }

QString retailCustomerMobile(const Json& customer) { return firstOf(customer, "mobile", "phone"); }

QString retailCustomerVillage(const Json& customer) { return firstOf(customer, "address", "village"); }

QString retailCustomerSubline(const Json& customer)
{
    QStringList parts;
    for (const QString& p : {retailCustomerMobile(customer), retailCustomerVillage(customer)})
        if (!p.isEmpty())
            parts << p;
    return parts.join(kRetailCustomerSeparator);
}
