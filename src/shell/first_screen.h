#pragma once
#include <QString>

// Route names of the three possible first screens (registered in app/).
namespace routes {
inline const QString kSplash = QStringLiteral("splash");
inline const QString kLogin = QStringLiteral("login");
inline const QString kRestaurantHome = QStringLiteral("restaurant_home");
inline const QString kRetailHome = QStringLiteral("retail_home");
}  // namespace routes

struct FirstScreen {
    enum Kind { Splash, RestaurantHome, RetailHome };
    Kind kind = Splash;
    int initialTab = 0;
    QString route() const;
};

// With a token: the restaurant home (tab 0) when restaurant_mode is 1, else
// the retail home on its POS tab (1). Without one: the splash.
FirstScreen chooseFirstScreen(const QString& authToken, qint64 restaurantMode);
// The same from the stored session (its account and opened token).
FirstScreen chooseFirstScreen();
