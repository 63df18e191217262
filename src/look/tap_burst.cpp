#include "look/tap_burst.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
TapBurst* g_current = nullptr;
}

TapBurst::TapBurst(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    g_current = this;
}

TapBurst::~TapBurst()
{
    if (g_current == this)
        g_current = nullptr;
}

void TapBurst::settle(const QWidget* w)
{
    if (g_current && w && g_current->_tapped && (g_current->_tapped == w || w->isAncestorOf(g_current->_tapped)))
        g_current->_settled = true;
}

bool TapBurst::_swallowPress(QWidget* receiver, const QPointF& global) const
{
    if (!_tappedRect.contains(global.toPoint()))
        return false;
    if (_settled || !_tapped || !_tapped->isVisible())
        return true;
    // Still in place yet not what the press reached: something now covers it.
    // A control that moved (a list scrolled) is simply tapped again.
    const QRect now(_tapped->mapToGlobal(QPoint(0, 0)), _tapped->size());
    return now == _tappedRect && receiver != _tapped && !_tapped->isAncestorOf(receiver);
}

bool TapBurst::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* me = static_cast<QMouseEvent*>(e);
    // A quick second press arrives as a double click: it is a press all the same.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        if (!_swallowing)
            return false;
        if (type == QEvent::MouseButtonRelease)
            _swallowing = false;
        return true;
    }
    // A press that a child ignored travels to its parents as a copy: judge it once.
    if (me->timestamp() == _lastTimestamp && me->globalPosition() == _lastGlobal)
        return false;
    // Events made up without a time cannot be told apart in time.
    const bool timed = me->timestamp() != 0;
    const bool inBurst = timed && _lastTimestamp != 0 && me->timestamp() >= _lastTimestamp &&
        me->timestamp() - _lastTimestamp <= quint64(kBurstMs);
    _lastTimestamp = me->timestamp();
    _lastGlobal = me->globalPosition();
    auto* receiver = static_cast<QWidget*>(watched);
    if (inBurst && _swallowPress(receiver, me->globalPosition())) {
        _swallowing = true;
        return true;
    }
    _swallowing = false;
    if (inBurst && (receiver == _tapped || (_tapped && _tapped->isAncestorOf(receiver))))
        return false;  // the same control tapped again: its burst goes on
    _tapped = receiver;
    _tappedRect = QRect(receiver->mapToGlobal(QPoint(0, 0)), receiver->size());
    _settled = false;
    return false;
}
