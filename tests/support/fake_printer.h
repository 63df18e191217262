#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// A port on 127.0.0.1 that refuses every connection and that no other socket
// can take while this lives (bound, never listening).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    quint16 port() const { return _port; }

private:
    QTcpSocket* _socket;
    quint16 _port = 0;
};

// A network printer on 127.0.0.1: accepts raw TCP and keeps the bytes of each connection.
class FakePrinter : public QObject {
    Q_OBJECT
public:
    explicit FakePrinter(QObject* parent = nullptr);
    quint16 port() const;
    QList<QByteArray> jobs() const { return _jobs; }  // one entry per connection
    QByteArray allBytes() const;
    bool waitForJobs(int n, int timeoutMs = 5000);
    // Stops accepting: later connections are refused, and the port stays ours.
    void close();

private:
    QTcpServer* _server;
    QTcpSocket* _holder = nullptr;
    quint16 _port = 0;
    QList<QByteArray> _jobs;
    int _finished = 0;
};
