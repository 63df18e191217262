/*
 * Decides whether the program is drawn dark or light. load and set put the chosen mode into the
 * observable value(), and isDark answers from it or, for System, from systemIsDark. That tries the
 * test override, then the platform's own settings, then the application palette. On Unix other
 * than macOS the desktop's colour scheme is cached for the process, with the last answer stored
 * between runs; a background query refreshes it and bumps systemSettingRead() when the answer
 * differs.
 */
#include "look/app_theme_mode.h"

#include "core/display_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {
// An empty testSystemDark means no override; an empty platformPaletteDark means the palette has
// not been captured yet.
struct AppThemeModeState {
    std::optional<bool> testSystemDark;
    std::optional<bool> platformPaletteDark;
};
AppThemeModeState& appThemeModeState()
{
    static AppThemeModeState s;
    return s;
}
}  // namespace

Observable<ThemeMode>& AppThemeMode::value()
{
    static Observable<ThemeMode> v(ThemeMode::System);
    return v;
}

QString AppThemeMode::storedText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

void AppThemeMode::load()
{
    const QString t = DisplaySettings::themeMode();
    // Any text other than "dark" and "light" falls back to System.
    value().set(t == QLatin1String("dark")        ? ThemeMode::Dark
                    : t == QLatin1String("light") ? ThemeMode::Light
                                                  : ThemeMode::System);
}

QCoro::Task<> AppThemeMode::set(ThemeMode mode)
{
    // Observers get the new mode before it is stored.
    value().set(mode);
    DisplaySettings::setThemeMode(storedText(mode));  // a failed write lasts for this run only
    co_return;
}

void AppThemeMode::capturePlatformPalette()
{
    // The first capture stays for the whole run. It has to happen before the program applies a
    // palette of its own, or that one would be taken for the platform's.
    if (appThemeModeState().platformPaletteDark)
        return;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // A window darker than its text means a dark theme; equal lightness counts as light.
    appThemeModeState().platformPaletteDark = window.lightness() < text.lightness();
}

void AppThemeMode::setSystemDarkForTest(std::optional<bool> dark) { appThemeModeState().testSystemDark = dark; }

// A theme text that is not empty gets a definite answer: "Adwaita:dark" is dark, "Adwaita" is
// light. The config files are consulted only when it is empty.
std::optional<bool> AppThemeMode::gtkPrefersDark(const QString& gtkThemeEnv, const QString& configDir)
{
    // GTK_THEME names a theme and an optional variant: "Adwaita:dark".
    if (!gtkThemeEnv.isEmpty())
        return gtkThemeEnv.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive) ||
            gtkThemeEnv.contains(QLatin1String("-dark"), Qt::CaseInsensitive);
    if (configDir.isEmpty())
        return std::nullopt;
    // The GTK 3 file counts only if the GTK 4 one is missing or settles nothing.
    for (const char* sub : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
        const QString path = QDir(configDir).filePath(QLatin1String(sub));
        if (!QFile::exists(path))
            continue;
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        const QVariant prefer = ini.value(QStringLiteral("gtk-application-prefer-dark-theme"));
        // A true value settles it, but a false one does not yet, as the theme itself may be dark:
        // 0 with "Adwaita-dark" still gives dark.
        if (prefer.isValid()) {
            const QString t = prefer.toString().trimmed().toLower();
            if (t == QLatin1String("1") || t == QLatin1String("true"))
                return true;
        }
        const QString name = ini.value(QStringLiteral("gtk-theme-name")).toString();
        if (!name.isEmpty())
            return name.contains(QLatin1String("dark"), Qt::CaseInsensitive);
        // The preference is present but not true and no theme is named, so the answer is light.
        if (prefer.isValid())
            return false;
    }
    return std::nullopt;
}

std::optional<bool> AppThemeMode::colorSchemePrefersDark(const QString& gsettingsOutput)
{
    // gsettings prints the value in single quotes, which must go before comparing. Other values,
    // such as 'default', give no answer, so the caller moves on to the next source.
    const QString t = gsettingsOutput.trimmed().remove(QLatin1Char('\'')).toLower();
    if (t == QLatin1String("prefer-dark"))
        return true;
    if (t == QLatin1String("prefer-light"))
        return false;
    return std::nullopt;
}

namespace {
// "none" records that the desktop was asked and gave no preference, which differs from having
// nothing stored.
QString schemeText(std::optional<bool> dark)
{
    return !dark ? QStringLiteral("none") : *dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The outer optional is empty when the text is not recognised; the inner one is empty when the
// stored answer was no preference.
std::optional<std::optional<bool>> schemeFromText(const QString& t)
{
    if (t == QLatin1String("dark"))
        return std::optional<bool>(true);
    if (t == QLatin1String("light"))
        return std::optional<bool>(false);
    // Built in place, because a plain std::nullopt would empty the outer optional instead.
    if (t == QLatin1String("none"))
        return std::optional<std::optional<bool>>(std::in_place, std::nullopt);
    return std::nullopt;
}

QStringList schemeArguments()
{
    return {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")};
}

std::optional<bool> answerOf(QProcess& p)
{
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return AppThemeMode::colorSchemePrefersDark(QString::fromUtf8(p.readAllStandardOutput()));
}

// The desktop's colour scheme (GNOME 42 and later keep it here, not in GTK's files).
std::optional<bool> queryDesktopColorScheme()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(gsettings, schemeArguments());
    // A child that has not finished after 500 ms is killed and counts as giving no preference.
    if (!p.waitForFinished(500)) {
        p.kill();
        p.waitForFinished(100);
        return std::nullopt;
    }
    return answerOf(p);
}

// Asked once, and again only after the platform reports a theme change, so
// that reading the mode never waits on a child process.
std::optional<std::optional<bool>>& cachedDesktopColorScheme()
{
    static std::optional<std::optional<bool>> cached;
    return cached;
}

void remember(std::optional<bool> scheme)
{
    DisplaySettings::rememberDesktopScheme(schemeText(scheme));
}

// Asks the desktop again without waiting; a different answer replaces the
// remembered one and is announced.
void refreshInBackground()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty() || !QCoreApplication::instance())
        return;
    // Owned by the application, so it is also deleted if the program ends before the answer comes.
    auto* p = new QProcess(QCoreApplication::instance());
    QObject::connect(p, &QProcess::finished, p, [p] {
        const std::optional<bool> fresh = answerOf(*p);
        p->deleteLater();
        auto& cached = cachedDesktopColorScheme();
        remember(fresh);
        // If the cache was cleared while the child ran, even an unchanged answer is stored and
        // announced.
        if (cached && *cached == fresh)
            return;
        cached = fresh;
        AppThemeMode::systemSettingRead().bump(AppThemeMode::systemSettingRead().value() + 1);
    });
    // A process that fails to start never emits finished, so it is deleted here; after other
    // errors deletion is left to the handler above.
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            p->deleteLater();
    });
    p->start(gsettings, schemeArguments());
}

std::optional<bool> desktopColorScheme()
{
    auto& cached = cachedDesktopColorScheme();
    if (cached)
        return *cached;
    // The last answer now, the desktop's own a moment later: the first frame
    // does not wait for a child process.
    const auto stored = DisplaySettings::desktopScheme();
    // With no stored answer, or one that is not recognised, the code falls through to the query
    // that waits.
    if (const auto last = stored ? schemeFromText(*stored) : std::nullopt) {
        // Filled before the refresh starts, so the new answer is compared with the one in use.
        cached = *last;
        refreshInBackground();
        return *cached;
    }
    cached = queryDesktopColorScheme();
    remember(*cached);
    return *cached;
}
}  // namespace

// The next read starts again from the stored answer and launches another background query.
void AppThemeMode::forgetSystemSetting() { cachedDesktopColorScheme().reset(); }

Observable<quint64>& AppThemeMode::systemSettingRead()
{
    static Observable<quint64> v(0);
    return v;
}

bool AppThemeMode::systemIsDark()
{
    if (appThemeModeState().testSystemDark)
        return *appThemeModeState().testSystemDark;
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // A value of 0 means dark apps; when the value is missing, the palette below decides.
    if (light.isValid())
        return light.toInt() == 0;
#elif defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    // Dereferencing relies on gtkPrefersDark answering for every theme text that is not empty.
    if (!gtkTheme.isEmpty())
        return *gtkPrefersDark(gtkTheme, QString());
    if (const auto scheme = desktopColorScheme())
        return *scheme;
    if (const auto gtk = gtkPrefersDark(QString(), config))
        return *gtk;
#endif
    // The last resort: captures the palette now unless an earlier call already did.
    capturePlatformPalette();
    return appThemeModeState().platformPaletteDark.value_or(false);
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
    return systemIsDark();
}
