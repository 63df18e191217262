#pragma once
// Add-ons of the manager console's products: raw materials, per-size add-on
// lists of a product, and the bulk add-ons page.
#include "shop.h"

// The account's raw materials (a few sample ones the first time).
Json& rawMaterialsOf(Shop& shop, const Json& account);
// Adds "addon_variants" and "addon_count" to a product as the manager list shows it.
void addAddonFields(const Json& stored, Json& shown);
// POST /products/addons, GET and POST /bulk-addons.
void registerManagerAddonRoutes(httplib::Server& server, Shop& shop);
