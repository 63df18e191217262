/*
 * Draws a turning arc from a looping animation whose value, 0 to 1, is the phase. Each step only
 * requests a repaint, and paintEvent() passes the current phase to the static paintFrame(), which
 * keeps no state.
 */
#include "look/spinner.h"

#include "look/metrics.h"

#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>
#include <cmath>

Spinner::Spinner(double size, double stroke, const QColor& colour, QWidget* parent)
    : QWidget(parent), _size(size), _stroke(stroke), _colour(colour), _anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->setDuration(1333);
    _anim->setLoopCount(-1);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _anim->start();
    // Paused rather than stopped, because showEvent() resumes only from the paused state.
    _anim->pause();  // turns only while shown: a hidden spinner wakes nothing
}

void Spinner::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (_anim->state() == QAbstractAnimation::Paused)
        _anim->resume();
}

void Spinner::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (_anim->state() == QAbstractAnimation::Running)
        _anim->pause();
}

void Spinner::setColour(const QColor& c)
{
    _colour = c;
    update();
}

QSize Spinner::sizeHint() const { return look::dpSize(_size, _size); }

void Spinner::paintFrame(QPainter& p, const QRectF& box, double stroke, const QColor& colour, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Inset by half the stroke, so the arc's outer edge stays within the box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc grows during the first half and shrinks during the second while the whole turns.
    const double grow = t < 0.5 ? t * 2 : 2 - t * 2;
    // The cosine eases the sweep between 20 and 270 degrees: at t = 0.25, grow is 0.5 and the
    // sweep 145.
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(grow * M_PI));
    const double start = -t * 720 + (t < 0.5 ? 0 : (250 * (1 - grow)));
    // drawArc() counts sixteenths of a degree anticlockwise from three o'clock; adding 90 starts
    // at the top and the negative sweep runs clockwise.
    p.drawArc(r, int((90 + start) * 16), int(-sweep * 16));
    p.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFrame(p, QRectF(rect()), look::dp(_stroke), _colour, _anim->currentValue().toDouble());
}
