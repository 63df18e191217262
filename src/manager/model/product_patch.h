#pragma once
#include "manager/model/manager_catalog.h"

#include <QString>
#include <optional>

// What the product edit dialog holds: the row as the view has it, the inputs
// filled from it once, and the values computed while the manager types.
struct ProductEdit {
    ManagerProduct p;
    bool restaurant = false;
    double origStock = 0;
    bool hasBarcode = false;  // the row has a "barcode" key, even null
    bool loose = false;       // allow_loose_sale read with json::flagOf
    bool sizes = false;       // restaurant and S, M or L above 0

    QString name, sku, barcode, stock, sell, cost, loosePrice, s, m, l, xl;

    static ProductEdit from(const ManagerProduct& product, bool restaurant);

    // The stock input read as a number, else the current stock.
    double newStock() const;
    // newStock − origStock, to whole paise.
    double diff() const;
    // "+2.5" for a rise, "-3" for a fall, "" when unchanged.
    QString diffTag() const;
    // Selling price − buying cost when both read as numbers and the price is not 0.
    std::optional<double> margin() const;
    // A quantity in the row's unit ("2 bags, 25 Kg").
    QString fmtQty(double q) const;
    // The stock input after "+" (step 1) or "−" (step −1).
    QString stepped(int step) const;

    // The PATCH body (key order and rules of the server's product update).
    Json patch() const;
};

// The saved product of an update reply: its "product" object; nothing (and
// `error` set) when the reply has none, so a save is never taken as done blindly.
std::optional<ManagerProduct> savedProduct(const Json& reply, QString* error = nullptr);
