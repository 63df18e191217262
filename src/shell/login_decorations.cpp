/*
 * Paints and animates the sign-in page's decorations: the restaurant backdrop, a typing banner
 * with a travelling magnifier, the showcase panel around it and the skin switch. Time comes from a
 * LoopClock, directly or through a Driver, and becomes a state or value that the widgets repaint
 * from. PauseWhileHidden halts those clocks while their widget is hidden. Costly pictures
 * (backdrop, lens, switch layers) are drawn into images and reused until something they depend on
 * changes, so a frame stays cheap. The area a widget marks for repainting must cover what its
 * paintEvent changes.
 */
#include "shell/login_decorations.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/loop_clock.h"
#include "look/metrics.h"
#include "look/shadow.h"
#include "shell/login_decorations_geometry.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace logindeco {

namespace {
}  // namespace

// Becomes a child of the watched widget and goes when it goes, so callers create it with new and
// keep no pointer.
PauseWhileHidden::PauseWhileHidden(QWidget* w, QList<QAbstractAnimation*> anims, QList<QTimer*> timers,
                                   QList<LoopClock*> clocks)
    : QObject(w)
{
    for (LoopClock* c : clocks)
        _clocks << c;
    for (QAbstractAnimation* a : anims)
        _anims << a;
    for (QTimer* t : timers)
        _timers << t;
    w->installEventFilter(this);
    // A widget that is not shown yet gets no Hide event, so one is made up here to pause what
    // already runs. The first Show then starts it again; without this a clock would tick for a
    // widget nobody sees.
    if (!w->isVisible()) {
        QHideEvent hidden;
        eventFilter(w, &hidden);
    }
}

// Hiding pauses just the items that run and remembers them; showing goes through the remembered
// ones, so something its owner had stopped before stays stopped. An animation stopped, or a timer
// started again, while the widget was hidden is left as it is.
bool PauseWhileHidden::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        for (const auto& c : std::as_const(_clocks))
            if (c && c->isRunning()) {
                c->pause();
                _pausedClocks << c;
            }
        for (const auto& a : std::as_const(_anims))
            if (a && a->state() == QAbstractAnimation::Running) {
                a->pause();
                _pausedAnims << a;
            }
        for (const auto& t : std::as_const(_timers))
            if (t && t->isActive()) {
                // A single-shot timer keeps the time it had left: one of 500 ms hidden after 200
                // goes on with 300. A repeating one starts a full interval again.
                _stoppedTimers.append({t, t->isSingleShot() ? t->remainingTime() : t->interval()});
                t->stop();
            }
    } else if (event->type() == QEvent::Show) {
        for (const auto& c : std::as_const(_pausedClocks))
            if (c)
                c->start();
        _pausedClocks.clear();
        for (const auto& a : std::as_const(_pausedAnims))
            if (a && a->state() == QAbstractAnimation::Paused)
                a->resume();
        _pausedAnims.clear();
        for (const auto& [t, left] : std::as_const(_stoppedTimers))
            if (t && !t->isActive())
                t->start(std::max(0, left));
        _stoppedTimers.clear();
    }
    return QObject::eventFilter(watched, event);
}

// The frame time is rounded to the nearest whole number of clock beats by adding half a beat
// before the integer division. Back and forth doubles the period, so periodMs is the time of one
// way, and max keeps the period at 1 ms or more.
Driver::Driver(int periodMs, Mode mode, QObject* parent, int frameMs)
    : QObject(parent), _clock(new LoopClock(this, (frameMs + LoopClock::kBeatMs / 2) / LoopClock::kBeatMs)),
      _mode(mode), _periodMs(std::max(1, mode == BackAndForth ? 2 * periodMs : periodMs))
{
    connect(_clock, &LoopClock::ticked, this, [this] {
        const double x = _clock->phase(_periodMs);
        // Folds the phase into a triangle: 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5 again,
        // so the value turns round without a jump.
        _value = _mode == BackAndForth ? (x <= 0.5 ? 2 * x : 2 - 2 * x) : x;
        Q_EMIT ticked();
    });
    _clock->start();
    // With a parent that is no widget there is no hiding to react to, and the clock keeps running.
    if (auto* w = qobject_cast<QWidget*>(parent))
        new PauseWhileHidden(w, {}, {}, {_clock});  // runs only while its widget is shown
}

bool Driver::isRunning() const { return _clock->isRunning(); }

int Driver::elapsedMs() const { return int(_clock->elapsedMs()); }

void Driver::setValueForTest(double v)
{
    _clock->reset();
    _value = v;
    Q_EMIT ticked();
}

void paintGridLines(QPainter& p, QSizeF size, double step, const std::function<std::pair<QColor, double>(int)>& look)
{
    // Hairlines as one-pixel fills whose opacity carries the width: stroking
    // thin antialiased lines is far slower and looks the same.
    auto fill = [&](int i, bool vertical, double at) {
        auto [c, width] = look(i);
        c.setAlphaF(float(c.alphaF() * std::min(1.0, width)));
        const int px = int(std::floor(at));
        if (!vertical) {
            p.fillRect(QRect(0, px, int(std::ceil(size.width())), 1), c);
            return;
        }
        // In pieces shorter than what Qt's raster engine splits over its
        // thread pool: a column's hand-offs would cost more than its pixels.
        constexpr int kPiece = 40;
        const int h = int(std::ceil(size.height()));
        for (int y = 0; y < h; y += kPiece)
            p.fillRect(QRect(px, y, 1, std::min(kPiece, h - y)), c);
    };
    for (int i = 0; i < lineCount(size.width(), step); ++i)
        fill(i, true, i * step);
    for (int i = 0; i < lineCount(size.height(), step); ++i)
        fill(i, false, i * step);
}

void paintMeshGrid(QPainter& p, QSizeF size, bool dark, double unit)
{
    const quint32 line = dark ? 0xFFFFFFFF : 0xFF000000;
    const QColor major = colour::withOpacity(line, 0.09);
    const QColor minor = colour::withOpacity(line, dark ? 0.045 : 0.05);
    paintGridLines(p, size, 20 * unit, [&](int i) {
        return isMajorLine(i) ? std::pair{major, 0.8 * unit} : std::pair{minor, 0.6 * unit};
    });
}

// The colour's own alpha is replaced, not multiplied: opacity is the strength at the centre, and
// it falls to 0 at the circle's edge.
void paintGlow(QPainter& p, QPointF centre, double diameter, const QColor& colour, double opacity)
{
    QRadialGradient g(centre, diameter / 2);
    QColor inner = colour;
    inner.setAlphaF(float(opacity));
    QColor outer = colour;
    outer.setAlpha(0);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Without antialiasing: the glow is clear at its edge, and a plain fill
    // is one span a row (banded callers stay off Qt's raster thread pool).
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawEllipse(centre, diameter / 2, diameter / 2);
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

// ---------------------------------------------------------------- restaurant backdrop

void paintRestaurantBackdrop(QPainter& p, QSizeF size, bool dark, double unit)
{
    p.fillRect(QRectF(QPointF(0, 0), size), dark ? QColor::fromRgba(0xFF0A0A0F) : QColor::fromRgba(0xFFF6F7FB));
    paintMeshGrid(p, size, dark, unit);
    // Each glow is placed by a corner of its box, and half the diameter leads from there to its
    // centre: the first lies at -80 + 170 = 90 and -120 + 170 = 50 units, the second 90 units in
    // from the right edge and 50 up from the bottom.
    const double d1 = 340 * unit, d2 = 380 * unit;
    paintGlow(p, QPointF(-80 * unit + d1 / 2, -120 * unit + d1 / 2), d1, QColor::fromRgba(kRed), dark ? 0.22 : 0.14);
    paintGlow(p, QPointF(size.width() + 100 * unit - d2 / 2, size.height() + 140 * unit - d2 / 2), d2,
              QColor::fromRgba(0xFFFF5A5F), dark ? 0.16 : 0.10);
}

RestaurantBackdrop::RestaurantBackdrop(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
{
    // Qt does not clear the background for an opaque widget, so paintEvent must cover the exposed
    // area; the picture's base fill sees to that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RestaurantBackdrop::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    _cache = QImage();  // drawn again once, in the other palette
    update();
}

void RestaurantBackdrop::paintEvent(QPaintEvent* e)
{
    const qreal dpr = devicePixelRatioF();
    // Both sides round the scaled size in the same way, so the picture is drawn again just for a
    // new size or pixel ratio, or after setDark() dropped it.
    if (_cache.isNull() || _cache.size() != size() * dpr) {
        _cache = QImage(size() * dpr, QImage::Format_RGB32);  // opaque: copied without blending
        _cache.setDevicePixelRatio(dpr);
        QPainter c(&_cache);
        c.setRenderHint(QPainter::Antialiasing);
        paintRestaurantBackdrop(c, size(), _dark, look::dp(1));
    }
    QPainter p(this);
    look::blitRegion(p, e->region(), _cache);
}

// ---------------------------------------------------------------- typewriter

TypewriterMagnifierText::TypewriterMagnifierText(bool dark, double fontSize, QWidget* parent)
    : QWidget(parent), _dark(dark), _f(fontSize), _font(look::font(fontSize, 800, 1.0)), _clock(new LoopClock(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The first state and its measures must exist before any paint, since paintEvent reads
    // _layout, which _measure() creates.
    _now = typewriterStateAt(0);
    _measure(_now.line);
    connect(_clock, &LoopClock::ticked, this, [this] { showState(typewriterStateAt(_clock->elapsedMs())); });
    _clock->start();
    new PauseWhileHidden(this, {}, {}, {_clock});
}

TypewriterMagnifierText::~TypewriterMagnifierText() = default;

void TypewriterMagnifierText::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    update();
}

qint64 TypewriterMagnifierText::elapsedMs() const { return _clock->elapsedMs(); }

void TypewriterMagnifierText::setElapsedMs(qint64 ms)
{
    _clock->setElapsedMs(ms);
    showState(typewriterStateAt(ms));
}

double TypewriterMagnifierText::bannerHeight() const { return look::dp(2.7 * _f + 14 + 7); }

// Shrinks text that is too wide and never enlarges it: 300 wide in a box of 240 gives 0.8. While
// typing, the shown letters with gap and caret count; under the lens the whole line counts, since
// it is drawn in full.
double TypewriterMagnifierText::textScale(const TypewriterState& st) const
{
    const double u = look::dp(1);
    const double caretW = std::max(0.14 * _f * u, 3 * u);
    const QMargins m = overflow();
    const double boxW = width() - m.left() - m.right();
    const double natural = st.magnify ? std::max(_total, 1.0) : advance(st) + 3 * u + caretW;
    return natural > boxW ? boxW / natural : 1.0;
}

// Takes a box in text coordinates (x from the line's start, y from the middle of the text box) to
// widget pixels. The 2 pixels around it take in antialiased edges and rounding.
QRect TypewriterMagnifierText::onWidget(const QRectF& inText, double scale) const
{
    const QMargins m = overflow();
    const double mid = m.top() + 2.7 * _f * look::dp(1) / 2;
    const QRectF r(m.left() + inText.left() * scale, mid + inText.top() * scale, inText.width() * scale,
                   inText.height() * scale);
    return r.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect TypewriterMagnifierText::lensBox(double lens) const
{
    // The lens with its glow and handle, and the letters it enlarges (each
    // up to 1.85 times, within 1.15 R of its centre).
    const double f = _f * look::dp(1);
    const double R = 2 * f;
    // Must use the same easing and lensCentre() call as paintEvent, or the repainted area would
    // miss the lens and leave traces of it.
    const double cx = lensCentre(_total, R, curves::easeInOut().valueForProgress(lens));
    const double glowR = R + 18 * look::dp(1);
    const double letters = 1.15 * R + QFontMetricsF(_font).maxWidth();
    const double u = look::dp(1);
    const double left = std::max(glowR, letters), right = std::max({glowR, letters, 1.75 * R + 2 * u});
    const double up = std::max(glowR, 1.85 * f), down = std::max(glowR, 1.44 * R + 2 * u);
    TypewriterState st;
    st.magnify = true;
    return onWidget(QRectF(cx - left, -up, left + right, up + down), textScale(st));
}

// Wide enough for six marks at full length with their gaps, 6 * 18 + 5 * 6 = 138 units, so the box
// holds at any stage of their growth.
QRect TypewriterMagnifierText::marksBox() const
{
    const double u = look::dp(1);
    const QMargins m = overflow();
    const double y = m.top() + 2.7 * _f * u + 14 * u;
    return QRectF(m.left(), y, (6 * 18 + 5 * 6) * u, 7 * u).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// Takes the new state and repaints just the part that differs from the last one. The new line is
// measured first, because textScale() and advance() below read those measures.
void TypewriterMagnifierText::showState(const TypewriterState& next)
{
    if (_measured != next.line)
        _measure(next.line);
    const TypewriterState was = std::exchange(_now, next);
    if (!isVisible())
        return;
    const double u = look::dp(1);
    const double f = _f * u;
    const double caretW = std::max(0.14 * f, 3 * u);
    QRegion dirty;
    if (was.magnify != next.magnify) {
        dirty = rect();  // the lens leaves or takes the margins too
    } else if (next.magnify) {
        if (was.lens != next.lens)
            dirty = QRegion(lensBox(was.lens)) + lensBox(next.lens);
    } else {
        // A new scale moves and resizes the letters already there, so the strip across the full
        // width is repainted.
        const double s = textScale(next);
        if (s != textScale(was)) {
            dirty += onWidget(QRectF(0, -1.35 * f, width(), 2.7 * f), 1.0);
        } else if (was.shown != next.shown || was.caretOpacity != next.caretOpacity) {
            // From where the text or the caret changed to the caret's far edge.
            const double a = advance(was), b = advance(next);
            // A changed text starts 0.3 font sizes before the shorter end, to take in the letter
            // that borders on the change; a caret that just blinks starts at the end of the text.
            // With size 24 and unit 1, growing from 40 to 52 repaints from 32.8 to 52 + 3 + 3.36 +
            // 2 = 60.36.
            const double from = was.shown != next.shown ? std::min(a, b) - 0.3 * f : std::max(a, b);
            dirty += onWidget(QRectF(from, -1.35 * f, std::max(a, b) + 3 * u + caretW - from + 2 * u, 2.7 * f), s);
        }
    }
    if (!std::equal(std::begin(was.marks), std::end(was.marks), std::begin(next.marks)))
        dirty += marksBox();
    if (!dirty.isEmpty())
        update(dirty);
}

void TypewriterMagnifierText::_measure(int line)
{
    // Laid out once per line: the typed part and the letters under the lens
    // are its glyphs, not text shaped again on every frame.
    const QString text = typewriterLines().at(line);
    _layout = std::make_unique<QTextLayout>(text, _font);
    _layout->beginLayout();
    _layout->createLine().setLineWidth(1e6);
    _layout->endLayout();
    const QFontMetricsF fm(_font);
    // _prefix[i] is the width of the first i letters, so it has one entry more than the text.
    // Letter widths are the differences: 0, 10, 18 gives letters of 10 and 8. Measuring whole
    // beginnings takes in the spacing between letters.
    _prefix = {0.0};
    for (int i = 1; i <= text.size(); ++i)
        _prefix << fm.horizontalAdvance(text.left(i));
    _centres = charCentres(_prefix.mid(1));
    _widths.clear();
    for (int i = 1; i < _prefix.size(); ++i)
        _widths << _prefix[i] - _prefix[i - 1];
    _total = _prefix.last();
    _measured = line;
}

// Looks the width up for the measured line. A state of another line, as the previous one in
// showState() after a line change, is measured from its own text.
double TypewriterMagnifierText::advance(const TypewriterState& st) const
{
    if (st.line == _measured && st.shown.size() < _prefix.size())
        return _prefix[st.shown.size()];
    return QFontMetricsF(_font).horizontalAdvance(st.shown);
}

QSize TypewriterMagnifierText::bannerSizeHint() const
{
    const QFontMetricsF fm(_font);
    // The longest line counts, so the size hint stays the same as the lines change.
    double longest = 0;
    for (const QString& l : typewriterLines())
        longest = std::max(longest, fm.horizontalAdvance(l));
    const double caret = std::max(0.14 * look::dp(_f), 3.0 * look::dp(1));
    return {int(std::ceil(longest + look::dp(3) + caret)), int(std::ceil(bannerHeight()))};
}

QMargins TypewriterMagnifierText::overflow() const
{
    // The lens (radius 2f, its glow and its handle) passes beyond the banner's box.
    const double f = look::dp(_f);
    const double R = 2 * f;
    const double glow = look::dp(18);
    // With a size of 24 at unit 1, R is 48: the sides get 96 + 20.16 + 18, rounded up to 135, the
    // top 48 - 32.4 + 18, up to 34, and the bottom what passes the banner's height, 118.56 - 85.8,
    // up to 33. paintEvent moves its origin by these margins.
    const int side = int(std::ceil(2 * R + 0.42 * R + glow));
    const int top = int(std::ceil(R - 1.35 * f + glow));
    const double lensBottom = 1.35 * f + R + 0.42 * R + glow;
    const int bottom = int(std::ceil(std::max(0.0, lensBottom - bannerHeight())));
    return {side, top, side, bottom};
}

QSize TypewriterMagnifierText::sizeHint() const
{
    const QMargins m = overflow();
    return bannerSizeHint() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TypewriterMagnifierText::minimumSizeHint() const
{
    const QMargins m = overflow();
    return QSize(look::dpi(60), bannerSizeHint().height()) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Draws the lens once and hands the same picture out until scale, palette or pixel ratio changes.
// It also sets _lensSpriteAt, the offset from the lens centre to the picture's corner, so a caller
// must read that after this call.
const QImage& TypewriterMagnifierText::lensSprite(double scale)
{
    const qreal dpr = devicePixelRatioF();
    if (!_lensSprite.isNull() && _lensSpriteKey == std::tuple{scale, _dark, dpr})
        return _lensSprite;
    _lensSpriteKey = {scale, _dark, dpr};
    const double u = look::dp(1);
    const double R = 2 * _f * u;
    const double glowR = R + 18 * u;
    // The glow, the glass, the rim and the handle (which reaches 1.75 R right and 1.44 R down).
    const QRectF box(-glowR, -glowR, glowR + std::max(glowR, 1.75 * R) + 2 * u,
                     glowR + std::max(glowR, 1.44 * R) + 2 * u);
    const QRectF onScreen(box.topLeft() * scale, box.size() * scale);
    _lensSpriteAt = onScreen.topLeft();
    _lensSprite = QImage((onScreen.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    _lensSprite.setDevicePixelRatio(dpr);
    _lensSprite.fill(Qt::transparent);
    QPainter p(&_lensSprite);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin is now the lens centre; the shift comes before the scaling because onScreen is
    // scaled already.
    p.translate(-onScreen.topLeft());
    p.scale(scale, scale);
    const QColor red = QColor::fromRgba(kRed);
    const QRectF lens(-R, -R, 2 * R, 2 * R);
    QRadialGradient glow(QPointF(), glowR);
    // Up to its first stop the glow keeps its full strength, and it fades from just inside the
    // rim: with R 48 and glowR 66 that stop is at 0.65.
    glow.setColorAt(R / glowR * 0.9, colour::withOpacity(kRed, 0.35));
    glow.setColorAt(1, colour::withOpacity(kRed, 0));
    QRadialGradient fill(QPointF(), R);
    fill.setColorAt(0, colour::withOpacity(0xFFFFFFFF, _dark ? 0.1 : 0.35));
    fill.setColorAt(0.5, colour::withOpacity(0xFFFFFFFF, 0.03));
    fill.setColorAt(1, colour::withOpacity(0xFFFFFFFF, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(), glowR, glowR);
    p.setBrush(fill);
    p.setPen(QPen(red, 3 * u));
    p.drawEllipse(lens.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u));
    // The handle: its own box ends 0.42 R beyond the lens box, turned to run
    // from upper left to lower right.
    const QRectF handle(lens.right() + 0.42 * R - 0.22 * R, lens.bottom() + 0.42 * R - 0.85 * R, 0.22 * R, 0.85 * R);
    p.translate(handle.center());
    // Turned by 45 degrees round its centre at 1.31 R, the handle reaches (0.85 + 0.22) R / 2 *
    // 0.71 = 0.38 R further, to 1.69 R; that stays within the 1.75 R the box allows.
    p.rotate(-45);
    QPainterPath hp;
    hp.addRoundedRect(QRectF(-handle.width() / 2, -handle.height() / 2, handle.width(), handle.height()), 6 * u, 6 * u);
    p.fillPath(hp, red);
    return _lensSprite;
}

void TypewriterMagnifierText::paintEvent(QPaintEvent* e)
{
    const double u = look::dp(1);
    const double f = _f * u;
    const double boxH = 2.7 * f;
    const QFontMetricsF fm(_font);
    const QColor ink = _dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
    const QColor red = QColor::fromRgba(kRed);
    const QMargins m = overflow();
    const QRect dirty = e->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(m.left(), m.top());

    const double caretW = std::max(0.14 * f, 3 * u);
    const double s = textScale(_now);
    // Puts the letters' middle on the line y = 0: an ascent of 20 and a descent of 6 put the
    // baseline 7 below it.
    const double baseline = (fm.ascent() - fm.descent()) / 2;
    const double ascent = _layout->lineAt(0).ascent();  // the glyph runs' baseline
    if (!_now.magnify) {
        p.save();
        p.translate(0, boxH / 2);
        p.scale(s, s);
        p.setPen(ink);
        if (!_now.shown.isEmpty() && _now.line == _measured)
            for (const QGlyphRun& run : _layout->glyphRuns(0, int(_now.shown.size())))
                p.drawGlyphRun(QPointF(0, baseline - ascent), run);
        if (_now.caretOpacity > 0.001) {
            p.setOpacity(_now.caretOpacity);
            const double x = advance(_now) + 3 * u;
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x, -0.625 * f, caretW, 1.25 * f), 1.5 * u, 1.5 * u);
            look::paintInBands(p, bar.boundingRect(), [&] { p.fillPath(bar, red); });
            p.setOpacity(1);
        }
        p.restore();
    } else {
        p.save();
        p.translate(0, boxH / 2);
        p.scale(s, s);
        const QString line = typewriterLines().at(_now.line);
        const double R = 2 * f;
        const double reach = 1.15 * R;
        const double t = curves::easeInOut().valueForProgress(_now.lens);
        const double cx = lensCentre(_total, R, t);
        const double tall = 1.85 * fm.height();
        for (int i = 0; i < _centres.size() && i < line.size(); ++i) {
            const double g = lensScale(std::abs(_centres[i] - cx), reach);
            // Only the letters in the repainted part.
            const double half = g * _widths[i];
            if (!onWidget(QRectF(_centres[i] - half, -tall / 2, 2 * half, tall), s).intersects(dirty))
                continue;
            p.save();
            p.translate(_centres[i], 0);
            p.scale(g, g);
            p.setPen(g > kRedFrom ? red : ink);
            for (QGlyphRun run : _layout->glyphRuns(i, 1)) {
                // The letter on its own, centred where it stands in the line.
                QList<QPointF> at = run.positions();
                // The run's positions count from the start of the line; with _prefix[i] taken off
                // the letter starts at 0, and drawing at minus half its width centres it on the
                // origin, the point the scaling leaves in place.
                for (QPointF& q : at)
                    q.rx() -= _prefix[i];
                run.setPositions(at);
                p.drawGlyphRun(QPointF(-_widths[i] / 2, baseline - ascent), run);
            }
            p.restore();
        }
        p.restore();
        // The lens, unclipped, over the line: drawn once, laid where it is.
        const QImage& sprite = lensSprite(s);
        const qreal dpr = sprite.devicePixelRatio();
        const QPointF at = QPointF(cx * s, boxH / 2) + _lensSpriteAt;
        p.setOpacity(lensOpacity(t));
        // Rounded to whole device pixels, so the picture is copied without being blurred: at a
        // ratio of 2, 10.3 becomes 21 / 2 = 10.5.
        p.drawImage(QPointF(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr), sprite);
        p.setOpacity(1);
    }

    // Line marks: the current line's is long and red.
    if (!marksBox().intersects(dirty))
        return;
    double x = 0;
    const double y = boxH + 14 * u;
    const QColor faint = _dark ? colour::withOpacity(0xFFFFFFFF, 0.24) : colour::withOpacity(0xFF000000, 0.26);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Kept within 0 to 1, so the blended colour stays between faint and red and the width
        // between 7 and 18 units; 0.5 gives 12.5.
        const double k = std::clamp(_now.marks[i], 0.0, 1.0);
        const double w = (7 + 11 * k) * u;
        QColor c;
        c.setRgbF(faint.redF() + (red.redF() - faint.redF()) * k, faint.greenF() + (red.greenF() - faint.greenF()) * k,
                  faint.blueF() + (red.blueF() - faint.blueF()) * k,
                  faint.alphaF() + (red.alphaF() - faint.alphaF()) * k);
        QPainterPath mark;
        mark.addRoundedRect(QRectF(x, y, w, 7 * u), 3.5 * u, 3.5 * u);
        p.fillPath(mark, c);
        x += w + 6 * u;
    }
}

// ---------------------------------------------------------------- restaurant showcase

PosShowcasePanel::PosShowcasePanel(bool dark, bool compact, QWidget* parent)
    : QWidget(parent), _dark(dark), _compact(compact)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto v = [compact](double c, double n) { return compact ? c : n; };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(v(24, 48), v(16, 40), v(24, 48), v(16, 40)));
    col->setSpacing(0);
    col->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(look::dpi(12));
    // An empty widget that holds the badge's place in the layout; the panel paints the badge at
    // its geometry. The side is 2 * 12 + 26 = 50 units, or 34 when compact.
    auto* badge = new QWidget(this);
    const double pad = v(8, 12), icon = v(18, 26);
    badge->setFixedSize(look::dpSize(2 * pad + icon, 2 * pad + icon));
    row->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("RESTAURANT"), this);
    title->setFont(look::font(v(16, 22), 900, 3));
    _title = title;
    styleTitle();
    auto* sub = new QLabel(QStringLiteral("Quillfern-POS SYSTEM"), this);
    sub->setFont(look::font(v(9, 11), 900, 2));
    QPalette sp = sub->palette();
    sp.setColor(QPalette::WindowText, QColor::fromRgba(kRed));
    sub->setPalette(sp);
    titles->addWidget(title);
    titles->addWidget(sub);
    row->addLayout(titles);
    row->addStretch(1);
    col->addLayout(row);
    col->addSpacing(look::dpi(v(18, 60)));
    // The banner's lens reaches beyond its box: the layout holds a slot of the
    // box's size and the banner, with its overflow, is placed over it.
    _banner = new TypewriterMagnifierText(dark, v(15, 24), this);
    _bannerSlot = new QWidget(this);
    _bannerSlot->setMinimumSize(look::dpi(60), _banner->bannerSizeHint().height());
    _bannerSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _bannerSlot->installEventFilter(this);
    col->addWidget(_bannerSlot);
    col->addStretch(1);
    badge->setObjectName(QStringLiteral("showcase-badge"));
    _badge = badge;
    _badgeIcon = icon;
}

void PosShowcasePanel::styleTitle()
{
    QPalette tp = _title->palette();
    tp.setColor(QPalette::WindowText, _dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000));
    _title->setPalette(tp);
}

void PosShowcasePanel::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    styleTitle();
    _banner->setDark(dark);
}

bool PosShowcasePanel::eventFilter(QObject* watched, QEvent* event)
{
    // The banner is in no layout, so it follows the slot's moves and sizes from here.
    if (watched == _bannerSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QMargins m = _banner->overflow();
        // The text never runs past the panel's own width.
        const QRect slot = _bannerSlot->geometry();
        const int w = std::min(slot.width(), _banner->bannerSizeHint().width());
        // Growing the rectangle by the overflow puts the text back exactly on the slot: 320 wide
        // with margins of 135 gives a widget 590 wide.
        _banner->setGeometry(QRect(slot.topLeft(), QSize(w, slot.height())).marginsAdded(m));
        _banner->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void PosShowcasePanel::paintEvent(QPaintEvent* e)
{
    // The badge: a red gradient square with its shadow and the menu icon.
    const QRectF box = QRectF(_badge->geometry());
    const double r = look::dp(14);
    // The banner over the panel repaints often; the badge and its shadow stay as they are.
    if (!e->region().intersects(box.adjusted(-look::dp(24), -look::dp(24), look::dp(24), look::dp(30)).toAlignedRect()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A larger blur or offset needs a larger box in the test above, or a repaint of the shadow's
    // edge would be skipped.
    shadow::paint(p, box, r, BoxShadow{colour::withOpacity(0xFFE5303B, 0.4), QPointF(0, look::dp(6)), look::dp(16), 0});
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(0xFFFF5A5F));
    g.setColorAt(1, QColor::fromRgba(0xFFE5303B));
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, g);
    const double icon = look::dp(_badgeIcon);
    icons::paint(p, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                 QStringLiteral("restaurant_menu"), Qt::white);
}

// ---------------------------------------------------------------- skin switch

SkinSwitch::SkinSwitch(bool dark, std::function<void()> onTap, const QString& icon, const QString& label,
                       const QColor& accent, std::optional<QColor> labelColor, QWidget* parent)
    : QWidget(parent), _dark(dark), _onTap(std::move(onTap)), _icon(icon), _label(label), _accent(accent),
      _labelColor(labelColor), _c(new Driver(kSwitchBreathMs, Driver::BackAndForth, this, kBreathFrameMs)),
      _openAnim(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(QString());
    setAccessibleName(label);
    connect(_c, &Driver::ticked, this, [this] { update(); });
    _openAnim->setDuration(200);
    _openAnim->setEasingCurve(curves::easeOut());
    connect(_openAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _open = v.toDouble();
        // While the label opens, the hint grows with _open: a layout is told, and the pill resizes
        // itself at once. Without a parent it is not resized here.
        updateGeometry();
        if (parentWidget())
            resize(sizeHint());
        update();
    });
    resize(sizeHint());
}

namespace {
    constexpr double kSwitchGlowRoom = 16;  // around the pill, for its glow
    QFont switchFont() { return look::font(11, 800, 0.3); }
}  // namespace

QSize SkinSwitch::sizeHint() const
{
    // Closed, the pill is 2 * 9 + 15 = 33 units wide, and 65 with the glow's room; open, the
    // padding grows to 13 and the label with a gap of 9 is added.
    const double pad = 9 + 4 * _open;
    const double labelW = QFontMetricsF(switchFont()).horizontalAdvance(_label) + look::dp(9);
    const double w = look::dp(2 * pad + 15) + _open * labelW + look::dp(2 * kSwitchGlowRoom);
    const double h = look::dp(8 + 8 + 15 + 2 * kSwitchGlowRoom);
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void SkinSwitch::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    update();
}

void SkinSwitch::setHover(bool on)
{
    if (_hover == on)
        return;
    _hover = on;
    // Starts from where the opening stands now, so a pointer that leaves halfway lets it close
    // from there without a jump.
    _openAnim->stop();
    _openAnim->setStartValue(_open);
    _openAnim->setEndValue(on ? 1.0 : 0.0);
    _openAnim->start();
}

void SkinSwitch::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    setHover(true);
}

void SkinSwitch::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    setHover(false);
}

void SkinSwitch::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

void SkinSwitch::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Over the aurora the pill lays itself over the aurora's picture, so its
    // breath does not repaint the page beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, RetailAuroraBackdrop::behind(this) != nullptr);
}

void SkinSwitch::paintEvent(QPaintEvent* e)
{
    // The breath only changes how strongly the glow, the border and the icon
    // show: each is drawn once per look into a picture and laid with that opacity.
    const qreal dpr = devicePixelRatioF();
    // What changes a layer's picture must be in this key, or an old picture would stay. While the
    // pill opens, the layers are drawn anew as _open changes; at rest the breath reuses them.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(_dark).arg(_open).arg(width()).arg(height());
    if (key != _layersKey || _layers[0].devicePixelRatio() != dpr) {
        _layersKey = key;
        const double u = look::dp(1);
        const double room = kSwitchGlowRoom * u;
        const QRectF pill = QRectF(rect()).adjusted(room, room, -room, -room);
        const double r = std::min(30 * u, pill.height() / 2);
        QPainterPath path;
        path.addRoundedRect(pill.adjusted(0.55 * u, 0.55 * u, -0.55 * u, -0.55 * u), r, r);
        const double pad = (9 + 4 * _open) * u;
        const QRectF icon(pill.left() + pad, pill.center().y() - 7.5 * u, 15 * u, 15 * u);
        auto layer = [&](int i, const std::function<void(QPainter&)>& draw) {
            _layers[i] = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            _layers[i].setDevicePixelRatio(dpr);
            _layers[i].fill(Qt::transparent);
            QPainter p(&_layers[i]);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
        };
        layer(0, [&](QPainter& p) { shadow::paint(p, pill, r, BoxShadow{_accent, QPointF(0, 0), 14 * u, 1 * u}); });
        layer(1, [&](QPainter& p) {
            p.fillPath(path, colour::withOpacity(0xFFFFFFFFu, _dark ? 0.06 : 0.72));
            if (_open > 0.001) {
                const QRectF textBox(icon.right() + 7 * u, pill.top(), pill.right() - pad - icon.right() - 7 * u,
                                     pill.height());
                // Clipped to the room opened so far, so the label is uncovered as the pill widens
                // and does not run over its edge.
                p.setClipRect(textBox);
                p.setFont(switchFont());
                p.setPen(_dark ? colour::withOpacity(0xFFFFFFFFu, 0.9)
                               : _labelColor.value_or(QColor::fromRgba(0xFF059669)));
                p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, _label);
            }
        });
        layer(2, [&](QPainter& p) {
            p.setPen(QPen(_accent, 1.1 * u));
            p.drawPath(path);
        });
        layer(3, [&](QPainter& p) { icons::paint(p, icon, _icon, _accent); });
    }
    const double v = switchBreath(_c->value());
    const double accentAlpha = _accent.alphaF();
    QPainter p(this);
    // The opaque widget gets no background from Qt, so the aurora has to be laid down before the
    // layers blend over it.
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        if (RetailAuroraBackdrop* aurora = RetailAuroraBackdrop::behind(this))
            aurora->paintUnder(p, this, e->region());
    // From bottom to top: glow, pill with label, border, icon. With an opaque accent, v going from
    // 0 to 1 takes the glow from 0 to 0.16, the border from 0.3 to 0.65 and the icon from 0.65 to
    // 1, while the pill stays as it is.
    const double opacity[4] = {0.16 * v, 1.0, accentAlpha * (0.3 + 0.35 * v), accentAlpha * (0.65 + 0.35 * v)};
    for (int i = 0; i < 4; ++i) {
        p.setOpacity(opacity[i]);
        p.drawImage(0, 0, _layers[i]);
    }
}

}  // namespace logindeco
