#pragma once
#include "restaurant/shop/restaurant_shop.h"

// Registers every named route of the application on the navigator.
void registerAppRoutes();

// What outlives the shop sessions of the process (what the alerts have
// seen), handed to each session the routes make.
RestaurantShop::Lasting& appLasting();
