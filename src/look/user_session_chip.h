#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPainter;
class QTimer;

// The signed-in operator and the running session time, for the coloured app
// bars of the order-taking screens. Always drawn in white. How much shows
// depends on the window's width in design pixels (avatar alone under 560,
// the running time up to 820, name and sign-in clock from 820); the tooltip
// always holds the full text. Reads `user_name` and `login_at`, and writes
// `login_at` only when none is stored.
class UserSessionChip : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRunningFrom = 560;
    static constexpr double kFullFrom = 820;

    explicit UserSessionChip(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The trimmed name's first character in upper case, "?" when empty.
    static QString _initial(const QString& name);
    // "9:05 AM" on the current day, else "12 Dec, 9:40 PM".
    static QString _clock(const QDateTime& t);
    // "05:07" under an hour, "1:02:03" from one hour on; hours are not capped.
    // A negative duration (a clock set back) reads as zero.
    static QString _duration(qint64 ms);

    // What the chip shows, for tests and for the tooltip.
    QString userName() const { return _userName; }
    std::optional<QDateTime> signInTime() const { return _signInTime; }
    QString runningText() const { return _duration(_elapsedMs); }
    QString clockText() const { return _signInTime ? _clock(*_signInTime) : QString(); }
    // The text lines in view, top to bottom, at the current window width.
    QStringList visibleLines() const;
    bool isEmpty() const { return !_signInTime && _userName.isEmpty(); }
    // The window width in design pixels that decides the content.
    double windowWidth() const;
    // How many times the chip took a new picture of what lies beneath it.
    int underTaken() const { return _underTaken; }
    static constexpr int kUnderKeptMs = 10000;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _load();
    void _tick();
    void _refresh(bool repaint = true);
    void _paintUnder(QPainter& p);
    void _retakeUnder();
    void _watchBeneath();

    QTimer* _ticker = nullptr;
    QString _userName;
    std::optional<QDateTime> _signInTime;
    qint64 _elapsedMs = 0;
    bool _started = false;
    QPointer<QWidget> _watchedWindow;
    QSize _lastHint;
    QList<QPointer<QWidget>> _beneath;
    QImage _under;
    QElapsedTimer _underAge;
    int _underTaken = 0;
    QRect _timeRect;  // where the time line was last drawn
};
