#include "support/test_runner.h"
#include "tools/tool_command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

namespace {

// Found from the test program's own folder, so the working directory does not matter.
QString listenerExecutable()
{
    return QFileInfo(testsupport::selfPath()).dir().filePath(QStringLiteral("../tools/quillfern-printer-listener"));
}

// Waits after the kill, so the process has ended when this returns; does nothing if it is not
// running.
void stopListener(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
}

}  // namespace

// The stand-in network printer: its command line is read before it listens,
// and it writes what it receives, readable.
class PrinterListenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(listenerExecutable()))
            QSKIP("quillfern-printer-listener is not built");
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: quillfern-printer-listener";
        QTest::newRow("-h after a port") << QStringList{"--port", "PORT", "-h"} << 0
                                         << "usage: quillfern-printer-listener";
        QTest::newRow("unknown option") << QStringList{"--port", "PORT", "--verbose"} << 2
                                        << "unknown option --verbose";
        QTest::newRow("a word") << QStringList{"listen"} << 2 << "unknown option listen";
        QTest::newRow("no value") << QStringList{"--port"} << 2 << "--port needs a value";
        QTest::newRow("port not a number") << QStringList{"--port", "91x"} << 2 << "--port takes a whole number";
        QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2 << "--port takes a whole number";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        checkToolCommandLine(listenerExecutable(), args, exitCode, says);
    }

    // On a free port it names the port, and writes a ticket's commands by name.
    void printsWhatItReceives()
    {
        QProcess p;
        // Port 0 lets the system choose a free port, which is why the test must read it from the
        // output.
        p.start(listenerExecutable(), {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(p.waitForStarted());
        QByteArray said;
        // The condition is evaluated again on each retry, so every piece read is added to what
        // came before; a line may arrive in parts.
        QTRY_VERIFY_WITH_TIMEOUT((said += p.readAllStandardError()).contains('\n'), 10000);
        const qsizetype at = said.indexOf("127.0.0.1:");
        QVERIFY2(at >= 0, said.constData());
        const int port = said.mid(at + 10).split(' ').first().toInt();
        QVERIFY2(port > 0, said.constData());
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            QVERIFY(socket.waitForConnected(5000));
            // The length is given because the last byte is a zero, where a plain C string would
            // end: 2 bytes of reset, 8 of text and 4 of cut make 14.
            socket.write(QByteArray("\x1b@Table 4\n\x1d\x56\x41\x00", 14));
            QVERIFY(socket.waitForBytesWritten(5000));
            socket.disconnectFromHost();
        }
        QByteArray printed;
        QTRY_VERIFY_WITH_TIMEOUT((printed += p.readAllStandardOutput()).contains("----- end -----"), 10000);
        stopListener(p);
        QVERIFY2(printed.contains("<reset>Table 4\n<cut>"), printed.constData());
    }
};

POS_TEST_CLASS(PrinterListenerTest)
#include "test_printer_listener.moc"
