#include "look/horizontal_wheel.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
class WheelFilter : public QObject {
public:
    WheelFilter(QAbstractScrollArea* area) : QObject(area), _area(area) { }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Wheel)
            return false;
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint step = !w->pixelDelta().isNull() ? w->pixelDelta() : w->angleDelta();
        const int delta = step.y() != 0 ? step.y() : step.x();
        if (delta == 0)
            return false;
        QScrollBar* bar = _area->horizontalScrollBar();
        // A wheel turned away from the user (positive) moves back, as a vertical list does.
        const int next = qBound(bar->minimum(), bar->value() - delta, bar->maximum());
        // A rail that cannot move that way leaves the wheel to the page around it.
        if (next == bar->value())
            return false;
        bar->setValue(next);
        return true;
    }

private:
    QAbstractScrollArea* _area;
};
}  // namespace

void HorizontalWheel::apply(QAbstractScrollArea* area)
{
    if (area)
        area->viewport()->installEventFilter(new WheelFilter(area));
}
