#pragma once
#include "core/json.h"
#include "restaurant/model/peer_messages.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUdpSocket>

class QHostAddress;

// What the terminals of a shop tell each other, kept once per ticket store
// (so once per shop session): the one peer socket, the sending of cart,
// billed and customers messages, and the billed marks (ticket name to the
// signature of the order billed), of which this is the only copy in memory and
// the only writer of peer_billed_tables. The order screen and the table board
// observe it: each takes the received messages it cares for from `received`.
class PeerLink : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBilledKey = "peer_billed_tables";
    // The marks of unsigned billed notices (anyone's): the same map form.
    static constexpr const char* kUnconfirmedKey = "peer_billed_unconfirmed";
    static constexpr int kRetryMs = 2000;
    static constexpr int kBilledRepeatMs = 250;

    // Made by its ticket store (with the stored marks), destroyed with it.
    explicit PeerLink(QObject* store);

    // --- Socket: open while at least one holder wants it.
    // Binds unless bound; on failure tries again `retries` times, kRetryMs apart,
    // while some holder still wants it.
    void open(QObject* holder, int retries);
    // The holder is done; the socket closes when no holder is left.
    void release(QObject* holder);
    QUdpSocket* socket() const { return _socket; }
    int bindAttempts() const { return _bindAttempts; }
    // Whether a datagram came from this terminal's own socket (this machine, our port).
    bool fromOwnSocket(const QHostAddress& sender, quint16 port) const;

    // --- Sending (nothing without a socket)
    void sendCart(const QString& from, const Json& carts);
    // The same bytes at once, after 250 ms and after 500 ms.
    void sendBilled(const QString& from, const QString& ticket, const Json& lines, const QString& by);
    void sendCustomers(const QString& from, const Json& tableCustomers);

    // --- Receiving: decodes one datagram (checked and, with a peer key, its
    // signature verified) and hands it to the observers.
    void receive(const QByteArray& bytes, bool fromThisTerminal = false);
    // Whether this terminal has a shop key: it signs what it sends and takes
    // only signed messages (PeerKeySetting).
    static bool noticesSigned();

    // --- Age of a ticket's lines, by the stamps of signed cart messages: what
    // this terminal sent for the ticket and what it took from the others.
    // A cart message stamped before that is older than what the ticket holds.
    // A stamp ahead of this terminal's clock is noted as now.
    bool holdsNewerThan(const QString& ticket, qint64 sentAtMs) const;
    void noteHeld(const QString& ticket, qint64 sentAtMs);

    // --- Billed marks
    const QHash<QString, QString>& peerBilledSigs() const { return _peerBilledSigs; }
    void markPeerBilled(const QString& ticket, const QString& sig);
    void clearPeerBilled(const QString& ticket);
    void persistPeerBilledTables();
    // Re-reads peer_billed_tables: an absent key empties the marks, a broken one keeps them.
    void loadPeerBilledTables();
    // Drops the marks of tickets not among `listed`.
    void dropMarksNotIn(const QSet<QString>& listed);

    // --- Marks of unsigned notices: another till may have billed these lines
    // (its push may have failed), but the notice may be forged. They hide
    // nothing and change neither the ticket store nor the server; the board's
    // checkout asks before billing the same lines. Cleared with the marks above,
    // and when the server shows the ticket with other lines or none.
    const QHash<QString, QString>& unconfirmedBilledSigs() const { return _unconfirmedSigs; }
    void markUnconfirmedBilled(const QString& ticket, const QString& sig);
    // `shown`: ticket name to the signature of the lines the server holds ("" for none).
    void dropUnconfirmedUnlike(const QHash<QString, QString>& shown);

    // Tests bind the socket to 127.0.0.1 on a free port instead of the peer port.
    static void setBindAnyPortForTest(bool on);
    // A socket bound as every peer socket of this terminal is: the peer port,
    // on loopback when the peer address is loopback, one hop. Null when the
    // bind fails (logged with `who`).
    static QUdpSocket* bindPeerSocket(QObject* parent, const char* who);

Q_SIGNALS:
    // A well-formed message of another sender; `fromThisTerminal` when it came from our own socket.
    void received(const peer::Message& message, bool fromThisTerminal);
    // A ticket was marked billed (by a screen of this terminal or a signed notice).
    void billedMarked(const QString& ticket);

private:
    void tryBind(int retries);
    void sendBytes(const QByteArray& bytes);

    QPointer<QUdpSocket> _socket;
    QSet<QObject*> _holders;
    int _bindAttempts = 0;
    QHash<QString, QString> _peerBilledSigs;
    QHash<QString, QString> _unconfirmedSigs;
    void persistUnconfirmed();
    QHash<QString, qint64> _heldAsOf;  // ticket -> stamp of the lines it holds
    QHash<QByteArray, qint64> _seen;   // mac -> stamp of signed datagrams still inside their window
};
