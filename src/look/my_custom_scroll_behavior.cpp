/*
 * Attaches Qt's kinetic scroller to the viewport, the widget that receives the input; a null area
 * is ignored.
 */
#include "look/my_custom_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QScroller>

void MyCustomScrollBehavior::apply(QAbstractScrollArea* area)
{
    if (!area)
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}
