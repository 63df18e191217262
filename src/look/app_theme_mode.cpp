#include "look/app_theme_mode.h"

#include "core/prefs_store.h"

#include <QGuiApplication>
#include <QPalette>

Observable<ThemeMode>& AppThemeMode::value()
{
    static Observable<ThemeMode> v(ThemeMode::System);
    return v;
}

void AppThemeMode::loadFrom(const PrefsStore& store)
{
    const QString t = store.getString(QStringLiteral("app_theme_mode")).value_or(QStringLiteral("system"));
    value().set(t == QLatin1String("dark") ? ThemeMode::Dark : t == QLatin1String("light") ? ThemeMode::Light : ThemeMode::System);
}

bool AppThemeMode::isDark()
{
    switch (value().value()) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        break;
    }
    // Qt 6.4 has no colour-scheme API: judge the platform palette.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}
