// A stand-in network printer for the demo: accepts raw TCP on 127.0.0.1 and
// writes what each connection sends to the terminal, readable (the ticket's
// printer commands by name, <reset>, <centre>, <text bold>, <cut>; other codes
// as <ESC>, <GS>, [hex]).
//   quillfern-printer-listener [--port N]     (default 9100)
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <cstring>

namespace {

// The printer commands the kitchen tickets and receipts use, by name.
QByteArray escposCommand(const QByteArray& bytes, qsizetype& i)
{
    const auto at = [&](qsizetype k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u; };
    const unsigned c = at(i), op = at(i + 1), arg = at(i + 2);
    if (c == 0x1B && op == '@') {
        i += 1;
        return "<reset>";
    }
    if (c == 0x1B && op == 'a' && arg <= 2) {
        i += 2;
        return arg == 1 ? "<centre>" : arg == 2 ? "<right>" : "<left>";
    }
    if (c == 0x1B && op == '!' && arg <= 0xFF) {
        i += 2;
        QByteArray mode;
        if (arg & 0x08)
            mode += " bold";
        if (arg & 0x10)
            mode += " double-height";
        if (arg & 0x20)
            mode += " double-width";
        return "<text" + (mode.isEmpty() ? QByteArray(" normal") : mode) + ">";
    }
    if (c == 0x1D && op == 'V' && (arg == 'A' || arg == 'B') && at(i + 3) <= 0xFF) {
        i += 3;
        return arg == 'A' ? "<cut>" : "<partial cut>";
    }
    return QByteArray();
}

QByteArray readable(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (const QByteArray named = escposCommand(bytes, i); !named.isEmpty()) {
            out += named;
            continue;
        }
        const char ch = bytes[i];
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
