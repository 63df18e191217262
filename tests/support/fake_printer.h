#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;

// A network printer on 127.0.0.1: accepts raw TCP and keeps the bytes of each connection.
class FakePrinter : public QObject {
    Q_OBJECT
public:
    explicit FakePrinter(QObject* parent = nullptr);
    quint16 port() const;
    QList<QByteArray> jobs() const { return _jobs; }  // one entry per connection
    QByteArray allBytes() const;
    bool waitForJobs(int n, int timeoutMs = 5000);
    // Stops accepting: later connections are refused.
    void close();

private:
    QTcpServer* _server;
    QList<QByteArray> _jobs;
    int _finished = 0;
};
