#include "shell/first_screen.h"

#include "core/prefs_store.h"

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
    return chooseFirstScreen(store.getString(QStringLiteral("auth_token")).value_or(QString()),
                             store.getInt(QStringLiteral("restaurant_mode")).value_or(0));
}
