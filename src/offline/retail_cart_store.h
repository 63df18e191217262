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

    // Empty cart and held carts, no discount, no customer, method "cash".
    static void clear();
};
