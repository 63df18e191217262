#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

enum class ThemeMode { System, Light, Dark };

// The operator's choice of theme (light, dark or following the system),
// stored as `app_theme_mode`.
class AppThemeMode {
public:
    // Reads the stored choice.
    static void load();
    static Observable<ThemeMode>& value();
    // Applies the mode when it differs, then stores it (also when unchanged).
    static QCoro::Task<> set(ThemeMode mode);

    // Whether the current mode shows the dark theme.
    static bool isDark();
    // The operating system's own choice. Qt 6.4 has no colour-scheme API:
    // Windows' personalisation setting is read, on other desktops the GTK
    // theme variant, the desktop's colour scheme, then GTK's settings files;
    // failing those, the palette the platform gave before the application set its own.
    static bool systemIsDark();
    // Drops what was read of the desktop's setting; the next read asks again.
    static void forgetSystemSetting();
    // Changes when the desktop's setting, asked in the background at start
    // (the last answer standing in meanwhile), turned out different.
    static Observable<quint64>& systemSettingRead();
    // What the GTK setting says (`GTK_THEME`, then settings.ini under
    // `configDir`), or nothing when neither tells.
    static std::optional<bool> gtkPrefersDark(const QString& gtkThemeEnv, const QString& configDir);
    // What the desktop's colour-scheme setting says ("'prefer-dark'" as
    // `gsettings get org.gnome.desktop.interface color-scheme` prints it), or
    // nothing for "'default'" or anything else.
    static std::optional<bool> colorSchemePrefersDark(const QString& gsettingsOutput);
    // Records the platform's palette; call before the application's palette is set.
    static void capturePlatformPalette();
    static void setSystemDarkForTest(std::optional<bool> dark);

    static QString storedText(ThemeMode mode);
};
