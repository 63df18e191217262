#include "restaurant/model/offline_upload.h"

#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>

namespace offlineupload {

namespace {

    bool isLocal(const Json& customer, const QString& mobile)
    {
        return customer.is_object() && json::member(customer, "id").is_null() &&
            json::textOf(json::member(customer, "mobile")) == mobile;
    }

    bool hasNoCustomerId(const Json& sale)
    {
        const Json& id = json::member(sale, "customer_id");
        if (id.is_null())
            return true;
        const QString t = json::textOf(id).trimmed();
        return t.isEmpty() || t == QLatin1String("0");
    }

    // Read, change and write one stored list in one step.
    template <typename F> void patchStoredList(PrefsStore& store, const QString& key, F&& change)
    {
        if (!store.contains(key))
            return;
        Json list = OfflineSalesSync::_read(store, key);
        if (!list.is_array())
            return;
        bool changed = false;
        for (Json& entry : list)
            changed = change(entry) || changed;
        if (changed)
            store.setString(key, json::toQ(json::dump(list)));
    }

}  // namespace

std::optional<Json> serverCustomerByMobile(const Json& customers, const QString& mobile)
{
    if (!customers.is_array() || mobile.trimmed().isEmpty())
        return std::nullopt;
    for (const Json& c : customers)
        if (c.is_object() && !json::member(c, "id").is_null() && json::textOf(json::member(c, "mobile")) == mobile)
            return c;
    return std::nullopt;
}

bool patchSale(Json& sale, const QString& mobile, const Json& serverCustomer)
{
    if (!sale.is_object() || mobile.isEmpty() || !hasNoCustomerId(sale))
        return false;
    if (json::textOf(json::member(sale, "customer_mobile")) != mobile)
        return false;
    sale["customer_id"] = json::member(serverCustomer, "id");
    return true;
}

void patchStoredSales(PrefsStore& store, const QString& mobile, const Json& serverCustomer)
{
    if (mobile.isEmpty() || json::member(serverCustomer, "id").is_null())
        return;
    patchStoredList(store, QString::fromLatin1(OfflineSalesSync::kKey),
                    [&](Json& sale) { return patchSale(sale, mobile, serverCustomer); });
    patchStoredList(store, QStringLiteral("pending_payment_sales"), [&](Json& entry) {
        return entry.is_object() && entry.contains("payload") && patchSale(entry["payload"], mobile, serverCustomer);
    });
}

void patchLocalCustomer(ResPosScreenState& s, PrefsStore& store, const QString& mobile, const Json& serverCustomer)
{
    if (mobile.isEmpty() || json::member(serverCustomer, "id").is_null())
        return;
    if (s.customers.is_array())
        for (Json& c : s.customers)
            if (isLocal(c, mobile)) {
                c = serverCustomer;
                break;
            }
    if (isLocal(s.selectedCustomer, mobile))
        s.selectedCustomer = serverCustomer;
    QStringList tickets;
    for (auto it = s.tableCustomers.begin(); it != s.tableCustomers.end(); ++it)
        if (isLocal(*it, mobile))
            tickets << json::toQ(it.key());
    for (const QString& t : tickets) {
        if (s.sync)
            s.sync->_setTableCustomer(t, serverCustomer);
        else
            s.tableCustomers[json::toStd(t)] = serverCustomer;
    }
    if (s.pendingPayments.is_array())
        for (Json& entry : s.pendingPayments)
            if (entry.is_object() && entry.contains("payload"))
                patchSale(entry["payload"], mobile, serverCustomer);
    patchStoredSales(store, mobile, serverCustomer);
}

QCoro::Task<> _syncOfflineCustomers(ResPosScreenState& s, PrefsStore& store)
{
    const QString key = QString::fromLatin1(offlinecustomers::kKey);
    if (!store.contains(key))
        co_return;
    const Json queue = offlinecustomers::read(store);
    if (queue.empty()) {
        store.remove(key);
        co_return;
    }
    QPointer<ResPosScreenState> screen(&s);
    const ApiService api = s.api;
    Json stays = Json::array();
    bool uploaded = false;
    for (const Json& element : queue) {
        const QString name = json::textOf(json::member(element, "name"));
        const QString mobile = json::textOf(json::member(element, "mobile"));
        const Json reply = co_await api.createCustomer(name, mobile);
        if (json::member(reply, "success") == Json(true)) {
            uploaded = true;
            Json customer = json::member(reply, "customer");
            if (customer.is_object()) {
                const Json& m = json::member(customer, "mobile");
                if (m.is_null() || json::textOf(m).isEmpty())
                    customer["mobile"] = json::toStd(mobile);
                // The queued sales get the id even when the screen has gone meanwhile.
                if (screen)
                    patchLocalCustomer(s, store, mobile, customer);
                else
                    patchStoredSales(store, mobile, customer);
            }
            continue;
        }
        const QString message = json::textOf(json::member(reply, "message"));
        if (json::member(reply, "reached") == Json(false)) {
            stays.push_back(element);
            continue;
        }
        // Refused, most often as a duplicate mobile: an earlier upload made the
        // customer but its answer never reached the queue. Adopt the server's.
        std::optional<Json> known = screen ? serverCustomerByMobile(s.customers, mobile) : std::nullopt;
        if (!known && !mobile.isEmpty()) {
            const auto data = co_await api.fetchResPosData();
            if (!data) {
                stays.push_back(element);  // asked again next time
                continue;
            }
            known = serverCustomerByMobile(json::member(*data, "customers"), mobile);
        }
        if (known) {
            uploaded = true;
            if (screen)
                patchLocalCustomer(s, store, mobile, *known);
            else
                patchStoredSales(store, mobile, *known);
            continue;
        }
        qCInfo(lcRestaurant) << "queued customer refused by the server:" << message;
    }
    co_await writeBackCustomerQueue(store, queue, stays);
    if (uploaded && screen) {
        MasterDataLoader::cacheCustomers(s.customers);
        if (s.mounted)
            s.rebuild();
    }
}

QCoro::Task<> syncOfflineData(ResPosScreenState& s)
{
    if (s.isSyncingOffline)
        co_return;
    s.isSyncingOffline = true;
    QPointer<ResPosScreenState> screen(&s);
    co_await _syncOfflineCustomers(s, PrefsStore::instance());
    if (!screen)
        co_return;
    const auto synced = co_await OfflineSalesSync::run(s.api);
    if (!screen)
        co_return;
    if (synced && !synced->isEmpty()) {
        for (const QString& t : *synced)
            s.offlineSaleTickets.remove(t);
        if (s.mounted) {
            if (s.sync)
                s.sync->_pollLiveCarts();
            s.notify(QStringLiteral("Offline sales synced!"), ResPosScreenState::kGreen);
        }
    }
    s.isSyncingOffline = false;
}

}  // namespace offlineupload
