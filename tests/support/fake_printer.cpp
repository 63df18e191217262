#include "support/fake_printer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakePrinter::FakePrinter(QObject* parent) : QObject(parent), _server(new QTcpServer(this))
{
    _server->listen(QHostAddress::LocalHost, 0);
    connect(_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = _server->nextPendingConnection()) {
            const auto index = _jobs.size();
            _jobs.append(QByteArray());
            connect(s, &QTcpSocket::readyRead, this, [this, s, index] { _jobs[index] += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
                _jobs[index] += s->readAll();
                ++_finished;
                s->deleteLater();
            });
        }
    });
}

quint16 FakePrinter::port() const { return _server->serverPort(); }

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

void FakePrinter::close() { _server->close(); }
