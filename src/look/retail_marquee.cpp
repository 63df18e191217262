/*
 * Shows one line of text and scrolls it in an endless loop when it is wider than the widget.
 * Changes of text, font, speed or size lead to _relayout, which compares the widths and starts or
 * releases the animation. That animation runs from 0 to 1 in each pass, and offsetAt turns its
 * value into a shift to the left, after a pause. paintEvent draws two copies of the text one gap
 * apart, so the end of a pass looks like its start and the loop shows no jump.
 */
#include "look/retail_marquee.h"

#include "core/test_harness.h"
#include "look/metrics.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

RetailMarquee::RetailMarquee(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

RetailMarquee::RetailMarquee(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                             QWidget* parent)
    : RetailMarquee(text, parent)
{
    _font = font;
    _color = color;
    _alignment = alignment;
}

// The animation's slot uses this widget's members, so it is ended while they still exist.
RetailMarquee::~RetailMarquee() { _releaseAnimation(); }

void RetailMarquee::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    // The layout may answer with a resize, which runs _relayout again; the direct call below
    // covers the case where the size stays the same.
    updateGeometry();
    _relayout();
}

void RetailMarquee::setTextFont(const QFont& font)
{
    _font = font;
    updateGeometry();
    _relayout();
}

void RetailMarquee::setTextColor(const QColor& color)
{
    _color = color;
    update();
}

void RetailMarquee::setTextAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

void RetailMarquee::setSpeed(double designPxPerSecond)
{
    // Zero, a negative number or NaN falls back to kSpeed, since _speed is a divisor in
    // _ensureAnimation.
    _speed = designPxPerSecond > 0 ? designPxPerSecond : kSpeed;
    // Without the release, _ensureAnimation would see an unchanged distance and keep the pass at
    // its old speed.
    _releaseAnimation();
    _relayout();
}

QFont RetailMarquee::_effectiveFont() const { return _font.value_or(font()); }

QColor RetailMarquee::_effectiveColor() const { return _color.value_or(palette().color(QPalette::WindowText)); }

QSizeF RetailMarquee::naturalSize() const
{
    const QFontMetricsF fm(_effectiveFont());
    return {fm.horizontalAdvance(_text), fm.height()};
}

QSize RetailMarquee::sizeHint() const
{
    const QSizeF s = naturalSize();
    // Rounding up keeps text that was given its hint from scrolling: 120.4 becomes 121, while a
    // width of 120 would be too narrow.
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

// A minimum width of 0 lets a layout squeeze the widget below its text, which is when it scrolls.
QSize RetailMarquee::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool RetailMarquee::isMoving() const { return _anim && _anim->state() == QAbstractAnimation::Running; }

int RetailMarquee::passMs() const { return _anim ? _passMs : 0; }

// Holds at 0 for the pause's share of the pass, then moves evenly. For example, a 2000 ms pause in
// a 10000 ms pass gives p = 0.2; with a distance of 400, v = 0.6 yields 400 * 0.4 / 0.8 = 200, and
// v = 1 the full 400.
double RetailMarquee::offsetAt(double v) const
{
    if (_passMs <= 0 || _distance <= 0)
        return 0;
    const double p = double(kPauseMs) / double(_passMs);
    if (v < p)
        return 0;
    return _distance * (v - p) / (1 - p);
}

void RetailMarquee::_relayout()
{
    const double w = naturalSize().width();
    // Scrolling needs a strictly greater width than the box.
    if (w > width() && width() > 0 && !_text.isEmpty()) {
        _scrolling = true;
        // One text width plus the gap is exactly where the second copy starts.
        _ensureAnimation(w + look::dp(kGap));
    } else {
        _scrolling = false;
        _releaseAnimation();
    }
    update();
}

void RetailMarquee::_ensureAnimation(double distance)
{
    // Under the test harness nothing moves: _scrolling stays true, and paintEvent draws the strip
    // at shift 0.
    if (TestHarness::isActive())
        return;
    // A tiny change of distance keeps the running pass, so the text does not jump back to its
    // start.
    if (_anim && std::fabs(_distance - distance) < look::dp(kRestartDelta))
        return;
    _releaseAnimation();
    _distance = distance;
    // Travel time plus pause: 300 px at 40 px per second is 7500 ms, to which kPauseMs is added.
    _passMs = int(std::lround(distance / look::dp(_speed) * 1000.0)) + kPauseMs;
    _anim = new QVariantAnimation(this);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->setDuration(_passMs);
    _anim->setLoopCount(-1);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this] {
        // Nothing of it on screen (hidden, scrolled away, covered): the pass
        // rests until a paint shows it again.
        if (!isVisible() || visibleRegion().isEmpty()) {
            _anim->pause();
            return;
        }
        update();
    });
    _anim->start();
    ++_started;
}

void RetailMarquee::_releaseAnimation()
{
    if (_anim) {
        _anim->stop();
        delete _anim;
    }
    _distance = 0;
    _passMs = 0;
}

void RetailMarquee::resizeEvent(QResizeEvent*) { _relayout(); }

void RetailMarquee::hideEvent(QHideEvent*)
{
    if (_anim && _anim->state() == QAbstractAnimation::Running)
        _anim->pause();
}

void RetailMarquee::showEvent(QShowEvent*)
{
    // Shown again: the pass goes on without waiting for a paint, which does not
    // come while the window is not exposed yet; the next frame rests it again
    // if nothing of it is on screen.
    if (_scrolling && _anim && _anim->state() == QAbstractAnimation::Paused)
        _anim->resume();
    update();
}

void RetailMarquee::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A font set through setTextFont hides the widget's own, so a change of the latter matters
    // just when none was set.
    if (e->type() == QEvent::FontChange && !_font) {
        updateGeometry();
        _relayout();
    }
}

void RetailMarquee::paintEvent(QPaintEvent*)
{
    if (_text.isEmpty())
        return;
    const QFont f = _effectiveFont();
    if (!_scrolling) {
        QPainter p(this);
        p.setFont(f);
        p.setPen(_effectiveColor());
        // An alignment without a horizontal part means left; the vertical part is ignored, as the
        // line is always centred.
        const Qt::Alignment h = _alignment & Qt::AlignHorizontal_Mask;
        p.drawText(rect(), int((h ? h : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine), _text);
        return;
    }

    // A pass paused while nothing of the widget was on screen goes on.
    if (_anim && _anim->state() == QAbstractAnimation::Paused)
        _anim->resume();

    // The row of two copies, drawn once into a strip; each frame copies the
    // strip into a layer kept between frames, so the faded edges mask only the text.
    const qreal dpr = devicePixelRatioF();
    const double textW = naturalSize().width();
    const QSize stripSize(int(std::ceil((2 * textW + look::dp(kGap)) * dpr)) + 2, int(std::ceil(height() * dpr)));
    // The size catches a new pixel ratio or height; the key catches changes that can leave the
    // size equal, such as another colour.
    if (_strip.size() != stripSize || _stripKey != std::make_tuple(_text, f.key(), _effectiveColor().rgba())) {
        _strip = QImage(stripSize, QImage::Format_ARGB32_Premultiplied);
        _strip.setDevicePixelRatio(dpr);
        _strip.fill(Qt::transparent);
        QPainter sp(&_strip);
        sp.setRenderHint(QPainter::TextAntialiasing);
        sp.setFont(f);
        sp.setPen(_effectiveColor());
        const QFontMetricsF fm(f);
        // drawText at a point expects the baseline. With height 30, font height 20 and ascent 16
        // it is 5 + 16 = 21.
        const double baseline = (height() - fm.height()) / 2.0 + fm.ascent();
        sp.drawText(QPointF(0, baseline), _text);
        sp.drawText(QPointF(textW + look::dp(kGap), baseline), _text);
        _stripKey = std::make_tuple(_text, f.key(), _effectiveColor().rgba());
    }
    if (_layer.size() != size() * dpr) {
        _layer = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        _layer.setDevicePixelRatio(dpr);
    }
    // The layer is reused, so the last frame's text must be wiped first.
    _layer.fill(Qt::transparent);
    {
        QPainter lp(&_layer);
        const double shift = _anim ? offsetAt(_anim->currentValue().toDouble()) : 0.0;
        lp.drawImage(QPointF(-shift, 0), _strip);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0.0, Qt::transparent);
        // The fade takes 5% at the left and 8% at the right: 10 and 16 px of a 200 px widget.
        fade.setColorAt(0.05, Qt::black);
        fade.setColorAt(0.92, Qt::black);
        fade.setColorAt(1.0, Qt::transparent);
        // Multiplies what the layer already holds by the gradient's alpha, so the text must be
        // drawn before this.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    QPainter p(this);
    p.setClipRect(rect());
    p.drawImage(0, 0, _layer);
}
