/*
 * Defines the log category that the restaurant checkout writes to.
 */
#include "restaurant/model/restaurant_log.h"

Q_LOGGING_CATEGORY(lcRestaurant, "pos.restaurant")
