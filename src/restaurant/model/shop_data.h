#pragma once
#include "core/json.h"

#include <utility>

// The shop's data as last loaded, from the server or this till's cache. Only
// MasterDataLoader replaces it; the other features read it, and change the
// customer list only by the steps below.
class ShopData {
public:
    const Json& products() const { return _products; }
    // Goes up whenever `products` is replaced.
    int productsVersion() const { return _productsVersion; }
    const Json& tables() const { return _tables; }
    const Json& customers() const { return _customers; }
    const Json& taxRates() const { return _taxRates; }                // null or object
    const Json& businessDetails() const { return _businessDetails; }  // null or object

    // A customer made on this till joins the list.
    void addCustomer(const Json& customer)
    {
        if (!_customers.is_array())
            _customers = Json::array();
        _customers.push_back(customer);
    }
    // A change inside the listed customers (a balance, an id the server gave).
    template <typename Change> void updateCustomers(Change&& change) { std::forward<Change>(change)(_customers); }

    // Tests arrange the data without a load.
    void setProductsForTest(Json products)
    {
        _products = std::move(products);
        ++_productsVersion;
    }
    void setTablesForTest(Json tables) { _tables = std::move(tables); }
    void setCustomersForTest(Json customers) { _customers = std::move(customers); }
    void setTaxRatesForTest(Json rates) { _taxRates = std::move(rates); }
    void setBusinessDetailsForTest(Json business) { _businessDetails = std::move(business); }

private:
    friend class MasterDataLoader;
    Json _products = Json::array();
    int _productsVersion = 0;
    Json _tables = Json::array();
    Json _customers = Json::array();
    Json _taxRates;
    Json _businessDetails;
};
