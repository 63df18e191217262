#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class PrefsStore;

enum class ThemeMode { System, Light, Dark };

// The operator's choice of theme (light, dark or following the system),
// stored as `app_theme_mode`.
class AppThemeMode {
public:
    static void loadFrom(const PrefsStore& store);
    static Observable<ThemeMode>& value();
    // Applies the mode when it differs, then stores it (also when unchanged).
    static QCoro::Task<> set(ThemeMode mode);

    // Whether the current mode shows the dark theme.
    static bool isDark();
    // The operating system's own choice. Qt 6.4 has no colour-scheme API:
    // Windows' personalisation setting is read; elsewhere the palette the
    // platform gave before the application set its own.
    static bool systemIsDark();
    // Records the platform's palette; call before the application's palette is set.
    static void capturePlatformPalette();
    static void setSystemDarkForTest(std::optional<bool> dark);

    static QString storedText(ThemeMode mode);
};
