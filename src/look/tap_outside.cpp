/*
 * Reports mouse presses that land outside a group of widgets. The filter sits on the application,
 * so it sees presses for widgets anywhere in it, and it returns false throughout, so the press
 * still reaches its target.
 */
#include "look/tap_outside.h"

#include <QApplication>
#include <QMouseEvent>

TapOutside::TapOutside(QObject* owner, std::function<void()> onOutside)
    : QObject(owner), _onOutside(std::move(onOutside))
{
    qApp->installEventFilter(this);
}

TapOutside* TapOutside::watch(QObject* owner, const QList<QWidget*>& group, std::function<void()> onOutside)
{
    auto* t = new TapOutside(owner, std::move(onOutside));
    for (QWidget* w : group)
        t->add(w);
    return t;
}

void TapOutside::add(QWidget* w)
{
    if (w)
        _group << w;
}

bool TapOutside::contains(const QWidget* w) const
{
    for (const auto& g : _group)
        if (g && (g == w || g->isAncestorOf(w)))
            return true;
    return false;
}

bool TapOutside::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    auto* me = static_cast<QMouseEvent*>(e);
    // A press that a child ignored travels to its parents as a copy: count it once.
    if (me->timestamp() == _lastTimestamp && me->globalPosition() == _lastGlobal)
        return false;
    // Noted before the group test, so a press inside the group that climbs to a parent outside it
    // counts as already seen.
    _lastTimestamp = me->timestamp();
    _lastGlobal = me->globalPosition();
    if (contains(static_cast<QWidget*>(watched)))
        return false;
    if (_onOutside) {
        // The copy keeps the callable alive if the handler deletes this object.
        auto fn = _onOutside;
        fn();
    }
    return false;
}
