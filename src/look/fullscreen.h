#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QToolButton>

// Full-screen state of the main window, mirrored from the window manager:
// `isOnValue()` follows the window's real state whoever changes it.
class Fullscreen {
public:
    // Prepares the window manager and starts mirroring its events; errors are
    // swallowed and the application then runs without the mirror.
    static QCoro::Task<> init();
    static Observable<bool>& isOnValue();
    static bool isOn() { return isOnValue().value(); }
    // Asks for full screen on or off, then records `on`; a failed request
    // leaves the flag as it was.
    static QCoro::Task<> set(bool on);
    static QCoro::Task<> toggle();
    // Leaves full screen when on (not awaited); otherwise nothing.
    static void exitIfOn();

    static void resetForTest();
};

// The app-bar button that toggles full screen.
class FullscreenButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char* kEnterTip = "Full screen";
    static constexpr const char* kExitTip = "Exit full screen (Esc)";

    explicit FullscreenButton(const QColor& iconColor, QWidget* parent = nullptr);

private:
    void refresh();
    QColor _iconColor;
};
