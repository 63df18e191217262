/*
 * Draws a see-through pill with the user's initial and, as the window gets wider, the running
 * time, then the name and sign-in time too. The first show loads name and sign-in time and starts
 * a one-second timer; each tick works out the elapsed time and repaints as little as it can. To
 * repaint alone, the chip keeps a picture of what lies beneath it and is an opaque widget while
 * that picture holds. Moves, resizes, look changes and repaints beneath it drop the picture, and
 * the next paint takes a new one.
 */
#include "look/user_session_chip.h"

#include "core/dates.h"
#include "look/backdrop_blur.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"

#include <QBackingStore>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {
// Lengths before scaling with dp. sizeHint adds them up and paintEvent places the parts by them,
// so a part added in one needs its space in the other.
constexpr double kAvatar = 24;
constexpr double kPadding = 4;
constexpr double kPaddingRightWide = 11;
constexpr double kMargin = 4;
constexpr double kGap = 8;
constexpr double kNameMax = 130;
constexpr double kIcon = 10.5;
constexpr double kIconGap = 3;
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kTipSep = QStringLiteral("  \u00B7  ");

QFont nameFont() { return look::font(11.5, 900); }
QFont timeFont() { return look::font(10, 700); }
QFont initialFont() { return look::font(12, 900); }

// Digits drawn in cells as wide as the widest digit, so a ticking clock keeps
// still. The advances are kept per font (as numbers: no font object outlives
// the application): the chip measures and draws its time line every second,
// and measuring a character shapes it afresh each time.
class ChipTimeMetrics {
public:
    // The reference points into the hash, and a later call with a new font may move the entries:
    // finish with it before asking for another font.
    static ChipTimeMetrics& of(const QFont& font)
    {
        static QHash<QString, ChipTimeMetrics> kept;
        const QString key = font.key();
        auto it = kept.find(key);
        if (it == kept.end()) {
            it = kept.insert(key, ChipTimeMetrics());
            // The cell is the widest of the ten digits; this also fills the advance cache for
            // them.
            for (char c = '0'; c <= '9'; ++c)
                it->_cell = std::max(it->_cell, it->advance(font, QLatin1Char(c)));
        }
        return *it;
    }

    double cell() const { return _cell; }
    double advance(const QFont& font, QChar c)
    {
        auto it = _advance.constFind(c);
        if (it == _advance.constEnd())
            it = _advance.insert(c, QFontMetricsF(font).horizontalAdvance(c));
        return *it;
    }
    // Remembers one text only, which is enough for the name, as it stays the same from call to
    // call.
    double width(const QFont& font, const QString& text)
    {
        if (text != _lastText) {
            _lastText = text;
            _lastWidth = QFontMetricsF(font).horizontalAdvance(text);
        }
        return _lastWidth;
    }
    // Must add up the same advances as drawTabular steps through, or the pill would not fit its
    // time line.
    double tabularWidth(const QFont& font, const QString& text)
    {
        double w = 0;
        for (QChar c : text)
            w += c.isDigit() ? _cell : advance(font, c);
        return w;
    }

private:
    double _cell = 0;
    QHash<QChar, double> _advance;
    QString _lastText;
    double _lastWidth = 0;
};

double tabularWidth(const QString& text, const QFont& font)
{
    return ChipTimeMetrics::of(font).tabularWidth(font, text);
}

void drawTabular(QPainter& p, double x, double baseline, const QString& text, const QFont& font)
{
    ChipTimeMetrics& m = ChipTimeMetrics::of(font);
    p.setFont(font);
    for (QChar c : text) {
        const double adv = m.advance(font, c);
        if (c.isDigit()) {
            // A narrow digit is centred in its cell: with a cell of 7 and a digit 5 wide, it
            // starts 1 further right.
            p.drawText(QPointF(x + (m.cell() - adv) / 2, baseline), QString(c));
            x += m.cell();
        } else {
            p.drawText(QPointF(x, baseline), QString(c));
            x += adv;
        }
    }
}

double lineHeight(double size, double factor) { return look::textPx(size) * factor; }
}  // namespace

UserSessionChip::UserSessionChip(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A new look can change both the chip's size and what is painted beneath it, so the picture is
    // dropped as well.
    look::onLookChanged(this, [this] {
        _retakeUnder();
        _refresh();
    });
}

// First letter of the trimmed name in upper case: "  anna" gives "A", a blank name "?".
QString UserSessionChip::_initial(const QString& name)
{
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("?") : t.left(1).toUpper();
}

// Twelve-hour time, with the day in front unless t is today: 00:05 reads "12:05 AM", and on a
// later day "3 Mar, 12:05 AM". t must be valid, as its month picks the table entry.
QString UserSessionChip::_clock(const QDateTime& t)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QTime time = t.time();
    const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString hm = QStringLiteral("%1:%2 %3")
                           .arg(h12)
                           .arg(time.minute(), 2, 10, QLatin1Char('0'))
                           .arg(time.hour() >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
    if (t.date() == Clock::now().date())
        return hm;
    return QStringLiteral("%1 %2, %3").arg(t.date().day()).arg(QLatin1String(months[t.date().month() - 1]), hm);
}

// Hours appear only from one hour on and do not turn into days: 125000 ms gives "02:05", 3725000
// ms "1:02:05", 25 hours "25:00:00". A negative span, after the clock was set back, counts as
// zero.
QString UserSessionChip::_duration(qint64 ms)
{
    const qint64 secs = std::max<qint64>(0, ms / 1000);
    const qint64 h = secs / 3600;
    const QString mmss =
        QStringLiteral("%1:%2").arg((secs / 60) % 60, 2, 10, QLatin1Char('0')).arg(secs % 60, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2").arg(h).arg(mmss) : mmss;
}

// The width of the whole window, not of the chip, decides how much is shown; this is why the
// window's resizes are watched.
double UserSessionChip::windowWidth() const { return look::logical(window()->width()); }

// The lines paintEvent draws at this window width, without eliding the name; none when only the
// avatar shows. The time line must stay last, as _tick relies on it.
QStringList UserSessionChip::visibleLines() const
{
    if (isEmpty())
        return {};
    const double w = windowWidth();
    if (w < kRunningFrom)
        return {};
    if (w < kFullFrom)
        return {runningText()};
    QStringList lines;
    if (!_userName.isEmpty())
        lines << _userName;
    lines << clockText() + kDot + runningText();
    return lines;
}

QSize UserSessionChip::sizeHint() const
{
    if (isEmpty())
        return {0, 0};
    const double w = windowWidth();
    double content = 0;
    if (w >= kFullFrom) {
        const double time = look::dp(kIcon + kIconGap) + tabularWidth(clockText() + kDot + runningText(), timeFont());
        const QFont nf = nameFont();
        const double name =
            _userName.isEmpty() ? 0 : std::min(look::dp(kNameMax), ChipTimeMetrics::of(nf).width(nf, _userName));
        // Name and time stand one above the other, so the wider one sets the width. The name
        // counts up to kNameMax, where paintEvent elides it.
        content = std::max(time, name);
    } else if (w >= kRunningFrom) {
        content = look::dp(kIcon + kIconGap) + tabularWidth(runningText(), timeFont());
    }
    // With the avatar alone the unscaled width is 4 + 4 + 24 + 4 + 4 = 40; less the two margins
    // that leaves a pill of 32, equal to its height.
    double width = look::dp(kMargin + kPadding + kAvatar + kMargin);
    width += w >= kRunningFrom ? look::dp(kGap + kPaddingRightWide) + content : look::dp(kPadding);
    const double height = look::dp(kPadding * 2 + kAvatar);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void UserSessionChip::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The chip may be shown in another window than before: its filter moves along, and the size
    // hint is asked for again because it depends on the window's width.
    if (_watchedWindow != window()) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
        updateGeometry();
    }
    _watchBeneath();
    // Shows can repeat, but loading and the timer are needed once. The timer runs on while the
    // chip is hidden, and _tick then returns early.
    if (_started)
        return;
    _started = true;
    _load();
    _ticker = new QTimer(this);
    _ticker->setInterval(1000);
    connect(_ticker, &QTimer::timeout, this, [this] { _tick(); });
    _ticker->start();
}

bool UserSessionChip::eventFilter(QObject* watched, QEvent* event)
{
    // A resize can cross a width limit and change the lines, and also what lies beneath the chip.
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        _retakeUnder();
        _watchBeneath();
        _refresh();
    }
    if (event->type() == QEvent::Paint && testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Something beneath repainted around the chip: Qt leaves an opaque
        // widget alone then, so take a new picture of it.
        auto* w = static_cast<QWidget*>(watched);
        // The chip's corner in the coordinates of w: a chip at (300, 10) and a w at (200, 0) in
        // the window give (100, 10). The extra pixel on each side below catches repaints that
        // touch the edge.
        const QPoint at = mapTo(window(), QPoint()) - w->mapTo(window(), QPoint());
        if (static_cast<QPaintEvent*>(event)->region().intersects(QRect(at, size()).adjusted(-1, -1, 1, 1)))
            _retakeUnder();
    }
    return QWidget::eventFilter(watched, event);
}

void UserSessionChip::moveEvent(QMoveEvent* e)
{
    // The kept picture belongs to the old place, and other widgets may lie beneath the new one.
    QWidget::moveEvent(e);
    _retakeUnder();
    _watchBeneath();
}

void UserSessionChip::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _retakeUnder();
    _watchBeneath();
}

void UserSessionChip::_watchBeneath()
{
    // The widgets whose paint makes what lies beneath the chip (the window
    // is watched already).
    for (const QPointer<QWidget>& w : std::as_const(_beneath))
        if (w && w != _watchedWindow)
            w->removeEventFilter(this);
    // The old filters are gone by now, so a widget no longer beneath the chip cannot trigger new
    // pictures. The window is left out both times, as showEvent looks after its filter.
    _beneath.clear();
    for (const backdrop::Layer& l : backdrop::layersBeneath(this))
        if (l.widget != _watchedWindow) {
            _beneath << l.widget;
            l.widget->installEventFilter(this);
        }
}

void UserSessionChip::_load()
{
    // Runs to its end at once (the store answers from memory), but stays a
    // task so a slower store would not change the callers.
    using Signed = std::pair<QString, std::optional<QDateTime>>;
    // The lambda captures nothing. Captures would live in the closure, which ends with _load, and
    // not in the coroutine's own frame.
    auto reading = []() -> QCoro::Task<Signed> {
        const QString name = ShopSession::storedAccount().userName.value_or(QString());
        QString loginAt = SessionKeys::loginAt();
        // With no sign-in time stored, counting starts now, and the moment is stored for later
        // loads to read.
        if (loginAt.isEmpty()) {
            loginAt = dates::isoLocal(Clock::now());
            SessionKeys::setLoginAt(loginAt);
        }
        co_return Signed{name, dates::parseIso(loginAt)};
    };
    corocallback::whileAlive(this, reading(), [this](Signed s) {
        _userName = s.first;
        _signInTime = s.second;
        // Without a readable sign-in time the elapsed time stays 0, and _tick leaves it alone.
        _elapsedMs = s.second ? s.second->msecsTo(Clock::now()) : 0;
        _refresh();
    });
}

void UserSessionChip::_tick()
{
    if (!isVisible() || !_signInTime)
        return;
    const QStringList before = visibleLines();
    // Taken from the clock each time instead of adding a second, so late or missed ticks cause no
    // drift.
    _elapsedMs = _signInTime->msecsTo(Clock::now());
    const QStringList after = visibleLines();
    const bool changed = after != before;
    // Tabular digits: the same lines at the same lengths keep the chip's size,
    // so only the time line repaints.
    bool sameShape = changed && !_timeRect.isEmpty() && after.size() == before.size();
    // Lines above the last must be equal; the last need only keep its length. "09:59" to "10:00"
    // keeps the shape, "59:59" to "1:00:00" does not.
    for (qsizetype i = 0; sameShape && i < after.size(); ++i)
        sameShape = after.at(i).size() == before.at(i).size() && (i + 1 == after.size() || after.at(i) == before.at(i));
    // A new shape is a chance to renew the picture, but not sooner than kUnderKeptMs after the
    // last one was taken.
    if (changed && !sameShape && (!_underAge.isValid() || _underAge.elapsed() >= kUnderKeptMs))
        _retakeUnder();
    // The small repaint needs the kept picture. While see-through, the chip must repaint whole,
    // because the copy taken then covers its full area.
    if (sameShape && testAttribute(Qt::WA_OpaquePaintEvent)) {
        _refresh(false);
        update(_timeRect);
        return;
    }
    // With unchanged lines only the tooltip is set again.
    _refresh(changed);
}

void UserSessionChip::_refresh(bool repaint)
{
    const QString clock = clockText();
    const QString running = runningText();
    if (isEmpty())
        setToolTip(QString());
    else if (!_userName.isEmpty())
        setToolTip(_userName + kTipSep + QStringLiteral("logged in ") + clock + kTipSep + QStringLiteral("running ") +
                   running);
    else
        setToolTip(QStringLiteral("Session started ") + clock + kTipSep + QStringLiteral("running ") + running);
    if (!repaint)
        return;
    const QSize hint = sizeHint();
    // Asking for a new layout only when the hint differs spares the surrounding layout a pass at
    // every repaint.
    if (hint != _lastHint) {
        _lastHint = hint;
        updateGeometry();
    }
    update();
}

// Drops the picture by turning see-through: at the next paint Qt first draws what lies beneath,
// and _paintUnder copies it. If the chip is see-through already, a new picture is due anyway.
void UserSessionChip::_retakeUnder()
{
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void UserSessionChip::_paintUnder(QPainter& p)
{
    // Opaque, the chip draws what lies beneath from the picture it kept, so a
    // tick repaints the chip alone, not the glass bar and the window under
    // it. Not opaque, Qt has just painted what lies beneath into the window's
    // backing store: the chip keeps a copy and turns opaque again.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        p.save();
        // Source mode replaces the old pixels, so the pill's translucent fills do not build up
        // from tick to tick.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(), _under);
        p.restore();
        return;
    }
    QBackingStore* store = window()->backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    // Only while painting into it (a grab paints elsewhere), and only a
    // store that is a picture (else the chip simply stays see-through).
    if (!image || !p.paintEngine() || p.paintEngine()->paintDevice() != image)
        return;
    const qreal dpr = image->devicePixelRatio();
    // The backing store counts device pixels: at a ratio of 1.5, a chip at (100, 10) of 120 by 32
    // is copied from (150, 15) at 180 by 48.
    const QRect from(QPointF(QPointF(mapTo(window(), QPoint())) * dpr).toPoint(), (QSizeF(size()) * dpr).toSize());
    // A chip partly outside the store would give an incomplete picture, so it stays see-through.
    if (!image->rect().contains(from))
        return;
    _under = image->copy(from);
    // With the ratio set, drawImage shows the copy at the chip's logical size.
    _under.setDevicePixelRatio(dpr);
    _underAge.start();
    ++_underTaken;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void UserSessionChip::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // Must come before anything is drawn, or the picture would contain the pill itself.
    _paintUnder(p);
    // Stays empty unless a time line is drawn below, which tells _tick that there is nothing to
    // repaint on its own.
    _timeRect = QRect();
    if (isEmpty())
        return;
    // A tick's repaint covers the time line alone: the rest is left as it is.
    const QRect asked = e->rect();
    p.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    const double w = windowWidth();
    // The hint includes the outer margins, and the pill does not.
    const double pillW = hint.width() - look::dp(2 * kMargin);
    const double pillH = look::dp(kPadding * 2 + kAvatar);
    // Centred in the space the app bar gives the chip.
    const QRectF pill((width() - pillW) / 2, (height() - pillH) / 2, pillW, pillH);

    QPainterPath path;
    // Half a pixel inwards keeps the one-pixel border sharp. The radius of 22 is more than half
    // the height of 32, and Qt limits it to half, so the ends are half circles.
    path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), look::dp(22), look::dp(22));
    p.setPen(QPen(QColor::fromRgba(0x52FFFFFF), 1));
    p.setBrush(QColor::fromRgba(0x2EFFFFFF));
    p.drawPath(path);

    const QRectF avatar(pill.left() + look::dp(kPadding), pill.top() + look::dp(kPadding), look::dp(kAvatar),
                        look::dp(kAvatar));
    // Qt clips painting to the asked region anyway; the test saves the work of drawing the letter
    // at every tick.
    if (asked.intersects(avatar.toAlignedRect())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x42FFFFFF));
        p.drawEllipse(avatar);
        p.setPen(Qt::white);
        p.setFont(initialFont());
        p.drawText(avatar, Qt::AlignCenter, _initial(_userName));
    }

    if (w < kRunningFrom)
        return;
    const double x = avatar.right() + look::dp(kGap);
    const QFont tf = timeFont();
    const QFontMetricsF tfm(tf);
    const double timeLine = lineHeight(10, 1.2);
    auto drawTimeLine = [&](double top, const QString& text) {
        // Reaches to the pill's right edge, so _tick's update covers the icon and all the digits;
        // cut to the widget because rounding outwards may pass its edge.
        _timeRect = QRectF(x, top, pill.right() - x, timeLine).toAlignedRect() & rect();
        const QRectF icon(x, top + (timeLine - look::dp(kIcon)) / 2, look::dp(kIcon), look::dp(kIcon));
        icons::paint(p, icon, QStringLiteral("schedule"), QColor::fromRgba(0xBFFFFFFF));
        p.setPen(QColor::fromRgba(0xE0FFFFFF));
        // Centres the font's height in the line, then goes down by the ascent to the baseline.
        const double baseline = top + (timeLine - tfm.height()) / 2 + tfm.ascent();
        drawTabular(p, icon.right() + look::dp(kIconGap), baseline, text, tf);
    };

    if (w < kFullFrom) {
        drawTimeLine(pill.center().y() - timeLine / 2, runningText());
        return;
    }
    // Without a name this is 0, which centres the time line alone in the pill.
    const double nameLine = _userName.isEmpty() ? 0 : lineHeight(11.5, 1.15);
    double top = pill.center().y() - (nameLine + timeLine) / 2;
    if (!_userName.isEmpty()) {
        if (asked.intersects(QRectF(x, top, pill.right() - x, nameLine).toAlignedRect())) {
            const QFont nf = nameFont();
            const QFontMetricsF nfm(nf);
            p.setFont(nf);
            p.setPen(Qt::white);
            const QString shown = nfm.elidedText(_userName, Qt::ElideRight, look::dp(kNameMax));
            p.drawText(QPointF(x, top + (nameLine - nfm.height()) / 2 + nfm.ascent()), shown);
        }
        // Outside the test above, so the time line keeps its place when a tick skips the name.
        top += nameLine;
    }
    drawTimeLine(top, clockText() + kDot + runningText());
}
