#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// ESC/POS bytes shared by every network print.
namespace escpos {
// ESC @: initialise the printer.
inline const QByteArray kInit = QByteArray("\x1B\x40", 2);
// GS V A 0: feed to the cutting position and cut.
inline const QByteArray kFeedAndCut = QByteArray("\x1D\x56\x41\x00", 4);
// GS V B 0: feed and partial cut.
inline const QByteArray kFeedAndPartialCut = QByteArray("\x1D\x56\x42\x00", 4);

// Removes every control character except the line feed (C0, DEL and C1), so
// text from outside (names, notes, SKUs) can never carry printer commands.
QString clean(const QString& text);
}  // namespace escpos

// One raw TCP print job to a network printer: connect (the system's connect
// time-out applies unless a shorter one is given), write, flush, close waiting
// at most 10 s for the close (a late close still counts as sent). Never throws.
class RawPrinterStream {
public:
    // Why a job did not go out: the socket's error code and its message.
    struct Failure {
        QAbstractSocket::SocketError code = QAbstractSocket::UnknownSocketError;
        QString message;
    };
    // Nothing when the bytes were sent, else the failure.
    // `connectTimeoutMs` above 0: a connection not made by then fails with SocketTimeoutError.
    static QCoro::Task<std::optional<Failure>> sendJob(QString host, quint16 port, QByteArray bytes,
                                                       int connectTimeoutMs = 0);
    // Nothing when the bytes were sent, else the error text (the system's
    // message, as Qt reports it).
    static QCoro::Task<std::optional<QString>> send(QString host, quint16 port, QByteArray bytes);
    // The whole number in `portText`, 9100 when it does not parse.
    static quint16 portOf(const QString& portText);

    // Tests shorten the wait for the close.
    static void setCloseWaitForTest(int ms);
    static int closeWaitMs();
};
