#pragma once

class QAbstractScrollArea;

namespace look {
// A thin grey vertical scroll bar on a see-through track, without arrows.
void styleSlimScrollBar(QAbstractScrollArea* area);
}  // namespace look
