/*
 * Sends what was made offline in a fixed order: customers, then sales, then unconfirmed account
 * entries. Customers go first because a queued sale that knows its customer by mobile alone gets
 * the server's id written in before it is sent. uploadQueued runs this chain, and a flag shared by
 * the process lets one run through at a time. A CustomerHolder carries new ids back to the calling
 * screen, which may close while replies are awaited. syncOfflineData starts the chain for the
 * order screen, then puts refused lines back on their tickets and shows the notices.
 */
#include "restaurant/model/offline_upload.h"

#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>
#include <QUuid>

namespace offlineupload {

namespace {

    // Local means without a server id. The mobile is compared as exact text, so "98 76" and "9876"
    // are different customers.
    bool isLocal(const Json& customer, const QString& mobile)
    {
        return customer.is_object() && json::member(customer, "id").is_null() &&
            json::textOf(json::member(customer, "mobile")) == mobile;
    }

    // Missing, null, blank and zero ids all count as none: 0 or " " gives true, 17 gives false.
    // patchSale relies on this to leave a sale alone once it has a real id.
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
        // change stands before the || so that it runs for each entry; the other way round, the
        // first hit would skip the rest of the list.
        for (Json& entry : list)
            changed = change(entry) || changed;
        // An untouched list is not written back.
        if (changed)
            store.setString(key, json::toQ(json::dump(list)));
    }

}  // namespace

std::optional<Json> serverCustomerByMobile(const Json& customers, const QString& mobile)
{
    if (!customers.is_array() || mobile.trimmed().isEmpty())
        return std::nullopt;
    // The first match wins when several customers share the mobile. Entries without an id are
    // passed over, so a local customer is never handed out as the server's.
    for (const Json& c : customers)
        if (c.is_object() && !json::member(c, "id").is_null() && json::textOf(json::member(c, "mobile")) == mobile)
            return c;
    return std::nullopt;
}

bool adoptLocal(Json& held, const QString& mobile, const Json& serverCustomer)
{
    if (!isLocal(held, mobile))
        return false;
    held = serverCustomer;
    return true;
}

bool adoptLocalIn(Json& list, const QString& mobile, const Json& serverCustomer)
{
    if (list.is_array())
        for (Json& c : list)
            if (adoptLocal(c, mobile, serverCustomer))
                return true;
    return false;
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
    // Without an id there is nothing to give: patchSale would write null into the matching sales.
    if (mobile.isEmpty() || json::member(serverCustomer, "id").is_null())
        return;
    QList<Json> changed;
    // Each row is a copy, so patching it does not touch the queue. Just the rows that changed are
    // handed to replace.
    for (Json sale : ResQueue::rows(ResQueue::Sales))
        if (patchSale(sale, mobile, serverCustomer))
            changed << std::move(sale);
    ResQueue::replace(ResQueue::Sales, changed);
    // A pending bill keeps its sale under "payload", so the patch goes one level down and the rest
    // of the entry stays as it is.
    patchStoredList(store, QString::fromLatin1(pendingstore::kKey), [&](Json& entry) {
        return entry.is_object() && entry.contains("payload") && patchSale(entry["payload"], mobile, serverCustomer);
    });
}

namespace {
    // The order screen's customers in memory: its list, the selected customer,
    // the tickets' customers and the pending bills shown.
    void patchScreenCustomers(ResPosScreenState& s, TicketSync& sync, const QString& mobile, const Json& serverCustomer)
    {
        s.shopData.updateCustomers([&](Json& list) { adoptLocalIn(list, mobile, serverCustomer); });
        adoptLocal(s.selectedCustomer, mobile, serverCustomer);
        // The ticket names are collected first, so that no iterator into tableCustomers is held
        // while _setTableCustomer runs.
        QStringList tickets;
        for (auto it = s.tableCustomers.begin(); it != s.tableCustomers.end(); ++it)
            if (isLocal(*it, mobile))
                tickets << json::toQ(it.key());
        for (const QString& t : tickets)
            sync._setTableCustomer(t, serverCustomer);
        if (s.pendingPayments.is_array())
            for (Json& entry : s.pendingPayments)
                if (entry.is_object() && entry.contains("payload"))
                    patchSale(entry["payload"], mobile, serverCustomer);
    }

    CustomerHolder orderScreenHolder(ResPosScreenState& s, TicketSync& ticketSync)
    {
        // The hooks are called after replies were awaited, when the screen may be gone. They hold
        // guarded pointers and test them on each call instead of keeping the references.
        QPointer<ResPosScreenState> screen(&s);
        QPointer<TicketSync> sync(&ticketSync);
        CustomerHolder h;
        h.known = [screen](const QString& mobile) -> std::optional<Json> {
            return screen ? serverCustomerByMobile(screen->shopData.customers(), mobile) : std::nullopt;
        };
        h.adopt = [screen, sync](const QString& mobile, const Json& customer) {
            if (screen && sync)
                patchScreenCustomers(*screen, *sync, mobile, customer);
        };
        h.adopted = [screen] {
            if (!screen)
                return;
            // Runs once after the whole replay, so the customer list is cached and the screen
            // rebuilt a single time however many customers got ids. The cache is written even when
            // the screen is not mounted.
            MasterDataLoader::cacheCustomers(screen->menuCache, screen->shopData.customers());
            if (screen->mounted)
                screen->rebuild();
        };
        return h;
    }

    struct UploadState {
        bool running = false;
        quint64 generation = 0;
    };
    UploadState& offlineUploadState()
    {
        static UploadState state;
        return state;
    }

    // Ends an upload on every way out (unless a test forgot it meanwhile).
    struct UploadGuard {
        // The generation tells whose flag it is. Say a run takes 1, resetForTest moves the count
        // to 2 and clears the flag, and a new run takes 3: when the first run ends, 1 is not 3, so
        // the flag of the new run stays set.
        quint64 generation = ++offlineUploadState().generation;
        UploadGuard() { offlineUploadState().running = true; }
        ~UploadGuard()
        {
            if (offlineUploadState().generation == generation)
                offlineUploadState().running = false;
        }
    };
}  // namespace

void patchLocalCustomer(ResPosScreenState& s, TicketSync& sync, PrefsStore& store, const QString& mobile,
                        const Json& serverCustomer)
{
    if (mobile.isEmpty() || json::member(serverCustomer, "id").is_null())
        return;
    patchScreenCustomers(s, sync, mobile, serverCustomer);
    patchStoredSales(store, mobile, serverCustomer);
}

// api and holder are taken by value because the coroutine outlives the caller's statement. store
// is a reference and must live until the replay has ended.
QCoro::Task<> replayQueuedCustomers(ApiService api, PrefsStore& store, CustomerHolder holder)
{
    const QString key = QString::fromLatin1(offlinecustomers::kKey);
    if (!store.contains(key))
        co_return;
    const Json queue = offlinecustomers::read(store);
    if (queue.empty()) {
        store.remove(key);
        co_return;
    }
    const auto give = [&holder, &store](const QString& mobile, const Json& customer) {
        if (mobile.isEmpty() || json::member(customer, "id").is_null())
            return;
        // The queued sales get the id even when the screen has gone meanwhile.
        patchStoredSales(store, mobile, customer);
        if (holder.adopt)
            holder.adopt(mobile, customer);
    };
    Json stays = Json::array();
    bool uploaded = false;
    for (const Json& element : queue) {
        const QString name = json::textOf(json::member(element, "name"));
        const QString mobile = json::textOf(json::member(element, "mobile"));
        const Json reply =
            co_await api.createCustomer(name, mobile, std::nullopt, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Success must be the JSON value true; a missing field or the text "true" goes on to the
        // checks below.
        if (json::member(reply, "success") == Json(true)) {
            uploaded = true;
            Json customer = json::member(reply, "customer");
            if (customer.is_object()) {
                // A reply may leave out the mobile. The queued one is filled in, since later
                // lookups find the customer by it.
                const Json& m = json::member(customer, "mobile");
                if (m.is_null() || json::textOf(m).isEmpty())
                    customer["mobile"] = json::toStd(mobile);
                give(mobile, customer);
            }
            // A created customer leaves the queue even when the reply holds no customer object; no
            // id is handed out then.
            continue;
        }
        const QString message = json::textOf(json::member(reply, "message"));
        // An explicit false keeps the entry for the next run. A reply without the field counts as
        // an answer from the server and is treated as a refusal.
        if (json::member(reply, "reached") == Json(false)) {
            stays.push_back(element);
            continue;
        }
        // Refused, most often as a duplicate mobile: an earlier upload made the
        // customer but its answer never reached the queue. Adopt the server's.
        std::optional<Json> known = holder.known ? holder.known(mobile) : std::nullopt;
        // The full data is fetched when the screen does not know the customer. With an empty
        // mobile there is nothing to look up, so such a refusal is logged and leaves the queue.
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
            give(mobile, *known);
            continue;
        }
        qCInfo(lcRestaurant) << "queued customer refused by the server:" << message;
    }
    // Customers can be appended while the requests above are awaited, so the write-back gets the
    // list as it was read along with what stays.
    co_await writeBackCustomerQueue(store, queue, stays);
    if (uploaded && holder.adopted)
        holder.adopted();
}

QCoro::Task<std::optional<Uploaded>> uploadQueued(ApiService api, CustomerHolder holder)
{
    // Nothing is awaited between this test and the guard, so two callers on one thread cannot both
    // get past it.
    if (offlineUploadState().running)
        co_return std::nullopt;
    // Lives in the coroutine until it ends, so the flag stays set across the awaits below and is
    // cleared on each co_return.
    const UploadGuard guard;
    QCoro::Task<> customers = replayQueuedCustomers(api, PrefsStore::instance(), std::move(holder));
    co_await std::move(customers);
    Uploaded out;
    QCoro::Task<std::optional<QSet<QString>>> sales = OfflineSalesSync::run(api);
    const auto synced = co_await std::move(sales);
    // This run's refusals and those of uploads no screen saw.
    out.refusals = MoneyJournal::takeRefusalsToShow(QString::fromLatin1(MoneyJournal::kResSale));
    if (!synced)
        co_return std::nullopt;  // the background upload is sending them
    out.tables = *synced;
    // An unpaid bill's debit ("UNPAID-<bill>") booked: the bill is settled on
    // that account, in the write that ends the debit's record.
    QCoro::Task<QList<OutboxResult>> resending =
        Outbox::resendUnconfirmedAccountEntries([](PrefsStore& store, const OutboxResult& r) {
            // The prefix is 7 characters long, so "UNPAID-57" settles bill "57". Entries with
            // other ids settle nothing here.
            if (r.clientId.startsWith(QLatin1String("UNPAID-")))
                pendingstore::settle(store, {r.clientId.mid(7)});
        });
    const QList<OutboxResult> entries = co_await std::move(resending);
    for (const OutboxResult& r : entries)
        out.accountEntries << r.message;
    co_return out;
}

QString refusalNotice(const QStringList& refusals)
{
    if (refusals.isEmpty())
        return QString();
    // One reason is quoted however many sales were refused: three refusals give the count 3 and
    // the first one's reason, or "no reason given" when that is empty.
    const QString why = refusals.first().isEmpty() ? QStringLiteral("no reason given") : refusals.first();
    if (refusals.size() == 1)
        return QStringLiteral("The server refused a queued sale (%1). It is kept on this terminal as refused and is "
                              "not sent again.")
            .arg(why);
    return QStringLiteral("The server refused %1 queued sales (%2). They are kept on this terminal as refused and "
                          "are not sent again.")
        .arg(refusals.size())
        .arg(why);
}

bool isUploading() { return offlineUploadState().running; }

void resetForTest()
{
    // Moving the generation on keeps the guard of the forgotten run from clearing the flag of a
    // later one.
    ++offlineUploadState().generation;
    offlineUploadState().running = false;
}

QCoro::Task<> _syncOfflineCustomers(ResPosScreenState& s, TicketSync& sync, PrefsStore& store)
{
    QCoro::Task<> replay = replayQueuedCustomers(s.api, store, orderScreenHolder(s, sync));
    co_await std::move(replay);
}

QCoro::Task<> syncOfflineData(ResPosScreenState& s, TicketSync& sync)
{
    QPointer<ResPosScreenState> screen(&s);
    QPointer<TicketSync> poller(&sync);
    QCoro::Task<std::optional<Uploaded>> upload = uploadQueued(s.api, orderScreenHolder(s, sync));
    const auto done = co_await std::move(upload);
    // s and sync are references the screen may have taken with it during the await. Nothing of s
    // may be touched before this test, and the poller is tested separately wherever it is used.
    if (!screen)
        co_return;
    if (!done)
        co_return;
    if (!done->tables.isEmpty()) {
        for (const QString& t : done->tables)
            s.offlineQueuedTickets.remove(t);
        if (s.mounted) {
            if (poller)
                poller->_pollLiveCarts();
            s.notify(QStringLiteral("Offline sales synced!"), ResPosScreenState::kGreen);
        }
    }
    // A refused sale's lines go back on its ticket, whenever the till stopped.
    const auto returnedBefore = s.masterCarts.refusedReturned;
    const QStringList back = salerecovery::returnRefusedSales(s.masterCarts);
    // The record of returned refusals can change although no ticket got lines back; it must be
    // saved then too. With tickets in back the poller saves and syncs them, otherwise the carts
    // are saved here.
    if (returnedBefore != s.masterCarts.refusedReturned) {
        if (poller && !back.isEmpty()) {
            poller->_saveCartAndSync(back);
        } else {
            s.masterCarts.saveWithUnpushed();
        }
    }
    if (!back.isEmpty()) {
        s.rebuild();
        s.bumpCartVersion();
    }
    if (!done->refusals.isEmpty() && s.mounted) {
        QString text = refusalNotice(done->refusals);
        // Two tickets T1 and T4 end the notice with "Its items are back on T1, T4."
        if (!back.isEmpty())
            text += QStringLiteral(" Its items are back on ") + back.join(QStringLiteral(", ")) + QLatin1Char('.');
        s.notify(text, ResPosScreenState::kOrange, 6000);
    }
    if (!done->accountEntries.isEmpty() && s.mounted)
        s.notify(done->accountEntries.join(QLatin1Char('\n')), ResPosScreenState::kOrange, 8000);
}

}  // namespace offlineupload
