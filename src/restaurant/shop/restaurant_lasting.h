#pragma once
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"

// What outlives the sessions of a process, kept by app/ and handed to each
// restaurant session: what the alerts have seen, whether they are primed, the
// last chime. The first poll after the next restaurant sign-in announces what
// came in between.
struct RestaurantLasting {
    NewOrderAlertService::Memory newOrders;
    KitchenReadyAlertService::Memory kitchenReady;

    // As at a new start of the process (tests).
    void forget()
    {
        newOrders = {};
        kitchenReady = {};
    }
};
