#pragma once
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Runs a stand-in tool with `args` ("PORT" stands for a free port on
// 127.0.0.1) and checks that it ends by itself with `exitCode`, that its
// output (standard output on success, else standard error) says `says`, and
// that it never listened on that port.
inline void checkToolCommandLine(const QString& executable, QStringList args, int exitCode, const QString& says)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    args.replaceInStrings(QStringLiteral("PORT"), QString::number(port));
    QProcess p;
    p.start(executable, args);
    QVERIFY(p.waitForStarted());
    const bool ended = p.waitForFinished(10000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY(ended);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    const QString out = QString::fromUtf8(exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
    QVERIFY2(out.contains(says), qPrintable(out));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!socket.waitForConnected(200));
}
