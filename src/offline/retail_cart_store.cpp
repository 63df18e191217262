#include "offline/retail_cart_store.h"

namespace {

struct CartState {
    std::vector<Json> cart;
    std::vector<Json> heldCarts;
    double billDiscount = 0.0;
    std::optional<QString> customerId;
    QString paymentMethod = QStringLiteral("cash");
};

CartState& state()
{
    static CartState s;
    return s;
}

}  // namespace

std::vector<Json>& RetailCartStore::cart() { return state().cart; }
std::vector<Json>& RetailCartStore::heldCarts() { return state().heldCarts; }
double RetailCartStore::billDiscount() { return state().billDiscount; }
void RetailCartStore::setBillDiscount(double discount) { state().billDiscount = discount; }
std::optional<QString> RetailCartStore::selectedCustomerId() { return state().customerId; }
void RetailCartStore::setSelectedCustomerId(std::optional<QString> id) { state().customerId = std::move(id); }
QString RetailCartStore::paymentMethod() { return state().paymentMethod; }
void RetailCartStore::setPaymentMethod(const QString& method) { state().paymentMethod = method; }

void RetailCartStore::clear() { state() = CartState{}; }
