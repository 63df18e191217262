#pragma once
#include "core/json.h"
#include "restaurant/model/peer_link.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class QHostAddress;
class QUdpSocket;
class ResPosScreenState;
class TicketSync;

// The order screen's side of what terminals tell each other: tells the others
// at once when tickets change, when a ticket was billed and when the customers
// of tickets change, and applies what they tell when it is signed with the
// shop key (lines priced from this menu, customers of this shop's list); an
// unsigned message only makes the screen read the server's copy at once. The socket and the billed
// marks are the shop's PeerLink (shared with the table board); this class
// observes it while the screen is set up.
class PeerBroadcast : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBilledKey = PeerLink::kBilledKey;
    static constexpr qint64 kBilledHoldMs = 180000;
    static constexpr int kRetryMs = 2000;
    static constexpr int kBilledRepeatMs = 250;

    PeerBroadcast(ResPosScreenState& state, TicketSync& sync, QObject* parent = nullptr);
    ~PeerBroadcast() override;

    void _initUdpSocket(int retries = 5);
    void close();
    // Out of sight: the socket is let go and what the others tell is not
    // applied (the poll on return brings it); back: the socket opens again.
    void setPaused(bool paused);
    QUdpSocket* udpSocket() const;
    // This screen's id in what it tells the terminals (its own messages come back and are dropped).
    const QString& deviceId() const { return _deviceId; }

    void _broadcastLocalCart(const QStringList& tickets);
    void _broadcastBilled(const QString& ticket, const Json& lines);
    void _broadcastTableCustomers();

    // One received datagram (tests; the socket's datagrams come through the link).
    void handleDatagram(const QByteArray& bytes);
    // Whether a datagram came from this terminal's own socket (this machine, our port).
    bool fromOwnSocket(const QHostAddress& sender, quint16 port) const;
    void _handlePeerBilled(const Json& message);
    void _markPeerBilled(const QString& ticket, const QString& sig);
    void _clearPeerBilled(const QString& ticket);
    void _persistPeerBilledTables();
    void _loadPeerBilledTables();
    // The poll drops the marks of tickets the server no longer lists.
    void dropMarksNotIn(const Json& liveCarts);

    // Tests bind the socket to 127.0.0.1 on a free port instead of the peer port.
    static void setBindAnyPortForTest(bool on) { PeerLink::setBindAnyPortForTest(on); }

private:
    void handle(const peer::Message& m, bool fromThisTerminal);
    // An unsigned message changes nothing here: the server's copy is read at
    // once; an unsigned billed notice is only marked (the checkout asks).
    void hint(const peer::Message& m);
    void handleCart(const Json& carts, std::optional<qint64> sentAtMs);
    void handleCustomers(const Json& data);

    ResPosScreenState& s;
    TicketSync& _sync;
    PeerLink& link;
    // The link dies with the ticket store, which may go before this (a state's own store).
    QPointer<PeerLink> _linkAlive;
    bool _paused = false;
    QString _deviceId;
};
