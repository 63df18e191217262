/*
 * Keeps the retail cart in one shared state object that each copy of the store points to, so a
 * change through one handle shows in the others.
 */
#include "offline/retail_cart_store.h"

#include <QUuid>

struct RetailCartStore::State {
    std::vector<Json> cart;
    std::vector<Json> heldCarts;
    double billDiscount = 0.0;
    std::optional<QString> customerId;
    QString paymentMethod = QStringLiteral("cash");
    QString billId;
};

RetailCartStore::RetailCartStore() : _s(std::make_shared<State>()) {}

// Const covers the handle, not the cart: callers get the live list and can change it.
std::vector<Json>& RetailCartStore::cart() const { return _s->cart; }
std::vector<Json>& RetailCartStore::heldCarts() const { return _s->heldCarts; }
double RetailCartStore::billDiscount() const { return _s->billDiscount; }
void RetailCartStore::setBillDiscount(double discount) const { _s->billDiscount = discount; }
std::optional<QString> RetailCartStore::selectedCustomerId() const { return _s->customerId; }
void RetailCartStore::setSelectedCustomerId(std::optional<QString> id) const { _s->customerId = std::move(id); }
QString RetailCartStore::paymentMethod() const { return _s->paymentMethod; }
void RetailCartStore::setPaymentMethod(const QString& method) const { _s->paymentMethod = method; }

QString RetailCartStore::billId() const { return _s->billId; }
void RetailCartStore::setBillId(const QString& id) const { _s->billId = id; }
QString RetailCartStore::ensureBillId() const
{
    // A reference, so the new id is stored in the shared state and later calls through any copy
    // return the same one until setBillId changes it.
    QString& id = _s->billId;
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}
