/*
 * Turns PIN profiles and user entries into JSON and back. Reading goes through json::member and
 * json::textOr and puts defaults in place of members that do not fit, so one bad member does not
 * cost the whole entry. The token is the exception to plain copying: fromJson unseals it and
 * toJson seals it, so it is plain only in memory.
 */
#include "session/pin_records.h"

#include "platform/secret_box.h"

namespace {

// A decimal integer, as a number or as text; 0 otherwise.
qint64 decimalInt(const Json& value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Only whole numbers count: 2.0 gives 2, while 2.5 gives 0.
        return (d == double(qint64(d))) ? qint64(d) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 12 " gives 12, "12a" gives 0.
        const qint64 n = json::toQ(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

}  // namespace

PinProfile PinProfile::fromJson(const Json& value)
{
    PinProfile p;
    p.name = json::textOr(json::member(value, "name"));
    p.role = json::textOr(json::member(value, "role"));
    p.restaurantMode = decimalInt(json::member(value, "restaurant_mode"));
    const QString stored = json::textOr(json::member(value, "token"));
    // A token that cannot be unsealed becomes "", which loginWithPin refuses; name and hash are
    // still read.
    p.token = SecretBox::unseal(stored).value_or(QString());
    const Json& business = json::member(value, "business");
    // `business` is therefore always an object after reading.
    p.business = business.is_object() ? business : Json::object();
    p.salt = json::textOr(json::member(value, "salt"));
    p.hash = json::textOr(json::member(value, "hash"));
    return p;
}

Json PinProfile::toJson() const
{
    Json out = Json::object();
    out["name"] = json::toStd(name);
    out["role"] = json::toStd(role);
    out["restaurant_mode"] = restaurantMode;
    // An empty token is stored as "" and not sealed, so a cleared token stays visibly empty.
    out["token"] = json::toStd(token.isEmpty() ? QString() : SecretBox::seal(token));
    out["business"] = business;
    out["salt"] = json::toStd(salt);
    out["hash"] = json::toStd(hash);
    return out;
}

KnownUser KnownUser::fromJson(const Json& value)
{
    return KnownUser{json::textOr(json::member(value, "name")), json::textOr(json::member(value, "email"))};
}

Json KnownUser::toJson() const
{
    Json out = Json::object();
    out["name"] = json::toStd(name);
    out["email"] = json::toStd(email);
    return out;
}

Json SavedUser::toJson() const
{
    Json out = Json::object();
    out["name"] = json::toStd(name);
    out["email"] = json::toStd(email);
    out["hasPin"] = hasPin;
    return out;
}
