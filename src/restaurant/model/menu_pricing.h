#pragma once
#include "core/json.h"

#include <QHash>
#include <QString>

// Lines that reach this till from outside (another till, the server's live
// carts) are priced from the menu it loaded: a line's unit price is its
// size's price and the prices of the extras its notes name, as the chooser
// makes it. A price a cashier set with the price editor ("price_set": true)
// is kept, and so is a line whose product this menu does not list.
class MenuPrices {
public:
    static constexpr const char* kPriceSetKey = "price_set";

    // Indexes the menu by product id (the menu is kept by the caller).
    void reset(const Json& products, int version);
    int version() const { return _version; }
    // How many products the menu had when indexed.
    int count() const { return _count; }

    // The line priced from the menu; the line itself when it needs no change.
    Json pricedLine(const Json& line) const;
    // Each line priced; the list itself with an empty menu (nothing to price from).
    Json pricedLines(const Json& lines) const;

private:
    const Json* _products = nullptr;
    QHash<QString, int> _byId;
    int _version = -1;
    int _count = 0;
};
