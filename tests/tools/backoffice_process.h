#pragma once
#include "server/request_frame.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The built stand-in back office, run as a child process on a free 127.0.0.1
// port for one test class.
class BackofficeProcess {
public:
    ~BackofficeProcess() { stop(); }

    static QString executable()
    {
        return QFileInfo(testsupport::selfPath()).dir().filePath(QStringLiteral("../tools/quillfern-backoffice"));
    }
    static bool isBuilt() { return QFileInfo::exists(executable()); }

    // True once the server accepts connections (within 5 s). `extra`: more options;
    // `env`: the process environment (the caller's when empty).
    bool start(const QStringList& extra = {}, const QProcessEnvironment& env = {})
    {
        if (!env.isEmpty())
            _process.setProcessEnvironment(env);
        {
            QTcpServer probe;  // a free port on 127.0.0.1
            if (!probe.listen(QHostAddress::LocalHost))
                return false;
            _port = probe.serverPort();
        }
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start(executable(), QStringList{QStringLiteral("--port"), QString::number(_port)} + extra);
        if (!_process.waitForStarted())
            return false;
        auto listening = [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, _port);
            return probe.waitForConnected(100);
        };
        return QTest::qWaitFor(listening, 5000);
    }

    void stop()
    {
        RequestFrame::dropConnections();
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    quint16 port() const { return _port; }
    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(_port); }

private:
    QProcess _process;
    quint16 _port = 0;
};
