#include "look/side_drawer.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

SideDrawer::SideDrawer(QWidget* host) : QWidget(host), _slide(new QVariantAnimation(this))
{
    hide();
    host->installEventFilter(this);
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (!_open) {
            hide();
            delete _panel.data();
        }
    });
}

void SideDrawer::setPanel(QWidget* panel)
{
    if (_panel != panel)
        delete _panel.data();
    _panel = panel;
    // A panel built again while open takes the place of the old one.
    if (_open)
        place(_t);
}

void SideDrawer::slideIn()
{
    _open = true;
    setGeometry(parentWidget()->rect());
    show();
    raise();
    slideTo(1.0);
}

void SideDrawer::close()
{
    if (!_open)
        return;
    _open = false;
    slideTo(0.0);
}

void SideDrawer::slideTo(double end)
{
    _slide->stop();
    if (Navigator::animationsEnabled()) {
        _slide->setStartValue(_t);
        _slide->setEndValue(end);
        _slide->start();
        return;
    }
    place(end);
    if (!_open) {
        hide();
        delete _panel.data();
    }
}

void SideDrawer::place(double t)
{
    _t = t;
    if (!_panel)
        return;
    const int w = qMin(look::dpi(kWidth), width());
    _panel->setGeometry(int(-w + w * t), 0, w, height());
    update();
}

void SideDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour::withOpacity(0xFF000000, 0.54 * _t));
}

void SideDrawer::mousePressEvent(QMouseEvent* e)
{
    if (!_panel || !_panel->geometry().contains(e->position().toPoint()))
        close();
}

bool SideDrawer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        place(_t);
    }
    return QWidget::eventFilter(watched, e);
}
