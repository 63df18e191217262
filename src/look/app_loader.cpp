/*
 * Draws a turning two-ring loading sign from one looping animation value between 0 and 1. The
 * constructor starts the animation and pauses it at once; showEvent and hideEvent then resume and
 * pause it, and each value change asks for a repaint. paintEvent passes the current value to
 * paintAt, which takes the motion from scaleAt and angleAt and draws both rings with paintRing.
 */
#include "look/app_loader.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

AppLoader::AppLoader(double size, QWidget* parent)
    : QWidget(parent), _size(size), _controller(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    _controller->setDuration(5000);
    _controller->setLoopCount(-1);
    connect(_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _controller->start();
    // Paused rather than stopped, because showEvent resumes only from the paused state.
    _controller->pause();  // moves from the first show on
    look::onLookChanged(this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

QSize AppLoader::sizeHint() const { return look::dpSize(_size, _size); }

// Falls from 1.0 to 0.8 at the half and climbs back; equal ends let the loop restart without a
// jump.
double AppLoader::scaleAt(double x) { return x < 0.5 ? 1.0 - 0.4 * x : 0.8 + 0.4 * (x - 0.5); }
// Runs from 360 through 0 at x = 0.25 to -360 at the half, then back to 360.
double AppLoader::angleAt(double x) { return x < 0.5 ? 360.0 - 1440.0 * x : 1440.0 * (x - 0.5) - 360.0; }

void AppLoader::paintRing(QPainter& p, const QRectF& box, double stroke, const QColor& top, const QColor& bottom,
                          const QColor& side)
{
    // A pen stroke is centred on its path, so taking off one stroke width keeps the outer edge
    // within the box.
    const double d = std::min(box.width(), box.height()) - stroke;
    const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    QPen pen(Qt::black, stroke);
    pen.setCapStyle(Qt::FlatCap);
    // Qt's arc angles run counter-clockwise from three o'clock; the quarters
    // here are named clockwise as on screen: top −135°…−45°, right, bottom, left.
    const struct {
        double from;
        QColor colour;
    } arcs[] = {{-135, top}, {-45, side}, {45, bottom}, {135, side}};
    for (const auto& a : arcs) {
        pen.setColor(a.colour);
        p.setPen(pen);
        // drawArc takes sixteenths of a degree. Negating the start converts to Qt's direction and
        // the negative span sweeps clockwise: -135 starts at Qt's 135 degrees and ends at 45, the
        // top quarter.
        p.drawArc(circle, int(std::lround(-a.from * 16)), -90 * 16);
    }
}

void AppLoader::paintAt(QPainter& p, const QRectF& box, double v, bool dark)
{
    const double s = std::min(box.width(), box.height());
    const QColor fg = dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87);
    const QColor track = dark ? colour::withOpacity(0xFFFFFFFF, 0.24) : colour::withOpacity(0xFF000000, 0.12);
    const QColor accent = colour::argb(0xFFFF1919);
    const double w = s / 6.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center());
    p.rotate(angleAt(v));
    p.scale(scaleAt(v), scaleAt(v));
    const QRectF outer(-s / 2, -s / 2, s, s);
    paintRing(p, outer, w, accent, fg, track);
    // The inner ring runs two cycles per outer one: v = 0.75 gives m = 0.5.
    const double m = std::fmod(2 * v, 1.0);
    // The outer transform is still in force, so the inner ring's turn and scale add to it.
    p.rotate(angleAt(m));
    p.scale(scaleAt(m), scaleAt(m));
    const double inner = s - 2 * w;
    paintRing(p, QRectF(-inner / 2, -inner / 2, inner, inner), w, fg, accent, track);
    p.restore();
}

void AppLoader::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (_controller->state() == QAbstractAnimation::Paused)
        _controller->resume();
}

void AppLoader::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (_controller->state() == QAbstractAnimation::Running)
        _controller->pause();
}

void AppLoader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // In bands of 24 device rows: Qt's raster engine hands a fill of more
    // than about 96 spans (antialiased arcs make several a row) to its thread
    // pool, whose hand-offs cost more than these pixels.
    const double band = 24 / devicePixelRatioF();
    for (double y = 0; y < height(); y += band) {
        // Each pass paints the whole loader and the clip keeps one band; at a pixel ratio of 2 a
        // band is 12 logical rows.
        p.setClipRect(QRectF(0, y, width(), band));
        paintAt(p, QRectF(rect()), _controller->currentValue().toDouble(), theme::isDark());
    }
}
