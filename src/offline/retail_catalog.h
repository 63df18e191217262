#pragma once
#include "core/json.h"
#include "offline/retail_customer.h"

#include <QString>
#include <vector>

// One product of the server's retail catalogue. The map is kept as the server
// sent it (unknown keys survive a round trip through the cache); the readers
// take numbers as JSON numbers or numeric text.
struct RetailProduct {
    Json raw = Json::object();

    static RetailProduct fromJson(const Json& value);
    const Json& toJson() const { return raw; }

    const Json& id() const;
    QString idText() const;
    QString name() const;
    QString sku() const;
    QString barcode() const;
    QString unitType() const;
    // Loose units in one pack: 1 when absent, unreadable, not finite or not above 0.
    double unitWeight() const;
    double sellingPrice() const;
    // Price of one loose unit; 0 means not set.
    double pricePerSubUnit() const;
    double stockQuantity() const;
    // Only the number 1 or true: the text "1" does not allow a loose sale.
    bool allowLooseSale() const;

    void setStockQuantity(double quantity);
};

// The cached retail catalogue: {"products": [...], "customers": [...]}.
struct CatalogSnapshot {
    std::vector<RetailProduct> products;
    std::vector<Json> customers;  // as the server sent them; read each with RetailCustomer::fromJson

    // Lists that are missing or not lists read as empty; items that are not objects are skipped.
    static CatalogSnapshot fromJson(const Json& value);
    Json toJson() const;
};
