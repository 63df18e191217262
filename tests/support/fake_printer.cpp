/*
 * Each accepted connection gets its own entry in _jobs, filled as data arrives, and counts as
 * finished when the peer disconnects. Everything runs on the event loop, so waitForJobs spins it
 * while it waits.
 */
#include "support/fake_printer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakePrinter::FakePrinter(QObject* parent) : QObject(parent), _server(new QTcpServer(this))
{
    _server->listen(QHostAddress::LocalHost, 0);
    _port = _server->serverPort();
    connect(_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = _server->nextPendingConnection()) {
            // The slots keep an index, not a reference, because appending later jobs may move the
            // list's storage.
            const auto index = _jobs.size();
            _jobs.append(QByteArray());
            connect(s, &QTcpSocket::readyRead, this, [this, s, index] { _jobs[index] += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
                // Takes what is still buffered before the job is counted, so a finished job is
                // complete.
                _jobs[index] += s->readAll();
                ++_finished;
                s->deleteLater();
            });
        }
    });
}

quint16 FakePrinter::port() const { return _port; }

QByteArray FakePrinter::allBytes() const
{
    QByteArray all;
    for (const auto& j : _jobs)
        all += j;
    return all;
}

bool FakePrinter::waitForJobs(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (_finished < n && !deadline.hasExpired())
        QTest::qWait(5);
    return _finished >= n;
}

void FakePrinter::close()
{
    _server->close();
    // Without this another test running beside us could listen on the port.
    _holder = new QTcpSocket(this);
    _holder->bind(QHostAddress::LocalHost, _port, QAbstractSocket::DontShareAddress);
}

RefusingPort::RefusingPort() : _socket(new QTcpSocket)
{
    // Port 0 lets the system choose a free port.
    _socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    _port = _socket->localPort();
}

RefusingPort::~RefusingPort() { delete _socket; }
