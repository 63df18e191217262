/*
 * Gives a scroll area's vertical bar a slim style sheet sized for the current display scale.
 */
#include "look/slim_scroll_bar.h"

#include "look/metrics.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace look {

void styleSlimScrollBar(QAbstractScrollArea* area)
{
    // The lengths are fixed in the text at this moment, so a later scale change needs another
    // call.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical{background:transparent;width:%1px;margin:0;}"
            "QScrollBar::handle:vertical{background:rgba(128,128,128,115);border-radius:%2px;min-height:24px;}"
            "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
            "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
            .arg(dpi(6))
            .arg(dpi(3)));
}

}  // namespace look
