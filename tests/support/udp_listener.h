#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

class QUdpSocket;

// Receives datagrams on 127.0.0.1 at a free port; point the peer broadcast setting here.
class UdpListener : public QObject {
    Q_OBJECT
public:
    explicit UdpListener(QObject* parent = nullptr);
    quint16 port() const;
    QString hostPort() const;  // "127.0.0.1:<port>"
    QList<QByteArray> datagrams() const { return _datagrams; }
    bool waitForDatagrams(int n, int timeoutMs = 5000);

private:
    QUdpSocket* _socket;
    QList<QByteArray> _datagrams;
};
