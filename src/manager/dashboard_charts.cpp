/*
 * Paints three dashboard charts with QPainter: a two-line trend, hourly bars and a doughnut. Each
 * chart turns its data into a dash::ChartFrame and gives it to its own ChartMotion, which
 * interpolates from the frame on screen to the new one, raises a version number and asks the
 * widget to repaint. While that animation runs, paintEvent draws the current frame directly; at
 * rest it draws once into a PaintCache pixmap and copies that until the key changes. Tooltips go
 * on top of the copied picture. The mouse handlers invert the geometry used for painting, so a
 * change to one has to be made in the other.
 */
#include "manager/dashboard_charts.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "manager/manager_theme.h"
#include "manager/model/dashboard_rules.h"
#include "manager/model/mgr_format.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using look::dp;

namespace {

constexpr quint32 kDashboardChartsTeal = 0xFF0D9488;
constexpr quint32 kDashboardChartsViolet = 0xFF7C3AED;
constexpr quint32 kPalette[] = {0xFF0D9488, 0xFF7C3AED, 0xFFF59E0B, 0xFFE11D48,
                                0xFF0284C7, 0xFF10B981, 0xFFF97316, 0xFF94A3B8};

// fromRgba reads 0xAARRGGBB, so the leading 0x1F is an alpha of 31 out of 255, about 12 %, in both
// themes.
QColor gridColour(const Mgr& m) { return QColor::fromRgba(m.dark ? 0x1F94A3B8 : 0x1F64748B); }

void axisText(QPainter& p, const Mgr& m, const QRectF& box, Qt::Alignment align, const QString& text)
{
    p.setFont(look::font(11));
    p.setPen(m.muted());
    p.drawText(box, int(align) | Qt::TextSingleLine, text);
}

// The point is the left end of the dot at its vertical centre. The text starts dp(14) further
// right, the same offset legendWidth counts, so the two must change together.
void legendDot(QPainter& p, const Mgr& m, QPointF at, const QColor& c, const QString& text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(at.x(), at.y() - dp(4), dp(8), dp(8)));
    p.setFont(look::font(12));
    p.setPen(m.muted());
    p.drawText(QPointF(at.x() + dp(14), at.y() + dp(4)), text);
}
double legendWidth(const QString& text) { return dp(14) + QFontMetricsF(look::font(12)).horizontalAdvance(text); }

// A smooth curve through the points that never overshoots them: each
// segment's control points are clamped to the segment's own value range.
QPainterPath smoothPath(const QList<QPointF>& pts, double smoothness = 0.38)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    // Only the first gap in x is measured below, which is enough because xAt spaces the points
    // evenly.
    path.moveTo(pts[0]);
    // Points a few pixels apart: the curve and its chords are the same pixels,
    // and straight segments cost a fraction to stroke.
    if (pts.size() > 2 && std::abs(pts[1].x() - pts[0].x()) < dp(4)) {
        for (int i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        return path;
    }
    for (int i = 0; i + 1 < pts.size(); ++i) {
        // The end segments have no outer neighbour, so the end point itself stands in for it: at i
        // = 0, p0 equals p1.
        const QPointF p0 = pts[std::max(0, i - 1)], p1 = pts[i], p2 = pts[i + 1],
                      p3 = pts[std::min(int(pts.size()) - 1, i + 2)];
        QPointF c1 = p1 + (p2 - p0) * smoothness / 2;
        QPointF c2 = p2 - (p3 - p1) * smoothness / 2;
        const double lo = std::min(p1.y(), p2.y()), hi = std::max(p1.y(), p2.y());
        // With y values 0, 100, 40 the tangent at the middle point gives c1.y = 100 + (40 - 0) *
        // 0.19 = 107.6; the clamp to 40..100 brings it back to 100, so the curve does not bulge
        // past the data.
        c1.setY(std::clamp(c1.y(), lo, hi));
        c2.setY(std::clamp(c2.y(), lo, hi));
        path.cubicTo(c1, c2, p2);
    }
    return path;
}

// One antialiased dot, drawn once per colour and size and then copied to every point.
QPixmap dot(const QColor& c, double r, qreal dpr)
{
    // The pixmap cache is shared by the whole application, so the key carries a prefix and
    // everything the picture depends on: colour, radius and pixel ratio.
    const QString key = QStringLiteral("pos-chart-dot-%1-%2-%3").arg(c.rgba()).arg(r).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // One unit of margin on each side leaves room for the soft edge. Callers therefore place the
    // pixmap at the point minus r + 1. With r = 4 and a ratio of 1.5 the side is 10, or 15 device
    // pixels.
    const double side = 2 * r + 2;
    pm = QPixmap(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r + 1, r + 1), r, r);
    // The painter has to release the pixmap before it is handed to the cache and returned.
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

void tooltip(QPainter& p, const QRectF& bounds, QPointF anchor, const QString& text, bool boldFirst)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont f = look::font(12);
    QFont bold = look::font(12, 700);
    const double lh = QFontMetricsF(f).height() * 1.5;
    double w = 0;
    for (int i = 0; i < lines.size(); ++i)
        w = std::max(w, QFontMetricsF(i == 0 && boldFirst ? bold : f).horizontalAdvance(lines[i]));
    QRectF box(0, 0, w + dp(20), lh * lines.size() + dp(8));
    // Centred over the anchor, with the bottom edge dp(10) above it, before the box is pushed back
    // inside the bounds.
    box.moveCenter(QPointF(anchor.x(), anchor.y() - box.height() / 2 - dp(10)));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. For bounds 0..200 and a box 240 wide, the limit would be -40; it becomes 0 and
    // the box starts at the left edge.
    box.moveLeft(std::clamp(box.left(), bounds.left(), std::max(bounds.left(), bounds.right() - box.width())));
    box.moveTop(std::clamp(box.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - box.height())));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xCC000000));
    p.drawRoundedRect(box, dp(8), dp(8));
    p.setPen(Qt::white);
    for (int i = 0; i < lines.size(); ++i) {
        p.setFont(i == 0 && boldFirst ? bold : f);
        p.drawText(QRectF(box.left(), box.top() + dp(4) + lh * i, box.width(), lh), Qt::AlignCenter, lines[i]);
    }
}

}  // namespace

// ---------------------------------------------------------------- motion

ChartMotion::ChartMotion(QWidget* chart, int ms)
    : QObject(chart), _chart(chart), _ms(ms), _anim(new QVariantAnimation(this))
{
    _anim->setDuration(ms);
    // The animated value is only the progress from 0 to 1; the frame comes from interpolating
    // between _from and _to at that progress.
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { set(dash::lerp(_from, _to, v.toDouble())); });
    // The filter lets this object see the chart's show and hide events without the chart having to
    // forward them.
    chart->installEventFilter(this);
}

bool ChartMotion::running() const { return _anim->state() == QAbstractAnimation::Running; }

// Every change of the current frame passes through here, which keeps the version, the remembered
// frame and the repaint in step.
void ChartMotion::set(const dash::ChartFrame& f)
{
    _now = f;
    ++_version;
    // A newer chart registered at the same place becomes the owner, and from then on this one no
    // longer overwrites its frame. The memory is not owned here and must stay alive as long as
    // frames are set.
    if (_memory && _memory->value(_place).owner == this)
        (*_memory)[_place].frame = _now;
    // update() only schedules a paint, so the last animated frame is painted after the animation
    // has stopped and ends up in the cache.
    _chart->update();
}

// Setting both ends to the frame leaves nothing to travel, so a later moveTo to the same frame
// returns at once.
void ChartMotion::jumpTo(const dash::ChartFrame& f)
{
    _anim->stop();
    _pending = false;
    _from = _to = f;
    set(f);
}

void ChartMotion::moveTo(const dash::ChartFrame& f)
{
    // Skipped only when already at rest on this frame. The same target during a run starts again
    // from the current frame with the full duration.
    if (f == _to && !_pending && !running())
        return;
    _anim->stop();
    // Starting from the frame on screen, not the old target, avoids a jump: interrupted halfway
    // from 0 to 100, a value goes on from 50.
    _from = _now;
    _to = f;
    // An invisible chart keeps the move pending, and the Show event in eventFilter starts it.
    _pending = true;
    if (_chart->isVisible())
        start();
}

void ChartMotion::start()
{
    _pending = false;
    // With animations off or nothing to travel, the target is set in one step, which still raises
    // the version and repaints.
    if (!Navigator::animationsEnabled() || _from == _to) {
        set(_to);
        return;
    }
    _anim->start();
}

// Meant for a chart that already has its own target frame: if the place holds a different one, the
// chart steps back to that and animates forward to its own. With no earlier entry it stays as it
// is.
void ChartMotion::remember(ChartMemory* memory, const QString& place)
{
    if (!memory)
        return;
    const auto before = memory->constFind(place);
    // The old frame is copied out before the insert below, which replaces the entry and may
    // invalidate the iterator.
    const bool had = before != memory->constEnd();
    const dash::ChartFrame from = had ? before->frame : _to;
    _memory = memory;
    _place = place;
    // Registering as owner comes before jumpTo and moveTo, so the frames they set are recorded
    // too.
    memory->insert(place, ChartShown{this, _now});
    if (had && !(from == _to)) {
        // A copy is needed because jumpTo overwrites _to.
        const dash::ChartFrame to = _to;
        jumpTo(from);
        moveTo(to);
    }
}

bool ChartMotion::eventFilter(QObject* o, QEvent* e)
{
    if (o == _chart) {
        if (e->type() == QEvent::Show && _pending)
            start();
        else if (e->type() == QEvent::Hide && (running() || _pending)) {
            // Stopping alone would leave the chart on a half-way frame, so the target is set as
            // well; the chart shows its final state when it comes back.
            _anim->stop();
            _pending = false;
            set(_to);
        }
    }
    // The event is only observed, so the chart still handles it.
    return false;
}

// On false the new key is already stored and the pixmap cleared, so the caller must paint into
// target() straight away: the next call with the same key answers true, painted or not.
bool PaintCache::valid(const QWidget* w, quint64 version)
{
    const qreal dpr = w->devicePixelRatioF();
    const bool dark = theme::isDark();
    if (!_pixmap.isNull() && _size == w->size() && _dpr == dpr && _dark == dark && _version == version)
        return true;
    _size = w->size();
    _dpr = dpr;
    _dark = dark;
    _version = version;
    // The pixmap is measured in device pixels, so 300 x 200 at a ratio of 1.5 needs 450 x 300. It
    // is allocated again only when that size changes.
    if (_pixmap.size() != _size * dpr)
        _pixmap = QPixmap(_size * dpr);
    _pixmap.setDevicePixelRatio(dpr);
    _pixmap.fill(Qt::transparent);
    return false;
}

// ---------------------------------------------------------------- trend

TrendChart::TrendChart(QStringList labels, QList<double> amounts, QList<qint64> orders, QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _amounts(std::move(amounts)), _orders(std::move(orders)),
      _motion(new ChartMotion(this, kAnimationMs))
{
    setObjectName(QStringLiteral("TrendChart"));
    setMouseTracking(true);
    setMinimumHeight(dp(160));
    // The first frame appears without animation; remember() can still turn it into a move from an
    // earlier chart's frame.
    _motion->jumpTo(dash::trendFrame(_amounts, _orders));
}

QRectF TrendChart::plotRect() const
{
    // Legend row, then 8 px; axes: 62 left, 30 right, 24 bottom.
    const double top = dp(16) + dp(8) + dp(6);
    // At least 1 in each direction, however small the widget: mouseMoveEvent divides by the width.
    return QRectF(dp(62), top, std::max(1.0, width() - dp(62) - dp(30)), std::max(1.0, height() - top - dp(24)));
}

QList<int> TrendChart::shownLabels() const
{
    QList<int> out;
    // Counting starts at the first label, so a step of 3 with 7 labels gives 0, 3 and 6.
    const int step = dash::trendLabelStep(int(_labels.size()), look::logical(width()));
    for (int i = 0; i < _labels.size(); ++i)
        if (i % step == 0)
            out << i;
    return out;
}

namespace {
// The first and last points sit on the plot's edges, and a single point goes to the middle, where
// n - 1 would be a division by zero.
double xAt(const QRectF& plot, int i, int n)
{
    return n > 1 ? plot.left() + plot.width() * i / double(n - 1) : plot.left() + plot.width() / 2;
}
// With top 200 and a plot 100 high, a value of 150 lies 75 above the bottom. Values beyond the top
// may rise 5 % above the plot and are cut off there; negative ones lie on the axis.
double yAt(const QRectF& plot, double v, double top)
{
    return plot.bottom() - plot.height() * std::clamp(v / top, 0.0, 1.05);
}
}  // namespace

// value(i) yields 0 where the frame has fewer entries than there are labels, so the point lies on
// the axis.
QList<QPointF> TrendChart::salesPoints(const dash::ChartFrame& f) const
{
    const QRectF plot = plotRect();
    const int n = int(_labels.size());
    QList<QPointF> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i)
        pts << QPointF(xAt(plot, i, n), yAt(plot, f.a.value(i), f.top));
    return pts;
}

// Orders are plotted against the same f.top as sales, so f.b has to be in units of the sales axis;
// the right-hand labels divide by f.scale to get back to counts.
QList<QPointF> TrendChart::orderPoints(const dash::ChartFrame& f) const
{
    const QRectF plot = plotRect();
    const int n = int(_labels.size());
    QList<QPointF> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i)
        pts << QPointF(xAt(plot, i, n), yAt(plot, f.b.value(i), f.top));
    return pts;
}

// Needs at least one label, because the area below takes the first and last points. paintEvent
// returns earlier when there are none.
void TrendChart::paintStatic(QPainter& p, const dash::ChartFrame& f) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const Mgr m = Mgr::of(this);
    const int n = int(_labels.size());
    // Legend at the right end.
    const double lw = legendWidth(QStringLiteral("Sales")) + dp(14) + legendWidth(QStringLiteral("Orders"));
    legendDot(p, m, QPointF(width() - lw, dp(8)), QColor::fromRgba(kDashboardChartsTeal), QStringLiteral("Sales"));
    legendDot(p, m, QPointF(width() - lw + legendWidth(QStringLiteral("Sales")) + dp(14), dp(8)),
              QColor::fromRgba(kDashboardChartsViolet), QStringLiteral("Orders"));

    const QRectF plot = plotRect();
    // Grid and the two value axes.
    const double top = f.top > 0 ? f.top : 1.0;
    // Rounding keeps the topmost line when the quotient comes out just under a whole number. A top
    // of 1000 with an interval of 250 gives 4 steps and 5 lines; an interval of 0 leaves just the
    // base line.
    const int steps = f.interval > 0 ? int(std::round(top / f.interval)) : 0;
    p.setPen(QPen(gridColour(m), 1));
    for (int k = 0; k <= steps; ++k)
        p.drawLine(QPointF(plot.left(), yAt(plot, k * f.interval, top)),
                   QPointF(plot.right(), yAt(plot, k * f.interval, top)));
    // A separate pass, because axisText replaces the pen the grid lines are drawn with.
    for (int k = 0; k <= steps; ++k) {
        const double v = k * f.interval, y = yAt(plot, v, top);
        axisText(p, m, QRectF(0, y - dp(8), plot.left() - dp(8), dp(16)), Qt::AlignRight | Qt::AlignVCenter,
                 dash::rupee(v));
    }
    const int oSteps = f.step > 0 ? int(std::round(top / f.step)) : 0;
    for (int k = 0; k <= oSteps; ++k) {
        const double v = k * f.step, y = yAt(plot, v, top);
        // Turns a height on the sales axis back into an order count: with a step of 500 and a
        // scale of 100, the second mark is 1000 and reads 10.
        axisText(p, m, QRectF(plot.right() + dp(8), y - dp(8), dp(30), dp(16)), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(std::llround(f.scale > 0 ? v / f.scale : 0)));
    }
    for (int i : shownLabels())
        axisText(p, m, QRectF(xAt(plot, i, n) - dp(40), plot.bottom() + dp(8), dp(80), dp(16)),
                 Qt::AlignHCenter | Qt::AlignTop, _labels[i]);

    const QList<QPointF> sPts = salesPoints(f), oPts = orderPoints(f);
    // Sales: filled area, line, dots.
    const QPainterPath line = smoothPath(sPts);
    // The area is a copy of the curve taken down to the axis and closed, so its upper edge matches
    // the stroked line exactly.
    QPainterPath area = line;
    area.lineTo(sPts.last().x(), plot.bottom());
    area.lineTo(sPts.first().x(), plot.bottom());
    area.closeSubpath();
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    // Both stops share one colour and differ in alpha, from 0x59 (about 35 %) to 0, so the fill
    // fades out without changing hue.
    fill.setColorAt(0, QColor::fromRgba(0x590D9488));
    fill.setColorAt(1, QColor::fromRgba(0x000D9488));
    p.fillPath(area, fill);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kDashboardChartsTeal), dp(3), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    QPen dashed(QColor::fromRgba(kDashboardChartsViolet), dp(2));
    // Qt measures dashes in pen widths, so another line width would change these lengths as well.
    dashed.setDashPattern({3.0, 2.5});  // 6 on, 5 off at 2 px
    p.setPen(dashed);
    p.drawPath(smoothPath(oPts));
    // The ratio comes from the device being painted, the widget or the cache pixmap, so the dots
    // match its resolution.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap sDot = dot(QColor::fromRgba(kDashboardChartsTeal), dp(4), dpr),
                  oDot = dot(QColor::fromRgba(kDashboardChartsViolet), dp(3), dpr);
    for (const QPointF& pt : sPts)
        p.drawPixmap(pt - QPointF(dp(4) + 1, dp(4) + 1), sDot);
    for (const QPointF& pt : oPts)
        p.drawPixmap(pt - QPointF(dp(3) + 1, dp(3) + 1), oDot);
}

void TrendChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int n = int(_labels.size());
    if (n == 0) {
        const Mgr m = Mgr::of(this);
        p.setPen(m.muted());
        p.setFont(look::font(13, 600));
        p.drawText(QRectF(0, 0, width(), dp(160)), Qt::AlignCenter, QStringLiteral("No sales yet."));
        return;
    }
    const dash::ChartFrame& f = _motion->frame();
    // Each animated frame differs from the last, so caching it would only add a copy.
    if (_motion->running()) {
        paintStatic(p, f);
    } else {
        if (!_cache.valid(this, _motion->version())) {
            QPainter c(&_cache.target());
            paintStatic(c, f);
        }
        p.drawPixmap(0, 0, _cache.pixmap());
    }
    // The hover marks are drawn over the cached picture, so moving the pointer does not force the
    // chart to be painted again.
    if (_hover >= 0 && _hover < n) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF s = salesPoints(f).value(_hover), o = orderPoints(f).value(_hover);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kDashboardChartsTeal));
        p.drawEllipse(s, dp(6), dp(6));
        p.setBrush(QColor::fromRgba(kDashboardChartsViolet));
        p.drawEllipse(o, dp(5), dp(5));
        // The text uses the stored data rather than the frame, so it shows the real figures even
        // in the middle of an animation.
        tooltip(p, QRectF(rect()), s,
                _labels[_hover] + QStringLiteral("\n Sales: ") + inr(_amounts.value(_hover)) +
                    QStringLiteral("\n Orders: ") + QString::number(_orders.value(_hover)),
                false);
    }
}

void TrendChart::mouseMoveEvent(QMouseEvent* e)
{
    const int n = int(_labels.size());
    int h = -1;
    if (n > 0) {
        const QRectF plot = plotRect();
        // The inverse of xAt, rounded to the nearest point. With the plot starting at 62, 300 wide
        // and 7 points, x = 200 gives 138 / 300 * 6 = 2.76, so point 3. Half a gap beyond either
        // end still counts as the end point.
        const double t = n > 1 ? (e->position().x() - plot.left()) / plot.width() * (n - 1) : 0;
        const int i = int(std::lround(t));
        if (i >= 0 && i < n && e->position().y() >= plot.top() - dp(10) && e->position().y() <= plot.bottom() + dp(10))
            h = i;
    }
    if (h != _hover) {
        _hover = h;
        update();
    }
}

void TrendChart::leaveEvent(QEvent*)
{
    if (_hover != -1) {
        _hover = -1;
        update();
    }
}

// ---------------------------------------------------------------- hours

HoursBarChart::HoursBarChart(QStringList labels, QList<double> amounts, QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _amounts(std::move(amounts)),
      _motion(new ChartMotion(this, kAnimationMs))
{
    setObjectName(QStringLiteral("HoursBarChart"));
    setMouseTracking(true);
    _motion->jumpTo(dash::barsFrame(_amounts));
}

QRectF HoursBarChart::plotRect() const
{
    return QRectF(dp(56), dp(12), std::max(1.0, width() - dp(56) - dp(8)), std::max(1.0, height() - dp(12) - dp(24)));
}

QList<int> HoursBarChart::shownLabels() const
{
    QList<int> out;
    const int step = dash::hoursLabelStep(int(_amounts.size()));
    // Both lists are checked, since the step depends on the number of amounts while the caller
    // indexes into the labels.
    for (int i = 0; i < _amounts.size() && i < _labels.size(); ++i)
        if (i % step == 0)
            out << i;
    return out;
}

void HoursBarChart::paintStatic(QPainter& p, const dash::ChartFrame& f) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const Mgr m = Mgr::of(this);
    const int n = int(_amounts.size());
    const QRectF plot = plotRect();
    const double top = f.top > 0 ? f.top : 1.0;
    auto yOf = [&](double v) { return plot.bottom() - plot.height() * std::clamp(v / top, 0.0, 1.0); };
    const int steps = f.interval > 0 ? int(std::round(top / f.interval)) : 0;
    p.setPen(QPen(gridColour(m), 1));
    for (int k = 0; k <= steps; ++k)
        p.drawLine(QPointF(plot.left(), yOf(k * f.interval)), QPointF(plot.right(), yOf(k * f.interval)));
    for (int k = 0; k <= steps; ++k) {
        const double v = k * f.interval;
        axisText(p, m, QRectF(0, yOf(v) - dp(8), plot.left() - dp(8), dp(16)), Qt::AlignRight | Qt::AlignVCenter,
                 dash::rupee(v));
    }
    // The max avoids a division by zero when there are no bars; the grid is still drawn then.
    const double slot = plot.width() / std::max(n, 1);
    const double bw = dp(dash::hoursBarWidth(look::logical(width()), n));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double cx = plot.left() + slot * (i + 0.5);
        const double h = plot.bottom() - yOf(f.a.value(i));
        // Bars of half a pixel or less are left out.
        if (h > 0.5) {
            // Rounded top corners only: a rounded rectangle whose lower corners sit below the axis.
            const double r = std::min(dp(6), std::min(bw / 2, h));
            // The clip cuts off the lower corners and must be undone before the next bar. A bar 18
            // wide and 40 high gets r = 6: the rectangle is 46 high and the clip shows its top 40.
            p.save();
            p.setClipRect(QRectF(cx - bw / 2, plot.bottom() - h, bw, h));
            // The hovered bar is solid and the others have an alpha of 0xBF, about 75 %. Hover is
            // thus part of the static picture and has to be part of the cache key.
            p.setBrush(QColor::fromRgba(i == _hover ? kDashboardChartsTeal : 0xBF0D9488));
            p.drawRoundedRect(QRectF(cx - bw / 2, plot.bottom() - h, bw, h + r), r, r);
            p.restore();
        }
    }
    for (int i : shownLabels()) {
        const double cx = plot.left() + slot * (i + 0.5);
        axisText(p, m, QRectF(cx - dp(30), plot.bottom() + dp(6), dp(60), dp(16)), Qt::AlignHCenter | Qt::AlignTop,
                 _labels[i]);
    }
}

void HoursBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const dash::ChartFrame& f = _motion->frame();
    if (_motion->running()) {
        paintStatic(p, f);
    } else {
        // Combines frame version and hovered bar in one key: version 5 gives 320 with no hover and
        // 324 with bar 3. Keys stay distinct while _hover + 1 is below 64.
        if (!_cache.valid(this, _motion->version() * 64 + quint64(_hover + 1))) {
            QPainter c(&_cache.target());
            paintStatic(c, f);
        }
        p.drawPixmap(0, 0, _cache.pixmap());
    }
    const int n = int(_amounts.size());
    if (_hover >= 0 && _hover < n) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plot = plotRect();
        const double slot = plot.width() / std::max(n, 1);
        const double top = f.top > 0 ? f.top : 1.0;
        // Repeats the height calculation of paintStatic so that the tooltip points at the top of
        // the bar.
        const double y = plot.bottom() - plot.height() * std::clamp(f.a.value(_hover) / top, 0.0, 1.0);
        tooltip(p, QRectF(rect()), QPointF(plot.left() + slot * (_hover + 0.5), y),
                _labels.value(_hover) + QStringLiteral("\n Sales: ") + inr(_amounts[_hover]), true);
    }
}

void HoursBarChart::mouseMoveEvent(QMouseEvent* e)
{
    const QRectF plot = plotRect();
    const int n = int(_amounts.size());
    int h = -1;
    if (n > 0 && plot.contains(e->position())) {
        // The whole column counts, not just the bar. QRectF::contains includes the right edge,
        // where a plot 240 wide with 24 bars gives 24, one past the last, which becomes no hover.
        h = int((e->position().x() - plot.left()) / (plot.width() / n));
        if (h >= n)
            h = -1;
    }
    if (h != _hover) {
        _hover = h;
        update();
    }
}

void HoursBarChart::leaveEvent(QEvent*)
{
    if (_hover != -1) {
        _hover = -1;
        update();
    }
}

// ---------------------------------------------------------------- doughnut

DoughnutChart::DoughnutChart(QStringList labels, QList<double> values, double hole, QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _values(std::move(values)), _hole(hole),
      _motion(new ChartMotion(this, kAnimationMs))
{
    setObjectName(QStringLiteral("DoughnutChart"));
    setMouseTracking(true);
    layoutLegend();
    _motion->jumpTo(targetFrame());
}

// _touched is a position among the visible slices, so it is converted to an index into _values
// first. With slice 1 of four hidden, position 1 means index 2.
dash::ChartFrame DoughnutChart::targetFrame() const
{
    return dash::doughnutFrame(_values, _hidden, dash::realIndex(_touched, int(_values.size()), _hidden), dp(8));
}

void DoughnutChart::setData(QStringList labels, QList<double> values)
{
    _labels = std::move(labels);
    _values = std::move(values);
    layoutLegend();
    _motion->moveTo(targetFrame());
    // moveTo does nothing when the frame is unchanged, but the labels may have changed, so the
    // repaint is asked for here too.
    update();
}

// Restores a state rather than reacting to a click: it jumps without animation and does not emit
// hiddenChanged.
void DoughnutChart::setHidden(QList<int> hidden)
{
    _hidden = std::move(hidden);
    ++_legendVersion;
    _motion->jumpTo(targetFrame());
}

// The second modulo keeps negative indexes in range: -1 gives 7, while 9 wraps to 1.
QColor DoughnutChart::sliceColour(int i) { return QColor::fromRgba(kPalette[((i % 8) + 8) % 8]); }

void DoughnutChart::toggle(int i)
{
    if (_hidden.contains(i))
        _hidden.removeAll(i);
    else
        _hidden << i;
    // Hiding or showing a slice shifts the positions of those after it, so the old position could
    // mean another slice.
    _touched = -1;
    ++_legendVersion;
    _motion->moveTo(targetFrame());
    update();
    // Emitted last, so receivers find the chart already in its new state.
    Q_EMIT hiddenChanged(_hidden);
}

QString DoughnutChart::touchedText() const
{
    const int i = dash::realIndex(_touched, int(_values.size()), _hidden);
    if (_touched < 0 || i < 0)
        return QString();
    // The share is taken of the visible slices only: of 50, 30 and 20 with the 30 hidden, the
    // first slice is 50 out of 70.
    double visible = 0;
    for (int j = 0; j < _values.size(); ++j)
        if (!_hidden.contains(j))
            visible += _values[j];
    return _labels.value(i) + QStringLiteral(": ") + inr(_values[i]) + QStringLiteral(" (") +
        dash::percentText(_values[i], visible) + QStringLiteral("%)");
}

QRectF DoughnutChart::legendRect(int i) const { return _legend.value(i); }

void DoughnutChart::layoutLegend()
{
    // A centred wrap from the bottom up: measure the lines first.
    const QFontMetricsF fm(look::font(12));
    // One empty line exists from the start, so last() is valid below even before the first entry.
    QList<QList<int>> lines{{}};
    QList<double> widths{0};
    QList<double> entry;
    _legendText.clear();
    for (int i = 0; i < _labels.size(); ++i) {
        _legendText << fm.elidedText(_labels[i], Qt::ElideRight, dp(150));
        const double w = dp(14) + std::min(dp(150), fm.horizontalAdvance(_labels[i]));
        entry << w;
        double& lw = widths.last();
        // In a width of 300, entries of 120 and 100 take 232 with their gap of 12; a third of 90
        // would make 334 and starts a new line. The first entry of a line is accepted however wide
        // it is.
        if (!lines.last().isEmpty() && lw + dp(12) + w > width()) {
            lines.append(QList<int>{});
            widths.append(0);
        }
        // Asks for last() again because the append above may have moved the storage that lw refers
        // to.
        widths.last() += (lines.last().isEmpty() ? 0 : dp(12)) + w;
        lines.last() << i;
    }
    const double lh = fm.height();
    const double total = lines.size() * lh + (lines.size() - 1) * dp(6);
    // The legend is anchored to the bottom edge, and ringBox gives the ring what remains above it.
    _legendTop = height() - total;
    _legend = QList<QRectF>(_labels.size());
    for (int l = 0; l < lines.size(); ++l) {
        double x = (width() - widths[l]) / 2;
        for (int i : lines[l]) {
            _legend[i] = QRectF(x, _legendTop + l * (lh + dp(6)), entry[i], lh);
            x += entry[i] + dp(12);
        }
    }
    // The cached picture contains the legend, so a new layout has to change its key.
    ++_legendVersion;
}

QRectF DoughnutChart::ringBox() const { return QRectF(0, 0, width(), std::max(0.0, _legendTop - dp(10))); }

void DoughnutChart::resizeEvent(QResizeEvent*) { layoutLegend(); }

void DoughnutChart::paintStatic(QPainter& p, const dash::ChartFrame& f) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const Mgr m = Mgr::of(this);
    const QRectF box = ringBox();
    // Leaves dp(8) around the ring for the extra radius that f.b adds to a slice.
    const double d = std::min(box.width(), box.height()) / 2 - dp(8);
    const QPointF c = box.center();
    double visible = 0;
    for (double v : f.a)
        visible += v;
    if (d > 0 && visible > 0) {
        double angle = 90;  // Qt counts counter-clockwise from 3 o'clock: the top is 90
        const double inner = _hole * d;
        const QRectF in(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
        // Outlining in the card's colour makes the borders between slices look like gaps.
        p.setPen(QPen(m.card(), dp(3)));
        for (int i = 0; i < f.a.size(); ++i) {
            // Skipped slices keep their index, so the others keep their colours.
            if (f.a[i] <= 0)
                continue;
            // Negative sweeps run clockwise. Values 1 and 3 give -90 and then -270 degrees,
            // starting from the top.
            const double sweep = -360.0 * f.a[i] / visible;
            const double outer = d + f.b.value(i);
            const QRectF out(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
            QPainterPath slice;
            slice.arcMoveTo(out, angle);
            slice.arcTo(out, angle, sweep);
            // Goes back along the inner circle in the opposite direction, from where the outer arc
            // ended, which leaves the hole open.
            slice.arcTo(in, angle + sweep, -sweep);
            slice.closeSubpath();
            p.setBrush(sliceColour(i));
            p.drawPath(slice);
            angle += sweep;
        }
    }
    // Legend.
    QFont plain = look::font(12), struck = plain;
    struck.setStrikeOut(true);
    for (int i = 0; i < _labels.size(); ++i) {
        const QRectF r = _legend.value(i);
        p.setPen(Qt::NoPen);
        p.setBrush(sliceColour(i));
        p.drawEllipse(QRectF(r.left(), r.center().y() - dp(4), dp(8), dp(8)));
        p.setFont(_hidden.contains(i) ? struck : plain);
        p.setPen(m.muted());
        p.drawText(QRectF(r.left() + dp(14), r.top(), r.width() - dp(14), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _legendText.value(i));
    }
}

void DoughnutChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_motion->running()) {
        paintStatic(p, _motion->frame());
    } else {
        // The legend version fills the upper 32 bits, because labels and strike-outs can change
        // while the frame does not. Keys stay distinct while the motion's version fits in the
        // lower 32.
        if (!_cache.valid(this, _motion->version() + (_legendVersion << 32))) {
            QPainter c(&_cache.target());
            paintStatic(c, _motion->frame());
        }
        p.drawPixmap(0, 0, _cache.pixmap());
    }
    // The touched slice's box.
    const QString tip = touchedText();
    if (!tip.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        const int i = dash::realIndex(_touched, int(_values.size()), _hidden);
        const QPointF c = ringBox().center();
        QFont f = look::font(12);
        const double maxW = std::max(dp(120), 0.8 * width());
        // dp(38) covers the colour square and the padding. The text rectangle below gives up only
        // dp(30), so the elided text always fits.
        const QString shown = QFontMetricsF(f).elidedText(tip, Qt::ElideRight, maxW - dp(38));
        const double w = QFontMetricsF(f).horizontalAdvance(shown) + dp(38);
        QRectF b(0, 0, std::min(w, maxW), QFontMetricsF(f).height() + dp(12));
        b.moveCenter(c);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xCC000000));
        p.drawRoundedRect(b, dp(6), dp(6));
        p.setBrush(sliceColour(i));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(QRectF(b.left() + dp(8), b.center().y() - dp(5), dp(10), dp(10)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(b.left() + dp(24), b.top(), b.width() - dp(30), b.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown);
    }
}

// Measures against the stored values, not the animated frame, so during a move the pointer already
// hits the slices where they will end up.
int DoughnutChart::sliceAt(const QPointF& pos) const
{
    const QRectF box = ringBox();
    const double d = std::min(box.width(), box.height()) / 2 - dp(8);
    const QPointF v = pos - box.center();
    const double r = std::hypot(v.x(), v.y());
    // The extra dp(8) outside keeps a touched, thicker slice under the pointer out to its edge.
    if (d <= 0 || r < _hole * d || r > d + dp(8))
        return -1;
    double visible = 0;
    for (int i = 0; i < _values.size(); ++i)
        if (!_hidden.contains(i))
            visible += std::max(0.0, _values[i]);
    if (visible <= 0)
        return -1;
    // Clockwise from the top, 0..360.
    double a = std::atan2(v.x(), -v.y()) * 180 / M_PI;
    if (a < 0)
        a += 360;
    double start = 0;
    int k = 0;
    for (int i = 0; i < _values.size(); ++i) {
        if (_hidden.contains(i))
            continue;
        const double sweep = 360.0 * std::max(0.0, _values[i]) / visible;
        if (a >= start && a < start + sweep)
            return k;
        start += sweep;
        // k advances only for visible slices. For values 1 and 3 an angle of 100 lies past the
        // first 90 degrees and returns 1.
        ++k;
    }
    return -1;
}

void DoughnutChart::setTouched(int k)
{
    // Mouse moves within one slice stop here; otherwise each would restart the animation.
    if (k != _touched) {
        _touched = k;
        _motion->moveTo(targetFrame());
        update();
    }
}

void DoughnutChart::touchAt(const QPointF& pos) { setTouched(sliceAt(pos)); }

void DoughnutChart::mouseMoveEvent(QMouseEvent* e) { touchAt(e->position()); }

void DoughnutChart::mousePressEvent(QMouseEvent* e)
{
    // The legend is tested first, so a click on an entry toggles its slice and does not also touch
    // the ring.
    for (int i = 0; i < _legend.size(); ++i)
        if (_legend[i].contains(e->position())) {
            toggle(i);
            return;
        }
    setTouched(sliceAt(e->position()));
}

void DoughnutChart::leaveEvent(QEvent*) { setTouched(-1); }
