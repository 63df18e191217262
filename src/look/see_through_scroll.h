#pragma once

class QScrollArea;
class QWidget;

namespace look {
// Puts `content` in `area` with neither the content nor the viewport filling
// its background, so what lies behind the area shows through
// (QScrollArea::setWidget turns the content's fill on).
void setSeeThroughWidget(QScrollArea* area, QWidget* content);
}  // namespace look
