/*
 * Sends one block of bytes to a network printer over TCP and reports how it went. sendJob()
 * creates a RawJob, starts it and waits for its finished signal; the job moves from Connecting
 * through Writing to Closing, driven by socket signals and two timers. Every ending goes through
 * finish(), which records the first outcome and ignores later ones. The close wait is a single
 * value shared by all jobs.
 */
#include "printing/raw_printer_stream.h"

#include <QCoro/QCoroSignal>
#include <QTcpSocket>
#include <QTimer>

namespace escpos {

QString clean(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters are dropped, not replaced by a space: "A", ESC, "@" becomes "A@", and
        // a tab between two words joins them. Bytes of a print command must therefore be added
        // after cleaning, not before.
        const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        if (!control)
            out += c;
    }
    return out;
}

}  // namespace escpos

namespace {

// Returns a reference to one static value, so the setter changes it for every job. A job reads it
// when its close begins, so a change also reaches jobs still connecting or writing.
int& closeWait()
{
    static int ms = 10000;
    return ms;
}

// The socket's steps as one small state machine; the coroutine waits for `finished`.
class RawJob : public QObject {
    Q_OBJECT
public:
    explicit RawJob(QByteArray bytes)
        : _bytes(std::move(bytes)), _socket(new QTcpSocket(this)), _closeTimer(this), _connectTimer(this)
    {
        _closeTimer.setSingleShot(true);
        connect(&_closeTimer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        _connectTimer.setSingleShot(true);
        connect(&_connectTimer, &QTimer::timeout, this, [this] {
            // A job past the connect phase must not be failed by this timer.
            if (_phase == Connecting)
                finish(RawPrinterStream::Failure{QAbstractSocket::SocketTimeoutError,
                                                 QStringLiteral("Connection timed out")});
        });
        connect(_socket, &QTcpSocket::connected, this, [this] {
            _connectTimer.stop();
            _phase = Writing;
            // A short or refused write fails the job at once, since the rest of the bytes would
            // never be queued.
            if (_socket->write(_bytes) != _bytes.size()) {
                finish(failure());
                return;
            }
            // Covers the case where nothing is left to send after write(), such as an empty job,
            // for which no bytesWritten signal would come to start the close.
            if (_socket->bytesToWrite() == 0)
                startClose();
        });
        connect(_socket, &QTcpSocket::bytesWritten, this, [this] {
            // bytesWritten can arrive several times for a large job, so the close waits for an
            // empty buffer. The phase test keeps startClose() from running twice.
            if (_phase == Writing && _socket->bytesToWrite() == 0)
                startClose();
        });
        connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // Errors of the close are ignored: the bytes already went out.
            finish(_phase == Closing ? std::nullopt : std::optional<RawPrinterStream::Failure>(failure()));
        });
        // A disconnect before the Closing phase is left to errorOccurred, which carries the
        // reason.
        connect(_socket, &QTcpSocket::disconnected, this, [this] {
            if (_phase == Closing)
                finish(std::nullopt);
        });
    }

    void start(const QString& host, quint16 port, int connectTimeoutMs)
    {
        if (connectTimeoutMs > 0)
            _connectTimer.start(connectTimeoutMs);
        _socket->connectToHost(host, port);
    }
    bool done() const { return _done; }
    std::optional<RawPrinterStream::Failure> error() const { return _error; }

Q_SIGNALS:
    void finished();

private:
    enum Phase { Connecting, Writing, Closing };

    void startClose()
    {
        // The phase is set first because disconnectFromHost() may emit signals before it returns,
        // and their handlers must already see Closing to count the job as sent.
        _phase = Closing;
        _socket->disconnectFromHost();
        // If the socket is already closed, no further signal is certain to come, so the job ends
        // here. A second finish() does no harm.
        if (_socket->state() == QAbstractSocket::UnconnectedState)
            finish(std::nullopt);
        else
            _closeTimer.start(closeWait());
    }

    RawPrinterStream::Failure failure() const { return {_socket->error(), _socket->errorString()}; }

    void finish(std::optional<RawPrinterStream::Failure> error)
    {
        // abort() below can itself emit disconnected and lead back here. Setting _done before it
        // keeps the first outcome and makes finished fire once.
        if (_done)
            return;
        _done = true;
        _error = std::move(error);
        _closeTimer.stop();
        _connectTimer.stop();
        _socket->abort();
        // Emitted last, because the waiting coroutine may resume inside this call and read
        // error().
        Q_EMIT finished();
    }

    QByteArray _bytes;
    QTcpSocket* _socket;
    QTimer _closeTimer;
    QTimer _connectTimer;
    Phase _phase = Connecting;
    bool _done = false;
    std::optional<RawPrinterStream::Failure> _error;
};

}  // namespace

quint16 RawPrinterStream::portOf(const QString& portText)
{
    bool ok = false;
    const int p = portText.trimmed().toInt(&ok);
    // Zero, negative and too large numbers also give 9100: "70000" becomes 9100, " 515 " becomes
    // 515.
    return ok && p > 0 && p <= 65535 ? quint16(p) : quint16(9100);
}

void RawPrinterStream::setCloseWaitForTest(int ms) { closeWait() = ms; }

int RawPrinterStream::closeWaitMs() { return closeWait(); }

QCoro::Task<std::optional<RawPrinterStream::Failure>> RawPrinterStream::sendJob(QString host, quint16 port,
                                                                                QByteArray bytes, int connectTimeoutMs)
{
    std::unique_ptr<RawJob> job(new RawJob(std::move(bytes)));
    job->start(host, port, connectTimeoutMs);
    // start() may end the job before it returns. Waiting then would never end, as finished has
    // already been emitted.
    if (!job->done())
        co_await qCoro(job.get(), &RawJob::finished);
    co_return job->error();
}

QCoro::Task<std::optional<QString>> RawPrinterStream::send(QString host, quint16 port, QByteArray bytes)
{
    const auto failure = co_await sendJob(std::move(host), port, std::move(bytes));
    if (!failure)
        co_return std::nullopt;
    co_return failure->message;
}

#include "raw_printer_stream.moc"
