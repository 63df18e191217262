#pragma once
#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QUdpSocket>
class ResPosScreenState;

// Tells the other terminals of the shop at once when tickets change, when a
// ticket was billed and when the customers of tickets change, and applies what
// they tell. Datagrams go to the configured peer address and port only
// (Deployment::peerBroadcast…); what arrives is checked (peer_messages.h).
class PeerBroadcast : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBilledKey = "peer_billed_tables";
    static constexpr qint64 kBilledHoldMs = 180000;
    static constexpr int kRetryMs = 2000;
    static constexpr int kBilledRepeatMs = 250;

    explicit PeerBroadcast(ResPosScreenState& state, QObject* parent = nullptr);
    ~PeerBroadcast() override;

    void _initUdpSocket(int retries = 5);
    void close();
    QUdpSocket* udpSocket() const { return _socket; }

    void _broadcastLocalCart(const QStringList& tickets);
    void _broadcastBilled(const QString& ticket, const Json& lines);
    void _broadcastTableCustomers();

    // One received datagram (the socket's read handler and tests).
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
    static void setBindAnyPortForTest(bool on);
    // A socket bound as every peer socket of this terminal is: the peer port,
    // on loopback when the peer address is loopback, one hop. Null when the
    // bind fails (logged with `who`).
    static QUdpSocket* bindPeerSocket(QObject* parent, const char* who);

private:
    void handleCart(const Json& carts);
    void handleCustomers(const Json& data);
    void send(const Json& message);
    void sendBytes(const QByteArray& bytes);

    ResPosScreenState& s;
    QPointer<QUdpSocket> _socket;
    int _attempts = 0;
};
