#include "look/see_through_scroll.h"

#include <QScrollArea>

namespace look {

void setSeeThroughWidget(QScrollArea* area, QWidget* content)
{
    area->setWidget(content);
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

}  // namespace look
