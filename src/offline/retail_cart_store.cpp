#include "offline/retail_cart_store.h"

#include <QUuid>

namespace {

struct CartState {
    std::vector<Json> cart;
    std::vector<Json> heldCarts;
    double billDiscount = 0.0;
    std::optional<QString> customerId;
    QString paymentMethod = QStringLiteral("cash");
    QString billId;
};

CartState& retailCartStoreState()
{
    static CartState s;
    return s;
}

}  // namespace

std::vector<Json>& RetailCartStore::cart() { return retailCartStoreState().cart; }
std::vector<Json>& RetailCartStore::heldCarts() { return retailCartStoreState().heldCarts; }
double RetailCartStore::billDiscount() { return retailCartStoreState().billDiscount; }
void RetailCartStore::setBillDiscount(double discount) { retailCartStoreState().billDiscount = discount; }
std::optional<QString> RetailCartStore::selectedCustomerId() { return retailCartStoreState().customerId; }
void RetailCartStore::setSelectedCustomerId(std::optional<QString> id)
{
    retailCartStoreState().customerId = std::move(id);
}
QString RetailCartStore::paymentMethod() { return retailCartStoreState().paymentMethod; }
void RetailCartStore::setPaymentMethod(const QString& method) { retailCartStoreState().paymentMethod = method; }

QString RetailCartStore::billId() { return retailCartStoreState().billId; }
void RetailCartStore::setBillId(const QString& id) { retailCartStoreState().billId = id; }
QString RetailCartStore::ensureBillId()
{
    QString& id = retailCartStoreState().billId;
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

void RetailCartStore::clear() { retailCartStoreState() = CartState{}; }
