/*
 * Reads and writes the display preferences through the one PrefsStore instance, each under its
 * fixed key. Values pass through unchecked, so a getter hands back whatever text or number is
 * stored. The desktop scheme alone asks first whether the store is open, so that a closed store
 * can be told from a missing entry.
 */
#include "core/display_settings.h"

#include "core/prefs_store.h"

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

QString DisplaySettings::themeMode() { return PrefsStore::instance().getString(key(kThemeMode)).value_or(QString()); }

bool DisplaySettings::setThemeMode(const QString& mode)
{
    return PrefsStore::instance().setString(key(kThemeMode), mode);
}

std::optional<QString> DisplaySettings::desktopScheme()
{
    const auto& store = PrefsStore::instance();
    if (!store.isOpen())
        return std::nullopt;
    return store.getString(key(kDesktopScheme)).value_or(QString());
}

void DisplaySettings::rememberDesktopScheme(const QString& scheme)
{
    auto& store = PrefsStore::instance();
    // A missing entry is unequal to any text, so even an empty scheme is stored the first time; an
    // unchanged one causes no write.
    if (store.isOpen() && store.getString(key(kDesktopScheme)) != scheme)
        store.setString(key(kDesktopScheme), scheme);
}

std::optional<double> DisplaySettings::uiScale() { return PrefsStore::instance().getDouble(key(kUiScale)); }

bool DisplaySettings::setUiScale(double scale) { return PrefsStore::instance().setDouble(key(kUiScale), scale); }

std::optional<QString> DisplaySettings::loginSkin() { return PrefsStore::instance().getString(key(kLoginSkin)); }

bool DisplaySettings::loginSkinChosen() { return PrefsStore::instance().contains(key(kLoginSkin)); }

bool DisplaySettings::setLoginSkin(const QString& skin)
{
    return PrefsStore::instance().setString(key(kLoginSkin), skin);
}

bool DisplaySettings::forgetLoginSkin() { return PrefsStore::instance().remove(key(kLoginSkin)); }
