/*
 * Switches the main window in and out of full screen and reports such changes as signals. One
 * manager is held for the process, made on the first current() unless another was set. The signals
 * depend on ensureInitialized() having installed the event filter, which current() does not do
 * itself, while setFullScreen() and isFullScreen() look the window up afresh on each call.
 */
#include "platform_gui/window_manager.h"

#include <QApplication>
#include <QWindowStateChangeEvent>

namespace {
struct WindowManagerState {
    std::unique_ptr<WindowManager> manager;
};
WindowManagerState& windowManagerState()
{
    static WindowManagerState s;
    return s;
}
}  // namespace

QCoro::Task<bool> QtWindowManager::ensureInitialized()
{
    // With no application object, or one without widget support, the cast gives null and no filter
    // is installed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        co_return false;
    if (!_initialized) {
        QCoreApplication::instance()->installEventFilter(this);
        _initialized = true;
    }
    co_return true;
}

QWidget* QtWindowManager::mainWindow()
{
    // Dialogs, popups and tool windows have other window types, so while a dialog is active the
    // loop below looks for a visible plain window instead.
    auto plain = [](QWidget* w) { return w && w->isWindow() && w->isVisible() && (w->windowType() == Qt::Window); };
    if (QWidget* active = QApplication::activeWindow(); plain(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (plain(w))
            return w;
    return nullptr;
}

QCoro::Task<bool> QtWindowManager::setFullScreen(bool on)
{
    QWidget* w = mainWindow();
    if (!w)
        co_return false;
    const Qt::WindowStates s = w->windowState();
    // Keeps the maximised flag, so leaving full screen restores the window as it was.
    w->setWindowState(on ? (s | Qt::WindowFullScreen) : (s & ~Qt::WindowFullScreen));
    co_return true;
}

bool QtWindowManager::isFullScreen() const
{
    QWidget* w = mainWindow();
    return w && w->isFullScreen();
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->windowType() == Qt::Window) {
            // Qt sends this event after the change: the event holds the old state, the widget the
            // new one. A change that keeps the full screen bit, such as only the maximised flag,
            // emits nothing.
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
            const bool now = w->windowState() & Qt::WindowFullScreen;
            if (!was && now)
                Q_EMIT enteredFullScreen();
            else if (was && !now)
                Q_EMIT leftFullScreen();
        }
    }
    return WindowManager::eventFilter(watched, event);
}

WindowManager& WindowManagers::current()
{
    if (!windowManagerState().manager)
        windowManagerState().manager = std::make_unique<QtWindowManager>();
    return *windowManagerState().manager;
}

// Destroys the manager held before, so a reference taken earlier from current() must not be used
// afterwards. After a null manager the next current() makes a QtWindowManager.
void WindowManagers::set(std::unique_ptr<WindowManager> manager) { windowManagerState().manager = std::move(manager); }

void WindowManagers::resetForTest() { windowManagerState().manager.reset(); }
