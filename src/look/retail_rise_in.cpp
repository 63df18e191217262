/*
 * Plays a one-time entrance by hiding the wrapped child and painting a picture of it that fades in
 * and rises. The first show event queues start(), which takes the picture, hides the child and
 * runs a plain millisecond clock. valueAt() turns that clock into the eased value paintEvent()
 * draws with; at the end the live child returns.
 */
#include "look/retail_rise_in.h"

#include "look/curves.h"
#include "look/metrics.h"
#include "look/navigator.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

RetailRiseIn::RetailRiseIn(int index, QWidget* child, double distance, QWidget* parent)
    : QWidget(parent), _index(std::max(0, index)), _distance(distance), _child(child)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child) {
        QSizePolicy sp = child->sizePolicy();
        // The child is hidden during the entrance; keeping its space holds the layout still and
        // its geometry valid for painting.
        sp.setRetainSizeWhenHidden(true);
        child->setSizePolicy(sp);
        lay->addWidget(child);
    }
}

// Index 3 waits 135 ms; from index 8 on the wait stays 360 ms.
int RetailRiseIn::delayMs(int index) { return std::min(std::max(0, index), 8) * 45; }
int RetailRiseIn::totalMs(int index) { return delayMs(index) + 340; }

double RetailRiseIn::valueAt(int index, double elapsedMs)
{
    const double d = delayMs(index);
    if (elapsedMs <= d)
        return 0.0;
    const double t = std::min(1.0, (elapsedMs - d) / 340.0);
    return curves::easeOutCubic().valueForProgress(t);
}

bool RetailRiseIn::isPlaying() const { return _anim && _anim->state() == QAbstractAnimation::Running; }

void RetailRiseIn::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (_played)
        return;
    // Set before the checks below, so a first show without animations uses up the entrance too.
    _played = true;
    if (!Navigator::animationsEnabled() || !_child)
        return;
    // Once laid out, take the snapshot and let it rise in the child's place.
    QTimer::singleShot(0, this, [this] { start(); });
}

void RetailRiseIn::start()
{
    if (!_child || !isVisible())
        return;
    // Only what the card paints itself: a grab would fill the window
    // background in, showing square corners behind the rounded ones.
    const qreal dpr = _child->devicePixelRatioF();
    _snapshot = QPixmap((QSizeF(_child->size()) * dpr).toSize());
    _snapshot.setDevicePixelRatio(dpr);
    _snapshot.fill(Qt::transparent);
    _child->render(&_snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
    _child->hide();
    _value = 0.0;
    _anim = new QVariantAnimation(this);
    _anim->setStartValue(0.0);
    // End value equals duration, so the animated value is the elapsed time in ms, delay included.
    _anim->setEndValue(double(totalMs(_index)));
    _anim->setDuration(totalMs(_index));
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _value = valueAt(_index, v.toDouble());
        update();
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        _value = 1.0;
        _snapshot = QPixmap();
        if (_child)
            _child->show();
        update();
    });
    _anim->start();
}

void RetailRiseIn::paintEvent(QPaintEvent*)
{
    if (_snapshot.isNull() || !_child)
        return;
    QPainter p(this);
    p.setOpacity(std::clamp(_value, 0.0, 1.0));
    // At value 0.25 with distance 12 the picture sits 9 design px low.
    p.drawPixmap(QPointF(_child->geometry().topLeft()) + QPointF(0, (1.0 - _value) * look::dp(_distance)), _snapshot);
}
