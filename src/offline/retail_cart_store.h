#pragma once
#include "core/json.h"

#include <QString>
#include <optional>
#include <vector>

// The retail cart while the sale screen is closed (the operator switched tabs).
// Memory only: a cart does not outlive the process or a sign-out.
// Lines and held carts are the maps the sale screen builds.
class RetailCartStore {
public:
    static std::vector<Json>& cart();
    static std::vector<Json>& heldCarts();
    static double billDiscount();
    static void setBillDiscount(double discount);
    static std::optional<QString> selectedCustomerId();
    static void setSelectedCustomerId(std::optional<QString> id);
    static QString paymentMethod();
    static void setPaymentMethod(const QString& method);
    // The client id of the bill in the cart, fixed when the bill starts (its
    // first line) and kept while the cart holds it, held copies included: the
    // same bill confirmed again goes with it, a new bill gets a new one.
    // Empty while the cart is empty.
    static QString billId();
    static void setBillId(const QString& id);
    // The bill's id, made now when it has none.
    static QString ensureBillId();

    // Empty cart and held carts, no discount, no customer, method "cash".
    static void clear();
};
