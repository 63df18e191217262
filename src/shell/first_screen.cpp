#include "shell/first_screen.h"

#include "session/account/shop_session.h"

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

FirstScreen chooseFirstScreen()
{
    // A token that cannot be opened (lost or new key) is no session: sign in again.
    return chooseFirstScreen(ShopSession::storedAuthToken().value_or(QString()),
                             ShopSession::storedAccount().restaurantMode);
}
