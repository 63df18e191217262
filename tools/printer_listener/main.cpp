// A stand-in network printer for the demo: accepts raw TCP on 127.0.0.1 and
// writes what each connection sends to the terminal, readable (printer codes
// shown as <ESC>, <GS>, [hex]).
//   quillfern-printer-listener [--port N]     (default 9100)
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <cstring>

namespace {

QByteArray readable(const QByteArray& bytes)
{
    QByteArray out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0x0A:
            out += '\n';
            break;
        case 0x00:
            out += "<NUL>";
            break;
        case 0x1B:
            out += "<ESC>";
            break;
        case 0x1D:
            out += "<GS>";
            break;
        case 0x10:
            out += "<DLE>";
            break;
        case 0x0D:
            out += "<CR>";
            break;
        case 0x09:
            out += "<TAB>";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += '[' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper() + ']';
            else
                out += ch;  // printable ASCII and UTF-8 pass as they are
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint16 port = 9100;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--port"))
            port = quint16(std::atoi(argv[++i]));
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(server.errorString()));
        return 1;
    }
    std::fprintf(stderr, "printer listener on 127.0.0.1:%u (add a printer with IP 127.0.0.1 and port %u)\n", port,
                 port);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* received = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, received] { *received += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
                *received += socket->readAll();
                std::printf("\n----- %s: %lld bytes -----\n%s\n----- end -----\n",
                            qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))),
                            static_cast<long long>(received->size()), readable(*received).constData());
                std::fflush(stdout);
                delete received;
                socket->deleteLater();
            });
        }
    });
    return app.exec();
}
