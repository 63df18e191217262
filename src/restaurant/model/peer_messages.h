#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The datagrams between the terminals of a shop, with their shape checks and
// their signing. Every message carries its sender ("from" in the billed
// message, "__from" otherwise) so a terminal drops its own. With a peer key,
// "__ts" (epoch ms) and "__mac" (hex HMAC-SHA256 over the text of the message
// without "__mac") are added; a datagram without a valid mac, or whose time is
// more than 30 s away from ours, is dropped.
namespace peer {

// Larger datagrams are not sent (logged) and dropped when received.
constexpr int kMaxDatagram = 8192;
constexpr qint64 kMaxSkewMs = 30000;

enum class Kind { Cart, Billed, Customers };

struct Message {
    Kind kind = Kind::Cart;
    QString from;
    Json body;  // cart: ticket -> lines; billed: the message; customers: "data"
    // Signed messages: when the sender made it (its "__ts") and its mac.
    std::optional<qint64> sentAtMs;
    QByteArray mac;
    // Checked against the shop key. Without a key nothing is: the message is
    // anyone's, a cue to read the server's copy, never data to apply.
    bool isSigned() const { return !mac.isEmpty(); }
};

Json cartMessage(const QString& from, const Json& carts);
Json billedMessage(const QString& from, const QString& table, const QString& sig, const QString& by);
Json customersMessage(const QString& from, const Json& tableCustomers);

// The datagram's bytes: signed when `key` is not empty.
QByteArray encode(Json message, const QByteArray& key, qint64 nowMs);
// Nothing for anything that is not a well-formed, correctly signed message.
std::optional<Message> decode(const QByteArray& datagram, const QByteArray& key, qint64 nowMs);

}  // namespace peer
