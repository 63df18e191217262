#pragma once

// The stand-in back office for a bench: started with a catalogue of
// `catalogue` products on a port of this process's own (BACKOFFICE names
// another build of it), the API pointed at it and a demo account (the retail
// one unless named) signed in. start() says on stderr what failed and answers false.
#include "core/deployment.h"
#include "core/json.h"
#include "server/api_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <cstdio>

#include "bench_wait.h"

class BenchStandIn {
public:
    bool start(int catalogue, const QString& email = QStringLiteral("retail@demo.test"))
    {
        const quint16 port = quint16(20000 + QCoreApplication::applicationPid() % 20000);
        QString backoffice = qEnvironmentVariable("BACKOFFICE");
        if (backoffice.isEmpty())
            backoffice = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/quillfern-backoffice");
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _server.start(backoffice,
                      {QStringLiteral("--port"), QString::number(port), QStringLiteral("--catalogue"),
                       QString::number(catalogue)});
        if (!_server.waitForStarted(5000)) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(backoffice));
            return false;
        }
        const bool up = benchWaitUntil(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), port);
                return probe.waitForConnected(100);
            },
            60000);
        if (!up) {
            std::fprintf(stderr, "the stand-in did not answer on port %d\n", port);
            return false;
        }
        _apiBase = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        Deployment::overrideApiBaseUrl(_apiBase);
        const Json login =
            QCoro::waitFor(ApiService().login(email, QStringLiteral("demo1234")));
        if (json::member(login, "success") != Json(true)) {
            std::fprintf(stderr, "sign-in failed: %s\n", json::dump(login).c_str());
            return false;
        }
        return true;
    }
    ~BenchStandIn() { stop(); }
    // The API's address, for an application started beside the bench.
    QString apiBase() const { return _apiBase; }
    void stop()
    {
        if (_server.state() == QProcess::NotRunning)
            return;
        _server.kill();
        _server.waitForFinished(3000);
    }

private:
    QProcess _server;
    QString _apiBase;
};
