#pragma once

// The platform services that need the widget toolkit, installed once by the
// application: the system printing service (Qt Print Support, its dialogs
// over the active window) and the windowing system's alert sound. The
// window manager lives here too (platform_gui/window_manager.h).
class GuiPlatform {
public:
    static void install();
};
