/*
 * Lets a scroll area show what lies behind it, and works out the height it needs to show its
 * content whole.
 */
#include "look/see_through_scroll.h"

#include <QScrollArea>

namespace look {

void setSeeThroughWidget(QScrollArea* area, QWidget* content)
{
    // This comes first, as setWidget would undo an earlier clearing of the content's fill.
    area->setWidget(content);
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

int wholeContentHeight(const QScrollArea* area)
{
    const QWidget* content = area->widget();
    if (!content)
        return area->sizeHint().height();
    // Wrapped content depends on the width; without one yet, its size hint serves.
    const int width = area->viewport()->width();
    const int h =
        content->hasHeightForWidth() && width > 0 ? content->heightForWidth(width) : content->sizeHint().height();
    return h + 2 * area->frameWidth();
}

}  // namespace look
