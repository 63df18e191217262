#pragma once
#include "server/request_frame.h"
#include "support/test_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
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

    // True once the server listens. It picks a free port itself and names it:
    // a port found free here could be taken before it binds. The wait ends as
    // soon as it does; its limit is for a machine running every class at once
    // (a large generated catalogue under the sanitizer takes seconds there).
    // `extra`: more options; `env`: the process environment (the caller's when empty).
    bool start(const QStringList& extra = {}, const QProcessEnvironment& env = {})
    {
        if (!env.isEmpty())
            _process.setProcessEnvironment(env);
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start(executable(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
        if (!_process.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!_process.canReadLine() && _process.state() == QProcess::Running && waited.elapsed() < 60000)
            _process.waitForReadyRead(100);
        bool ok = false;
        const int port = _process.canReadLine() ? _process.readLine().trimmed().toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535)
            return false;
        _port = quint16(port);
        return true;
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
