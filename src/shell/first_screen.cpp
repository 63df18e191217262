#include "shell/first_screen.h"

#include "core/prefs_store.h"
#include "platform/secret_box.h"

QString FirstScreen::route() const
{
    switch (kind) {
    case RestaurantHome:
        return routes::kRestaurantHome;
    case RetailHome:
        return routes::kRetailHome;
    case Splash:
        break;
    }
    return routes::kSplash;
}

FirstScreen chooseFirstScreen(const QString& authToken, qint64 restaurantMode)
{
    if (authToken.isEmpty())
        return {FirstScreen::Splash, 0};
    if (restaurantMode == 1)
        return {FirstScreen::RestaurantHome, 0};
    return {FirstScreen::RetailHome, 1};
}

FirstScreen chooseFirstScreen(const PrefsStore& store)
{
    // A token that cannot be opened (lost or new key) is no session: sign in again.
    const auto stored = store.getString(QStringLiteral("auth_token"));
    const auto token = stored ? SecretBox::unseal(*stored) : std::nullopt;
    return chooseFirstScreen(token.value_or(QString()),
                             store.getInt(QStringLiteral("restaurant_mode")).value_or(0));
}
