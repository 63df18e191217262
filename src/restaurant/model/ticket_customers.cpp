/*
 * Finds, creates and assigns the customer of a ticket. Picking and clearing write the change
 * twice, to the screen's selectedCustomer and to the ticket's entry through TicketSync, and then
 * rebuild. saveAndUse asks the server first and falls back to the offline queue; both ways end in
 * useCustomer, which also adds the customer to the shop's list and its cache. The creation is a
 * coroutine, so the selected ticket may change, or this object may be gone, before the reply
 * arrives.
 */
#include "restaurant/model/ticket_customers.h"

#include "offline/offline_vault.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

TicketCustomers::TicketCustomers(ResPosScreenState& state, TicketSync& sync, QObject* parent)
    : QObject(parent), s(state), _sync(sync)
{
}

Json TicketCustomers::filter(const Json& customers, const QString& q)
{
    Json out = Json::array();
    if (!customers.is_array())
        return out;
    const QString lower = q.toLower();
    for (const Json& c : customers) {
        if (q.isEmpty() || json::textOf(json::member(c, "name")).toLower().contains(lower) ||
            json::textOf(json::member(c, "mobile")).contains(q))
            out.push_back(c);
    }
    return out;
}

std::optional<QString> TicketCustomers::createModeMobile(const Json& filtered, const QString& q)
{
    // "9876543210" passes; "+919876543210" and "98765 43210" do not, as a sign or an inner space
    // breaks the match.
    static const QRegularExpression digits(QStringLiteral("^\\d{10,}$"));
    const QString t = q.trimmed();
    if (filtered.empty() && digits.match(t).hasMatch())
        return t;
    return std::nullopt;
}

void TicketCustomers::pick(const Json& customer)
{
    s.selectedCustomer = customer;
    _sync._setTableCustomer(s.selectedTable.name(), customer);
    s.rebuild();
}

void TicketCustomers::clearCustomer()
{
    s.selectedCustomer = Json();
    _sync._setTableCustomer(s.selectedTable.name(), Json());
    s.rebuild();
}

// The result is append's alone; the flush runs either way and does not change it.
bool TicketCustomers::_queueOfflineCustomer(const QString& name, const QString& mobile)
{
    const bool ok = offlinecustomers::append(name, mobile);
    OfflineVault::flush();
    return ok;
}

void TicketCustomers::useCustomer(const QString& ticket, const Json& customer)
{
    s.shopData.addCustomer(customer);
    // The creation may have outlasted a change of ticket: the customer goes to the ticket it was made for.
    if (ticket == s.selectedTable.name())
        s.selectedCustomer = customer;
    _sync._setTableCustomer(ticket, customer);
    // Runs after addCustomer, so the cached list already holds the new customer.
    MasterDataLoader::cacheCustomers(s.menuCache, s.shopData.customers());
    s.rebuild();
}

// The texts are taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<Json>> TicketCustomers::saveAndUse(QString name, QString mobile)
{
    if (name.isEmpty() || mobile.isEmpty() || _creating)
        co_return std::nullopt;
    _creating = true;
    // Taken before the wait, since the selection may be another ticket when the reply comes.
    const QString ticket = s.selectedTable.name();
    QPointer<TicketCustomers> self(this);
    // One id for every attempt of this save: a reply lost and sent again makes one customer.
    const Json reply =
        co_await s.api.createCustomer(name, mobile, std::nullopt, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Has to come before any member is touched: the pointer is null once the object was destroyed
    // during the wait.
    if (!self)
        co_return std::nullopt;
    _creating = false;
    Json customer;
    // Only a reply with "success" true counts as created; any other reply leads to the offline
    // queue below.
    if (json::member(reply, "success") == Json(true)) {
        customer = json::member(reply, "customer");
        // Nothing is queued in this case, because the server has already reported the customer as
        // created.
        if (!customer.is_object()) {
            qCWarning(lcRestaurant) << "customer created without a customer record in the reply";
            s.notify(QStringLiteral("The server created the customer but sent no record; reload the customers."),
                     ResPosScreenState::kOrange);
            co_return std::nullopt;
        }
        // The typed number fills in for a reply without one, so the ticket's customer still has a
        // mobile.
        const Json& m = json::member(customer, "mobile");
        if (m.is_null() || json::textOf(m).isEmpty())
            customer["mobile"] = json::toStd(mobile);
    } else {
        // The id is null because no server record stands behind this customer yet.
        customer = Json{{"id", nullptr}, {"name", json::toStd(name)}, {"mobile", json::toStd(mobile)}};
        // Queued before use: if it cannot be kept, the ticket is left without this customer.
        if (!_queueOfflineCustomer(name, mobile)) {
            s.notify(QStringLiteral("Could not keep the customer for upload. Try again."), ResPosScreenState::kRed);
            co_return std::nullopt;
        }
    }
    useCustomer(ticket, customer);
    co_return customer;
}

bool TicketCustomers::fabShown() const
{
    return TicketKind::ofTicket(s.selectedTable.name()).isSpecialTicket() && !s.currentCart().empty();
}

double TicketCustomers::bannerBalance() const
{
    return customerbalance::of(s.selectedCustomer, s.shopData.customers());
}
