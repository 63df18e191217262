/*
 * Starts or stops a screen's repeating timers together, taking the first one's state as that of
 * the group.
 */
#include "core/screen_timers.h"

#include <QTimer>

namespace screentimers {

bool setShown(bool shown, std::initializer_list<QTimer*> timers, const QElapsedTimer& lastRun)
{
    QTimer* first = timers.size() ? *timers.begin() : nullptr;
    if (!first || shown == first->isActive())
        return false;
    for (QTimer* t : timers) {
        // Missing timers after the first are skipped.
        if (!t)
            continue;
        if (shown)
            t->start();
        else
            t->stop();
    }
    return shown && (!lastRun.isValid() || lastRun.elapsed() >= first->interval());
}

}  // namespace screentimers
