#pragma once
#include <QString>
#include <optional>

// How this terminal shows itself: the theme, the scale, the last answer of
// the desktop's colour scheme and the sign-in screen's skin, as the
// preference store keeps them.
class DisplaySettings {
public:
    static constexpr const char* kThemeMode = "app_theme_mode";
    static constexpr const char* kDesktopScheme = "desktop_color_scheme";
    static constexpr const char* kUiScale = "ui_scale";
    static constexpr const char* kLoginSkin = "login_skin";

    // "dark", "light" or "system" as stored; empty when not stored.
    static QString themeMode();
    static bool setThemeMode(const QString& mode);

    // The desktop's colour scheme as last read ("dark", "light", "none"; empty
    // when not stored); nothing while the store is not open.
    static std::optional<QString> desktopScheme();
    // Stores it when the store is open and it differs.
    static void rememberDesktopScheme(const QString& scheme);

    static std::optional<double> uiScale();
    static bool setUiScale(double scale);

    // The skin chosen for the sign-in screen ("retail"), when one was chosen.
    static std::optional<QString> loginSkin();
    // Whether a skin was chosen (the key is there, whatever it holds).
    static bool loginSkinChosen();
    static bool setLoginSkin(const QString& skin);
    static bool forgetLoginSkin();
};
