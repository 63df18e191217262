/*
 * Reads and writes a customer's ledger balance, and turns it into words and colours for the
 * screen. Lookups prefer the shop list's entry over the customer object passed in, which may be an
 * older copy, and fall back to that object when the list has no match. The display functions take
 * only the number, so they can be used on a balance from elsewhere.
 */
#include "restaurant/model/customer_balance.h"

#include "core/money.h"

#include <cmath>

namespace customerbalance {

namespace {
    constexpr quint32 kRed = 0xFFE53935;
    constexpr quint32 kGreen = 0xFF43A047;
    constexpr quint32 kGrey = 0xFF8A8F98;

    const Json* findIn(const Json& list, const Json& customer)
    {
        if (!list.is_array() || !customer.is_object())
            return nullptr;
        const Json& id = json::member(customer, "id");
        // A customer without an id matches nobody; otherwise it would pair with list entries that
        // lack one too.
        if (id.is_null())
            return nullptr;
        const QString wanted = json::textOf(id);
        for (const Json& c : list)
            if (c.is_object() && !json::member(c, "id").is_null() && json::textOf(json::member(c, "id")) == wanted)
                return &c;
        return nullptr;
    }
}  // namespace

double _customerBalance(Json& customer, const Json& customerList)
{
    if (!customer.is_object())
        return 0;
    if (const Json* hit = findIn(customerList, customer)) {
        // The stored value is copied as it is and only the returned one is converted to a number,
        // so later readers of the customer see what the list holds.
        customer["ledger_balance"] = json::member(*hit, "ledger_balance");
        return json::doubleOr(json::member(*hit, "ledger_balance"));
    }
    return json::doubleOr(json::member(customer, "ledger_balance"));
}

double of(const Json& customer, const Json& customerList)
{
    if (!customer.is_object())
        return 0;
    if (const Json* hit = findIn(customerList, customer))
        return json::doubleOr(json::member(*hit, "ledger_balance"));
    return json::doubleOr(json::member(customer, "ledger_balance"));
}

const Json& entryOf(const Json& customer, const Json& customerList)
{
    // The result refers to one of the two arguments and must not outlive them; a caller that
    // passes a temporary has to copy it.
    const Json* hit = findIn(customerList, customer);
    return hit ? *hit : customer;
}

bool isSuspicious(const Json& customer, const Json& customerList)
{
    const Json& flag = json::member(entryOf(customer, customerList), "is_suspicious");
    if (flag.is_boolean())
        return flag.get<bool>();
    const QString t = json::textOf(flag);
    // The text comparison is case-sensitive, and a numeric 1 is accepted through its text form.
    return t == QLatin1String("1") || t == QLatin1String("true");
}

QString suspiciousNote(const Json& customer, const Json& customerList)
{
    return json::textOr(json::member(entryOf(customer, customerList), "suspicious_note")).trimmed();
}

Kind kindOf(double b)
{
    if (b > 0.5)
        return Kind::Due;
    if (b < -0.5)
        return Kind::Advance;
    return Kind::Settled;
}

QString word(double b)
{
    switch (kindOf(b)) {
    case Kind::Due:
        return QStringLiteral("DUE");
    case Kind::Advance:
        return QStringLiteral("ADVANCE");
    case Kind::Settled:
        break;
    }
    return QStringLiteral("SETTLED");
}

QString shortText(double b)
{
    // The limit itself is outside this test: 0.49 reads "Settled", while 0.5 goes on to the "Due"
    // text.
    if (b == 0 || std::abs(b) < 0.5)
        return QStringLiteral("Settled");
    if (b > 0)
        return QStringLiteral("Due ") + money::rupees(b, money::Places::Whole, money::Grouping::None);
    // The amount is negated so that the word alone tells the direction and no minus sign appears.
    return QStringLiteral("Adv ") + money::rupees(-b, money::Places::Whole, money::Grouping::None);
}

quint32 colourOf(double b)
{
    switch (kindOf(b)) {
    case Kind::Due:
        return kRed;
    case Kind::Advance:
        return kGreen;
    case Kind::Settled:
        break;
    }
    return kGrey;
}

bool setBalance(Json& list, const Json& id, double balance)
{
    if (!list.is_array() || id.is_null())
        return false;
    // Taken as text before the loop, so the comparison does not depend on the id's type in each
    // entry.
    const QString wanted = json::textOf(id);
    bool any = false;
    for (Json& c : list)
        if (c.is_object() && !json::member(c, "id").is_null() && json::textOf(json::member(c, "id")) == wanted) {
            c["ledger_balance"] = balance;
            // The loop goes on after a hit, so duplicate entries of one customer do not end up
            // with different balances.
            any = true;
        }
    return any;
}

}  // namespace customerbalance
