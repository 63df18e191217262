/*
 * Collects loopback datagrams in arrival order as the event loop reports them, so a test can wait
 * for a count while the loop keeps running.
 */
#include "support/udp_listener.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

UdpListener::UdpListener(QObject* parent) : QObject(parent), _socket(new QUdpSocket(this))
{
    _socket->bind(QHostAddress::LocalHost, 0);
    connect(_socket, &QUdpSocket::readyRead, this, [this] {
        // Empties the queue each time, because readyRead is not emitted again for datagrams left
        // unread.
        while (_socket->hasPendingDatagrams())
            _datagrams << _socket->receiveDatagram().data();
    });
}

quint16 UdpListener::port() const { return _socket->localPort(); }
QString UdpListener::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

bool UdpListener::waitForDatagrams(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (_datagrams.size() < n && !deadline.hasExpired())
        QTest::qWait(5);
    return _datagrams.size() >= n;
}
