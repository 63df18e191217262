#pragma once
#include "core/json.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The retail cart while the sale screen is closed (the operator switched tabs).
// Memory only: one lives in each signed-in shop and goes with it, so a cart
// does not outlive the process or a sign-out. Copies are handles on the same
// cart: the sale screen holds one, and a checkout that outlives its screen
// still takes the sold lines out. Lines and held carts are the maps the sale
// screen builds. A new store is empty, with no discount, no customer and
// method "cash".
class RetailCartStore {
public:
    RetailCartStore();

    std::vector<Json>& cart() const;
    std::vector<Json>& heldCarts() const;
    double billDiscount() const;
    void setBillDiscount(double discount) const;
    std::optional<QString> selectedCustomerId() const;
    void setSelectedCustomerId(std::optional<QString> id) const;
    QString paymentMethod() const;
    void setPaymentMethod(const QString& method) const;
    // The client id of the bill in the cart, fixed when the bill starts (its
    // first line) and kept while the cart holds it, held copies included: the
    // same bill confirmed again goes with it, a new bill gets a new one.
    // Empty while the cart is empty.
    QString billId() const;
    void setBillId(const QString& id) const;
    // The bill's id, made now when it has none.
    QString ensureBillId() const;

    // Whether the two are handles on the same cart.
    bool sameCartAs(const RetailCartStore& other) const { return _s == other._s; }

private:
    struct State;
    std::shared_ptr<State> _s;
};
