/*
 * Turns a customer map into plain fields and a one-line caption. fromJson builds its texts with
 * nameOf, mobileOf and villageOf, so a search that calls those alone sees the same values as a
 * screen holding the whole customer.
 */
#include "offline/retail_customer.h"

#include <QStringList>

namespace {

QString text(const Json& value) { return json::textOf(value).trimmed(); }

const Json& firstPresent(const Json& map, std::string_view key, std::string_view fallbackKey)
{
    const Json& v = json::member(map, key);
    return v.is_null() ? json::member(map, fallbackKey) : v;
}

// Matches 1, 1.0, true and the exact text "1". The number 2 and the texts "true" and " 1" read as
// false, as do null and an absent key.
bool oneOrTrue(const Json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() == 1.0;
    return v.is_string() && v.get_ref<const std::string&>() == "1";
}

}  // namespace

RetailCustomer RetailCustomer::fromJson(const Json& value)
{
    RetailCustomer c;
    if (!value.is_object())
        return c;
    c.id = json::textOf(json::member(value, "id"));
    c.name = nameOf(value);
    c.mobile = mobileOf(value);
    c.village = villageOf(value);
    c.balance = json::doubleOr(json::member(value, "ledger_balance"));
    c.hasCreditLimit = oneOrTrue(json::member(value, "has_credit_limit"));
    c.creditLimit = json::doubleOr(json::member(value, "credit_limit"));
    return c;
}

QString RetailCustomer::nameOf(const Json& value)
{
    return value.is_object() ? text(json::member(value, "name")) : QString();
}

QString RetailCustomer::mobileOf(const Json& value)
{
    return value.is_object() ? text(firstPresent(value, "mobile", "phone")) : QString();
}

QString RetailCustomer::villageOf(const Json& value)
{
    return value.is_object() ? text(firstPresent(value, "address", "village")) : QString();
}

// With mobile "123" and no village the result is "123", without a separator; with neither it is
// empty.
QString RetailCustomer::subline() const
{
    QStringList parts;
    for (const QString& p : {mobile, village})
        if (!p.isEmpty())
            parts << p;
    return parts.join(kSeparator);
}
