#pragma once
#include "offline/retail_cart_store.h"
#include "restaurant/shop/restaurant_shop.h"

#include <optional>

// Registers every named route of the application on the navigator.
void registerAppRoutes();

// What outlives the shop sessions of the process, handed to each session the
// routes make: what the alerts have seen, and the retail cart of a session
// the server ended, which the next session takes.
struct AppLasting {
    RestaurantShop::Lasting restaurant;
    std::optional<RetailCartStore> cartOfEndedSession;

    // As at a new start of the process (tests).
    void forget()
    {
        restaurant.forget();
        cartOfEndedSession.reset();
    }
};
AppLasting& appLasting();
