#include "manager/console_lock_out.h"

#include "look/navigator.h"
#include "manager/manager_api.h"
#include "manager/manager_theme.h"

namespace consolelock {

void lockOut(const QWidget* context, const QString& message)
{
    ManagerApi::passcode.reset();
    Navigator* nav = Navigator::of(context);
    Route* route = Navigator::routeOf(context);
    if (Navigator::popOnce(context)) {
        // The message is for the screen the console returns to: one raised by
        // the closed console would leave with it.
        if (nav && nav->top())
            mgrToast(nav->top(), message, true);
        return;
    }
    // A repeated call for a console already closed leaves the page beneath alone.
    if (!nav || !route || !nav->routes().contains(route))
        return;
    mgrToast(context, message, true);
}

}  // namespace consolelock
