#pragma once

// Full-screen state of the main window.
class Fullscreen {
public:
    static void init();
    static bool isOn();
    static void exitIfOn();
};
