/*
 * Builds, signs and checks the JSON datagrams that the tills exchange. encode adds the time and
 * then a mac over the text; decode checks the mac before it looks at the time, then sorts the
 * message by its type into billed, customers or cart. Nothing is kept between calls: key and clock
 * are passed in, and a signed exchange needs the same key on both ends and clocks that roughly
 * agree.
 */
#include "restaurant/model/peer_messages.h"

#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"

#include <QMessageAuthenticationCode>
#include <cstdlib>

namespace peer {
namespace {

    bool isText(const Json& j) { return j.is_string(); }

    // The id must be a number or text; a null qty passes, while a list, an object or a boolean
    // there makes the line malformed.
    bool isLine(const Json& l)
    {
        if (!l.is_object() || !l.contains("id"))
            return false;
        const Json& id = l["id"];
        if (!id.is_number() && !id.is_string())
            return false;
        const Json& qty = json::member(l, "qty");
        return qty.is_null() || qty.is_number() || qty.is_string();
    }

    bool isCustomer(const Json& c) { return c.is_null() || c.is_object(); }

    // Gives 64 lowercase hex characters. decode compares the characters themselves, so the same
    // mac written in capitals does not match.
    QByteArray mac(const QByteArray& text, const QByteArray& key)
    {
        return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toHex();
    }

}  // namespace

Json cartMessage(const QString& from, const Json& carts)
{
    Json m = Json::object();
    m["__from"] = json::toStd(from);
    for (auto it = carts.begin(); it != carts.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

Json billedMessage(const QString& from, const QString& table, const QString& sig, const QString& by)
{
    return Json{{"__type", "billed"},
                {"from", json::toStd(from)},
                {"table", json::toStd(table)},
                {"sig", json::toStd(sig)},
                {"by", json::toStd(by)}};
}

Json customersMessage(const QString& from, const Json& tableCustomers)
{
    return Json{{"__type", "customers"}, {"__from", json::toStd(from)}, {"data", tableCustomers}};
}

QByteArray encode(Json message, const QByteArray& key, qint64 nowMs)
{
    if (key.isEmpty())
        return json::dumpBytes(message);
    // The time goes in before the mac is computed, so a changed stamp breaks the mac. The mac is
    // added last because it cannot cover itself.
    message["__ts"] = nowMs;
    const QByteArray text = json::dumpBytes(message);
    message["__mac"] = mac(text, key).toStdString();
    return json::dumpBytes(message);
}

std::optional<Message> decode(const QByteArray& datagram, const QByteArray& key, qint64 nowMs)
{
    if (datagram.isEmpty() || datagram.size() > kMaxDatagram)
        return std::nullopt;
    auto parsed = json::parse(datagram);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    Json m = std::move(*parsed);
    std::optional<qint64> sentAt;
    QByteArray signature;
    if (!key.isEmpty()) {
        // Copies, not references: the fields are erased from m below while both values are still
        // needed.
        const Json theirs = json::member(m, "__mac");
        const Json ts = json::member(m, "__ts");
        if (!theirs.is_string() || !ts.is_number_integer())
            return std::nullopt;
        m.erase("__mac");
        // The signed text is rebuilt by dumping the parsed object without its mac, so all tills
        // must dump the same content to the same bytes. A change to json::dumpBytes on one till
        // makes the others refuse its messages.
        const QByteArray expected = mac(json::dumpBytes(m), key);
        const QByteArray got = QByteArray::fromStdString(theirs.get<std::string>());
        // Constant-time comparison.
        if (got.size() != expected.size())
            return std::nullopt;
        unsigned char diff = 0;
        for (int i = 0; i < got.size(); ++i)
            diff |= static_cast<unsigned char>(got[i] ^ expected[i]);
        // The stamp is judged after the mac has matched. With this clock at 100000, a stamp of
        // 70000 is still taken and 69999 is refused; stamps ahead are held to the same distance.
        if (diff != 0 || std::llabs(nowMs - ts.get<qint64>()) > kMaxSkewMs)
            return std::nullopt;
        sentAt = ts.get<qint64>();
        signature = got;
        m.erase("__ts");
    }
    const Json& type = json::member(m, "__type");
    Message out;
    out.sentAtMs = sentAt;
    out.mac = signature;
    if (type == Json("billed")) {
        const Json& by = json::member(m, "by");
        const Json& sig = json::member(m, "sig");
        if (!isText(json::member(m, "from")) || !isText(json::member(m, "table")) || !(sig.is_null() || isText(sig)) ||
            !(by.is_null() || isText(by)))
            return std::nullopt;
        out.kind = Kind::Billed;
        // The sender is read before m is moved into the body; after the move, `by`, `sig` and
        // `type` must not be used.
        out.from = json::textOf(m["from"]);
        out.body = std::move(m);
        return out;
    }
    const Json& from = json::member(m, "__from");
    // A cart message may come without a sender (the plain ticket -> lines shape).
    if (!(isText(from) || (from.is_null() && type.is_null())))
        return std::nullopt;
    out.from = from.is_null() ? QString() : json::textOf(from);
    if (type == Json("customers")) {
        const Json& data = json::member(m, "data");
        if (!data.is_object())
            return std::nullopt;
        // One entry that is neither null nor an object refuses the whole message, unlike a cart,
        // where bad lines are left out one by one.
        for (const Json& c : data)
            if (!isCustomer(c))
                return std::nullopt;
        out.kind = Kind::Customers;
        out.body = data;
        return out;
    }
    if (!type.is_null())
        return std::nullopt;
    // A value that is not a list of lines is skipped, and so is a malformed line; the rest is taken.
    Json carts = Json::object();
    for (auto it = m.begin(); it != m.end(); ++it) {
        // Such keys are message fields, not tickets. Without a key on this till, a __mac or __ts
        // sent by a signing till is still in m and is passed over here.
        if (it.key().rfind("__", 0) == 0)
            continue;
        if (!it->is_array()) {
            qCInfo(lcRestaurant).noquote()
                << "peer cart for" << json::toQ(it.key()).left(40) << "is not a list; skipped";
            continue;
        }
        // When no line passes the check, the ticket still goes on with an empty list, which is not
        // the same as a ticket missing from the message.
        Json lines = Json::array();
        for (const Json& l : *it)
            if (isLine(l))
                lines.push_back(l);
            else
                qCInfo(lcRestaurant) << "peer cart line without an id skipped";
        carts[it.key()] = *cart::saneLines(lines, "another terminal");
    }
    out.kind = Kind::Cart;
    out.body = std::move(carts);
    return out;
}

}  // namespace peer
