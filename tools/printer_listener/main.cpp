// A stand-in network printer for the demo: accepts raw TCP on 127.0.0.1 and
// writes what each connection sends to the terminal, readable (the ticket's
// printer commands by name, <reset>, <centre>, <text bold>, <cut>; other codes
// as <ESC>, <GS>, [hex]).
//   quillfern-printer-listener [--port N] [--help]     (default 9100)
// An unknown option or a bad value is refused (exit 2) before it listens.
#include "tool_options.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace {

const char kListenerUsage[] =
    "usage: quillfern-printer-listener [--port N]\n"
    "Listens on 127.0.0.1:N (N is 9100 unless given) and writes what each connection sends, readable.\n"
    "  --port N  the port on 127.0.0.1 (1 to 65535; 0: a free one)\n"
    "  --help    print this and exit\n";

// The printer commands the kitchen tickets and receipts use, by name.
QByteArray escposCommand(const QByteArray& bytes, qsizetype& i)
{
    // Reading past the end gives 0x100, which no byte can equal, so a command cut short fails its
    // comparison instead of reading outside the array.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u; };
    const unsigned c = at(i), op = at(i + 1), arg = at(i + 2);
    // On a match `i` is left on the command's last byte, because the loop in readable() then adds
    // one. ESC a 1 starting at index 5 sets `i` to 7, and reading goes on at 8.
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
        // The mode byte is a set of bits, so names add up: 0x38 gives "<text bold double-height
        // double-width>". With none of these three bits set it reads "<text normal>".
        if (arg & 0x08)
            mode += " bold";
        if (arg & 0x10)
            mode += " double-height";
        if (arg & 0x20)
            mode += " double-width";
        return "<text" + (mode.isEmpty() ? QByteArray(" normal") : mode) + ">";
    }
    // This form is four bytes long. The last one may hold any value and is swallowed without being
    // shown, but it must have arrived for the cut to be named.
    if (c == 0x1D && op == 'V' && (arg == 'A' || arg == 'B') && at(i + 3) <= 0xFF) {
        i += 3;
        return arg == 'A' ? "<cut>" : "<partial cut>";
    }
    // An empty result means no match and leaves `i` alone, so the caller shows this single byte by
    // itself.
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
        // Plain char may be signed. Without the cast, UTF-8 bytes from 0x80 up could compare as
        // below 0x20 and be printed as hex.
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
            // Two upper-case hex digits, zero-padded: 0x07 becomes [07] and 0x7F becomes [7F].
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
    int port = 9100;
    // A result of zero or more is the exit status to end with; a negative one means carry on.
    if (const int exit =
            readToolOptions(argc, argv, "quillfern-printer-listener", kListenerUsage, {{"--port", &port, 0, 65535}});
        exit >= 0)
        return exit;
    QCoreApplication app(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, qPrintable(server.errorString()));
        return 1;
    }
    // Port 0 lets the system choose, so the real number is read back before it is printed.
    port = server.serverPort();
    std::fprintf(stderr, "printer listener on 127.0.0.1:%d (add a printer with IP 127.0.0.1 and port %d)\n", port,
                 port);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Both handlers below share this buffer, which outlives this lambda; the disconnect
            // handler frees it.
            auto* received = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, received] { *received += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
                *received += socket->readAll();
                // The size counts raw bytes, not the readable text. "%s" stops at a zero byte,
                // which readable() has already turned into "<NUL>".
                std::printf("\n----- %s: %lld bytes -----\n%s\n----- end -----\n",
                            qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))),
                            static_cast<long long>(received->size()), readable(*received).constData());
                std::fflush(stdout);
                delete received;
                // The socket is still emitting its signal here, so its deletion waits for the
                // event loop.
                socket->deleteLater();
            });
        }
    });
    return app.exec();
}
