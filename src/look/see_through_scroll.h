#pragma once

class QScrollArea;
class QWidget;

namespace look {
// Puts `content` in `area` with neither the content nor the viewport filling
// its background, so what lies behind the area shows through
// (QScrollArea::setWidget turns the content's fill on).
void setSeeThroughWidget(QScrollArea* area, QWidget* content);

// The height at which `area` shows all of its content; a scroll area's own
// size hint stops at a few dozen lines of text.
int wholeContentHeight(const QScrollArea* area);
}  // namespace look
