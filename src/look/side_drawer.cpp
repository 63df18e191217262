/*
 * Slides a panel over a dimmed host and rebuilds it when the look changes. A subclass hands over
 * its panel with setPanel() and then calls slideIn(). _open holds the state aimed for and _t the
 * position reached, so a slide can be turned round midway. The panel outlives close() until the
 * slide out has ended.
 */
#include "look/side_drawer.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

SideDrawer::SideDrawer(QWidget* host) : QWidget(host), _slide(new QVariantAnimation(this))
{
    hide();
    host->installEventFilter(this);
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
    // Stopping a running slide does not emit finished, so reversing a close midway never gets
    // here; the _open test spares the panel after a slide in.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (!_open) {
            hide();
            delete _panel.data();
        }
    });
    // Not at once: the tile that changed the look is still handling its tap.
    look::onLookChanged(this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { followLook(); }, Qt::QueuedConnection);
    });
}

void SideDrawer::setPanel(QWidget* panel, bool dark)
{
    // Passing the current panel again only refreshes the recorded theme and scale.
    if (_panel != panel)
        delete _panel.data();
    _panel = panel;
    _builtDark = dark;
    _builtScale = look::scale();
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
    // Cleared before the slide, because both ways of ending it read _open to decide whether to
    // drop the panel.
    _open = false;
    slideTo(0.0);
}

void SideDrawer::slideTo(double end)
{
    _slide->stop();
    if (Navigator::animationsEnabled()) {
        // Starts from the present position, so reopening a half-closed drawer does not jump.
        _slide->setStartValue(_t);
        _slide->setEndValue(end);
        _slide->start();
        return;
    }
    // Without animation no finished signal comes, so the clean-up is done here.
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
    const int w = qMin(look::dpi(panelWidth()), width());
    // The left edge runs from -w to 0: with w = 304 and t = 0.25 it is at -228.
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

void SideDrawer::followLook()
{
    // Several notices may queue up for one change; after the first rebuild the recorded look
    // matches and the rest end here.
    if (!_open || !_panel || (theme::isDark() == _builtDark && look::scale() == _builtScale))
        return;
    // While the Display Size slider is dragged its tile follows the scale by
    // itself; the panel is built again once the button is let go.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        QTimer::singleShot(100, this, [this] { followLook(); });
        return;
    }
    // A scroll bar is also a QAbstractSlider, so it has to be ruled out.
    auto isSlider = [](QObject* o) { return qobject_cast<QAbstractSlider*>(o) && !qobject_cast<QScrollBar*>(o); };
    // Focus and scroll position are read before the rebuild, since setPanel() deletes the old
    // panel along with its widgets.
    QWidget* focused = QApplication::focusWidget();
    const bool sliderFocused = focused && _panel->isAncestorOf(focused) && isSlider(focused);
    const auto* oldScroll = _panel->findChild<QScrollArea*>();
    const int scrolled = oldScroll ? oldScroll->verticalScrollBar()->value() : 0;

    rebuildPanel();
    if (!_panel)
        return;
    if (auto* scroll = _panel->findChild<QScrollArea*>()) {
        // The new content needs its size and layout now: setValue() clamps to the bar's current
        // range, which would otherwise still be too short.
        if (scroll->widget())
            scroll->widget()->adjustSize();
        if (_panel->layout())
            _panel->layout()->activate();
        scroll->verticalScrollBar()->setValue(scrolled);
    }
    // A slider stepped with the arrow keys keeps the keyboard.
    if (sliderFocused)
        for (auto* slider : _panel->findChildren<QAbstractSlider*>())
            if (isSlider(slider)) {
                slider->setFocus(Qt::OtherFocusReason);
                break;
            }
}
