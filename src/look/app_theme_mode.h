#pragma once
#include "core/observable.h"

class PrefsStore;

enum class ThemeMode { System, Light, Dark };

// The chosen theme mode (light, dark or following the system).
class AppThemeMode {
public:
    static void loadFrom(const PrefsStore& store);
    static Observable<ThemeMode>& value();
    // Whether the current mode shows the dark theme.
    static bool isDark();
};
