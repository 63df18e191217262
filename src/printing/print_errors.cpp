/*
 * Picks the sentence shown for a failed print job from the socket's error code. Four codes have a
 * fixed text; any other code falls back to the failure's own message, and a blank message to a
 * general sentence, so describe() never returns an empty text.
 */
#include "printing/print_errors.h"

namespace printerrors {

QString kRefused()
{
    return QStringLiteral("Connection refused — printer is on but not accepting connections on this IP/port.");
}
QString kNoRoute()
{
    return QStringLiteral("No route to printer — check the IP address and that it's on the same network.");
}
QString kReset()
{
    return QStringLiteral("Connection reset by printer while sending — check paper/power and try again.");
}
QString kTimedOut() { return QStringLiteral("Connection timed out — printer is unreachable or powered off."); }
QString kCouldNotConnect() { return QStringLiteral("Could not connect to printer."); }

QString describe(const RawPrinterStream::Failure& failure)
{
    switch (failure.code) {
    case QAbstractSocket::ConnectionRefusedError:
        return kRefused();
    case QAbstractSocket::NetworkError:
        return kNoRoute();
    case QAbstractSocket::RemoteHostClosedError:
        return kReset();
    // RawPrinterStream::sendJob reports its own connect time-out with this code too, so both kinds
    // of time-out read the same.
    case QAbstractSocket::SocketTimeoutError:
        return kTimedOut();
    default:
        break;
    }
    // Trimming comes before the empty test, so a message made only of blanks also gives the
    // general sentence.
    const QString message = failure.message.trimmed();
    return message.isEmpty() ? kCouldNotConnect() : message;
}

}  // namespace printerrors
