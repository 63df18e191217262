#include "offline/outbox.h"

#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_lists.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "platform/clock.h"
#include "server/api_service.h"
#include "server/customer_transaction.h"
#include "server/res_expense_post.h"
#include "server/res_sale_post.h"
#include "session/account/shop_session.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// A NaN or an infinity would go out as null: such a body is never sent nor queued.
bool hasNonFinite(const Json& v)
{
    if (v.is_number_float())
        return !std::isfinite(v.get<double>());
    if (v.is_structured())
        for (const Json& e : v)
            if (hasNonFinite(e))
                return true;
    return false;
}

const QString kNotANumber =
    QStringLiteral("The amounts of this bill are not valid numbers; it was neither sent nor saved. Check the prices "
                   "and quantities.");

const QString kEntryOnItsWay = QStringLiteral("This entry is on its way to the server already.");

QSet<QString>& onItsWay()
{
    static QSet<QString> ids;
    return ids;
}

constexpr qint64 kRecoveredKeepMs = 24LL * 3600 * 1000;

// The row as the retail queues keep it.
Json queuedRowOf(const OutboxCommand& command)
{
    Json row = command.body;
    row["offline_id"] = json::toStd(command.clientId);
    if (command.kind == OutboxCommand::CashOut)
        row["is_cash_out"] = true;
    if (command.queuedExtras.is_object())
        for (auto it = command.queuedExtras.begin(); it != command.queuedExtras.end(); ++it)
            row[it.key()] = it.value();
    return row;
}

const char* inFlightKeyOf(const OutboxCommand& command)
{
    if (command.kind == OutboxCommand::AccountEntry)
        return Outbox::kAccountEntriesInFlightKey;
    if (command.kind == OutboxCommand::ResSale)
        return OfflineSalesSync::kInFlightKey;
    return command.kind == OutboxCommand::Sale ? Outbox::kSalesInFlightKey : Outbox::kPaymentsInFlightKey;
}

// A sale submitted again after a stop: the id of the recovered one it repeats (the mark is used up).
std::optional<QString> takeRecovered(const Json& sale)
{
    auto& store = PrefsStore::instance();
    const QString key = QString::fromLatin1(Outbox::kRecoveredKey);
    const Json marks = store.value(key);
    if (!marks.is_array() || marks.empty())
        return std::nullopt;
    const QString sig = Outbox::saleSignature(sale);
    const qint64 now = Clock::nowMs();
    std::optional<QString> found;
    Json kept = Json::array();
    for (const Json& m : marks) {
        if (!m.is_object() || now - json::intOr(json::member(m, "at")) > kRecoveredKeepMs)
            continue;
        if (!found && json::textOf(json::member(m, "sig")) == sig) {
            found = json::textOf(json::member(m, "offline_id"));
            continue;
        }
        kept.push_back(m);
    }
    if (kept != marks) {
        // Not awaited: the sale's own record, written next, carries it to the file.
        PrefsStore::Batch batch(store);
        if (kept.empty())
            store.remove(key);
        else
            store.setValue(key, kept);
        batch.commitInBackground();
    }
    return found;
}

constexpr qint64 kUnconfirmedEntryKeepMs = 24LL * 3600 * 1000;

// What makes two account entries the same entry.
QString accountEntrySignature(const Json& body)
{
    return json::textOf(json::member(body, "customer_id")) + QLatin1Char('|') +
        json::textOf(json::member(body, "type")) + QLatin1Char('|') + json::textOf(json::member(body, "amount")) +
        QLatin1Char('|') + json::textOf(json::member(body, "method")) + QLatin1Char('|') +
        json::textOf(json::member(body, "description"));
}

// The account entries the server may hold: the records of the last day.
Json unconfirmedAccountRecords(PrefsStore& store)
{
    Json kept = Json::array();
    const qint64 now = Clock::nowMs();
    for (const Json& e : moneylists::read(store, QString::fromLatin1(Outbox::kAccountEntriesInFlightKey)))
        if (now - json::intOr(json::member(e, "at")) <= kUnconfirmedEntryKeepMs)
            kept.push_back(e);
    return kept;
}

// An account entry about to go: it takes the id of the same entry left
// unconfirmed, and its record is written. Empty, or why it is not sent.
QString prepareAccountEntry(OutboxCommand& command)
{
    if (hasNonFinite(command.body))
        return kNotANumber;
    auto& store = PrefsStore::instance();
    const QString sig = accountEntrySignature(command.body);
    const Json records = unconfirmedAccountRecords(store);
    for (const Json& e : records) {
        if (accountEntrySignature(e) != sig)
            continue;
        const QString id = json::textOf(json::member(e, "offline_id"));
        if (id != command.clientId && !onItsWay().contains(id))
            qCInfo(lcOffline) << "outbox: account entry" << command.clientId << "repeats unconfirmed" << id
                              << "; it goes with that id";
        command.clientId = id;
        command.body["offline_id"] = json::toStd(id);
        break;
    }
    if (onItsWay().contains(command.clientId))
        return kEntryOnItsWay;
    Json row = command.body;
    row["at"] = Clock::nowMs();
    OfflineSalesSync::endInFlight(store, command.clientId, Outbox::kAccountEntriesInFlightKey);
    OfflineSalesSync::beginInFlight(store, row, Outbox::kAccountEntriesInFlightKey);
    return QString();
}

// Ends a command's in-flight record; the file is written on the store's worker.
QFuture<bool> landInBackground(const OutboxCommand& command)
{
    PrefsStore::Batch batch(PrefsStore::instance());
    Outbox::landed(command);
    return batch.commitInBackground();
}

}  // namespace

QList<Json> Outbox::unconfirmedAccountEntries(qint64 customerId)
{
    QList<Json> out;
    for (const Json& e : unconfirmedAccountRecords(PrefsStore::instance()))
        if (json::textOf(json::member(e, "customer_id")) == QString::number(customerId) &&
            !onItsWay().contains(json::textOf(json::member(e, "offline_id"))))
            out << e;
    return out;
}

OutboxCommand OutboxCommand::accountEntry(qint64 customerId, const std::optional<QString>& description,
                                          const QString& type, double amount, const QString& method,
                                          const QString& clientId)
{
    OutboxCommand c;
    c.kind = AccountEntry;
    c.clientId = clientId;
    c.body = Json{{"customer_id", customerId},
                  {"type", json::toStd(type)},
                  {"amount", amount},
                  {"description", description ? Json(json::toStd(*description)) : Json()},
                  {"method", json::toStd(method)},
                  {"offline_id", json::toStd(clientId)}};
    return c;
}

QString Outbox::saleSignature(const Json& sale)
{
    QStringList lines;
    const Json& cart = json::member(sale, "cart");
    if (cart.is_array())
        for (const Json& l : cart)
            lines << json::textOf(json::member(l, "id")) + QLatin1Char('|') +
                    json::textOf(json::member(l, "quantity")) + QLatin1Char('|') +
                    json::textOf(json::member(l, "price")) + QLatin1Char('|') +
                    json::textOf(json::member(l, "discount"));
    lines.sort();
    return lines.join(QLatin1Char(',')) + QLatin1Char('#') + json::textOf(json::member(sale, "total_amount")) +
        QLatin1Char('#') + json::textOf(json::member(sale, "discount")) + QLatin1Char('#') +
        json::textOf(json::member(sale, "customer_id"));
}

QCoro::Task<int> Outbox::recoverInFlight()
{
    auto& store = PrefsStore::instance();
    int n = 0;
    for (const char* key : {kSalesInFlightKey, kPaymentsInFlightKey}) {
        const QString k = QString::fromLatin1(key);
        const Json list = store.value(k);
        if (list.is_null())
            continue;
        Json kept = Json::array();
        Json marks = store.value(QString::fromLatin1(kRecoveredKey));
        if (!marks.is_array())
            marks = Json::array();
        const bool sales = key == kSalesInFlightKey;
        if (list.is_array())
            for (const Json& row : list) {
                const QString id = json::textOr(json::member(row, "offline_id"));
                if (!row.is_object() || id.isEmpty())
                    continue;
                if (onItsWay().contains(id)) {
                    kept.push_back(row);
                    continue;
                }
                try {
                    if (!co_await DatabaseHelper::queuedPayload(id)) {
                        if (sales)
                            co_await OfflineSync::queueSale(id, row);
                        else
                            co_await OfflineSync::queuePayment(id, row);
                        ++n;
                    }
                } catch (const std::exception& e) {
                    qCWarning(lcOffline) << "outbox: a request left in flight could not be queued:" << e.what();
                    kept.push_back(row);
                    continue;
                }
                if (sales)
                    marks.push_back(Json{{"offline_id", json::toStd(id)},
                                         {"sig", json::toStd(saleSignature(row))},
                                         {"at", Clock::nowMs()}});
            }
        if (sales && !marks.empty())
            store.setValue(QString::fromLatin1(kRecoveredKey), marks);
        // Re-read: a command may have started meanwhile.
        Json now = store.value(k);
        Json rest = kept;
        if (now.is_array())
            for (const Json& row : now)
                if (onItsWay().contains(json::textOr(json::member(row, "offline_id"))) &&
                    std::find(rest.begin(), rest.end(), row) == rest.end())
                    rest.push_back(row);
        if (rest.empty())
            store.remove(k);
        else
            store.setValue(k, rest);
    }
    if (n)
        qCInfo(lcOffline) << n << "retail request(s) left unanswered by a stopped till were queued";
    co_return n;
}

int Outbox::recoverRestaurantInFlight(const RecoveredSaleWriter& alsoWrite)
{
    auto& store = PrefsStore::instance();
    // One write: a sale is queued together with what its caller never wrote.
    PrefsStore::Batch batch(store);
    const QString key = QString::fromLatin1(OfflineSalesSync::kInFlightKey);
    int n = 0;
    if (store.contains(key)) {
        // A sale queued just before the till stopped is there already.
        const QString queueKey = QString::fromLatin1(OfflineSalesSync::kKey);
        Json queue = moneylists::read(store, queueKey);
        QSet<QString> queued;
        for (const Json& e : queue)
            queued.insert(json::textOf(json::member(e, "offline_id")));
        Json kept = Json::array();
        for (const Json& sale : moneylists::read(store, key)) {
            const QString id = json::textOf(json::member(sale, "offline_id"));
            if (onItsWay().contains(id)) {
                kept.push_back(sale);
                continue;
            }
            if (!queued.contains(id)) {
                queue.push_back(sale);
                queued.insert(id);
                ++n;
            }
            if (alsoWrite)
                alsoWrite(store, sale);
        }
        // The queue's text is made once, however many sales were left.
        if (n)
            moneylists::write(store, queueKey, queue);
        moneylists::write(store, key, kept);
        if (n)
            qCInfo(lcOffline) << n << "restaurant sale(s) left unanswered by a stopped till were queued";
    }
    n += expensequeue::recoverInFlight(store);
    // Account entries are not queued: what a stopped till left stays as unconfirmed for a day.
    const QString entriesKey = QString::fromLatin1(kAccountEntriesInFlightKey);
    const Json entries = store.value(entriesKey);
    if (!entries.is_null()) {
        const Json kept = unconfirmedAccountRecords(store);
        if (kept.empty())
            store.remove(entriesKey);
        else if (kept != entries)
            store.setValue(entriesKey, kept);
        int left = 0;
        for (const Json& e : kept)
            left += onItsWay().contains(json::textOf(json::member(e, "offline_id"))) ? 0 : 1;
        if (left)
            qCInfo(lcOffline) << left
                              << "account entr(ies) left unanswered may be booked; entered again they keep their id";
    }
    if (!batch.commit())
        qCWarning(lcOffline) << "outbox: what a stopped till left in flight is recovered in memory; the settings "
                                "file was not written (the next write tries again)";
    if (n)
        OfflineSyncService::refreshStatus();
    return n;
}

void Outbox::landed(const OutboxCommand& command)
{
    auto& store = PrefsStore::instance();
    if (command.kind == OutboxCommand::ResExpense) {
        expensequeue::endInFlight(store, command.clientId);
        return;
    }
    OfflineSalesSync::endInFlight(store, command.clientId, inFlightKeyOf(command));
    onItsWay().remove(command.clientId);
}

bool Outbox::isOnItsWay(const QString& clientId) { return onItsWay().contains(clientId); }

OutboxCommand OutboxCommand::fromQueuedRow(bool paymentQueue, const QString& offlineId, const Json& payload)
{
    OutboxCommand c;
    c.clientId = offlineId;
    if (!paymentQueue) {
        c.kind = Sale;
        c.body = payload;
    } else if (json::flagOf(json::member(payload, "is_cash_out"))) {
        c.kind = CashOut;
        c.body = Json{{"offline_id", json::toStd(offlineId)},
                      {"amount", json::doubleOr(json::member(payload, "amount"), 0.0)},
                      {"source", json::toStd(json::textOr(json::member(payload, "source"), QStringLiteral("cash")))},
                      {"remarks", json::toStd(json::textOr(json::member(payload, "remarks"), QString()))}};
    } else {
        c.kind = DirectPayment;
        c.body = payload;
    }
    c.body["offline_id"] = json::toStd(offlineId);
    return c;
}

QCoro::Task<ServerAnswer> Outbox::send(const OutboxCommand& command)
{
    if (hasNonFinite(command.body)) {
        qCWarning(lcOffline) << "outbox: not sent, a number in" << command.clientId << "is not finite";
        ServerAnswer refused;
        refused.kind = ServerAnswer::Refused;
        refused.message = kNotANumber;
        co_return refused;
    }
    Json body = command.body;
    body["offline_id"] = json::toStd(command.clientId);
    if (command.kind == OutboxCommand::ResSale)
        co_return co_await postResSale(std::move(body));
    if (command.kind == OutboxCommand::ResExpense)
        co_return co_await postResExpense(std::move(body));
    if (command.kind == OutboxCommand::AccountEntry) {
        // Every argument named: GCC 12 destroys some temporaries of a co_await expression twice.
        const Json& d = json::member(body, "description");
        const qint64 customerId = json::intOr(json::member(body, "customer_id"));
        std::optional<QString> description;
        if (!d.is_null())
            description = json::textOf(d);
        QString type = json::textOf(json::member(body, "type"));
        const double amount = json::doubleOr(json::member(body, "amount"), 0.0);
        QString method = json::textOf(json::member(body, "method"));
        QCoro::Task<ServerAnswer> post = postCustomerTransactionOnce(
            customerId, std::move(description), std::move(type), amount, std::move(method), command.clientId);
        co_return co_await std::move(post);
    }
    ApiService::RetailCommand kind = ApiService::RetailCommand::Sale;
    if (command.kind == OutboxCommand::DirectPayment)
        kind = ApiService::RetailCommand::DirectPayment;
    else if (command.kind == OutboxCommand::CashOut)
        kind = ApiService::RetailCommand::CashOut;
    co_return co_await ApiService().postRetailCommand(kind, std::move(body));
}

QCoro::Task<OutboxResult> Outbox::queue(const OutboxCommand& command)
{
    OutboxResult r;
    if (hasNonFinite(command.body)) {
        qCWarning(lcOffline) << "outbox: not queued, a number in" << command.clientId << "is not finite";
        r.message = kNotANumber;
        co_return r;
    }
    if (command.kind == OutboxCommand::AccountEntry) {
        r.message = QStringLiteral("An account entry is booked only while the server answers; it was not saved.");
        co_return r;
    }
    Json row = queuedRowOf(command);
    if (command.kind == OutboxCommand::ResExpense || command.kind == OutboxCommand::ResSale) {
        const bool expense = command.kind == OutboxCommand::ResExpense;
        std::optional<QString> setAside;
        auto& store = PrefsStore::instance();
        QFuture<bool> writing;
        {
            PrefsStore::Batch batch(store);
            if (expense) {
                setAside = expensequeue::append(store, row).setAside;
            } else {
                setAside = OfflineSalesSync::appendSale(store, row).setAside;
                if (command.keepInFlightUntilLanded) {
                    // Queued and in flight in one write, until the caller's own write lands it.
                    OfflineSalesSync::endInFlight(store, command.clientId);
                    OfflineSalesSync::beginInFlight(store, row);
                }
            }
            writing = batch.commitInBackground();
        }
        const bool written = co_await writing;
        co_await OfflineVault::flush();
        OfflineSyncService::refreshStatus();
        const QString what = expense ? QStringLiteral("expenses") : QStringLiteral("sales");
        if (!written) {
            qCWarning(lcOffline) << "outbox: the offline" << what << "queue could not be written for"
                                 << command.clientId;
            r.outcome = OutboxResult::NotRecorded;
            r.message = QStringLiteral("It could not be saved on this till: the settings file could not be written.");
            co_return r;
        }
        r.outcome = OutboxResult::Queued;
        if (setAside)
            r.message = QStringLiteral("The stored offline ") + what +
                QStringLiteral(" could not be read; they were kept aside as ") + *setAside;
        co_return r;
    }
    try {
        if (command.kind == OutboxCommand::Sale)
            co_await OfflineSync::queueSale(command.clientId, std::move(row));
        else
            co_await OfflineSync::queuePayment(command.clientId, std::move(row));
        r.outcome = OutboxResult::Queued;
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "outbox: could not queue" << command.clientId << ":" << e.what();
        r.outcome = OutboxResult::NotRecorded;
        r.message = QStringLiteral("It could not be saved on this till: ") + QString::fromUtf8(e.what());
    }
    co_return r;
}

QCoro::Task<OutboxResult> Outbox::submit(OutboxCommand command)
{
    if (command.kind == OutboxCommand::AccountEntry) {
        QCoro::Task<OutboxResult> entry = submitAccountEntry(std::move(command));
        OutboxResult r = co_await std::move(entry);
        co_return r;
    }
    if (hasNonFinite(command.body)) {
        OutboxResult r = co_await queue(command);  // NotRecorded, with why
        co_return r;
    }
    bool repeated = false;
    if (command.kind == OutboxCommand::Sale)
        if (const auto first = takeRecovered(command.body)) {
            qCInfo(lcOffline) << "outbox: sale" << command.clientId << "repeats" << *first
                              << "left in flight by a stopped till; it goes with that id";
            command.clientId = *first;
            command.body["offline_id"] = json::toStd(*first);
            repeated = true;
        }
    if (!co_await hasNetwork()) {
        OutboxResult r = co_await queue(command);
        r.noNetwork = true;
        r.clientId = command.clientId;
        co_return r;
    }
    auto& store = PrefsStore::instance();
    QFuture<bool> recorded;
    {
        PrefsStore::Batch batch(store);
        if (command.kind == OutboxCommand::ResExpense) {
            expensequeue::beginInFlight(store, queuedRowOf(command));
        } else {
            onItsWay().insert(command.clientId);
            OfflineSalesSync::beginInFlight(store, queuedRowOf(command), inFlightKeyOf(command));
        }
        recorded = batch.commitInBackground();
    }
    bool keepRecord = false;
    bool answered = false;
    const auto ended = qScopeGuard([&] {
        if (answered)
            return;
        if (keepRecord)
            onItsWay().remove(command.clientId);
        else
            landed(command);
    });
    // The record is on disk before the request leaves: a kill while it is on its way finds it.
    if (!co_await recorded)
        qCWarning(lcOffline) << "outbox:" << command.clientId << "goes without its in-flight record on disk";
    const ServerAnswer answer = co_await send(command);
    OutboxResult r;
    switch (answer.kind) {
    case ServerAnswer::Accepted:
        r.outcome = OutboxResult::Accepted;
        r.message = answer.message;
        if (repeated) {
            try {
                // The recovered copy, if still queued, is booked now.
                if (co_await DatabaseHelper::removeSyncedSale(command.clientId) > 0)
                    if (ShopSession* session = ShopSession::current())
                        co_await OfflineSync::of(*session)->refreshPending();
            } catch (const std::exception& e) {
                qCWarning(lcOffline) << "outbox: the recovered copy stays queued (sent again with its id):" << e.what();
            }
        }
        break;
    case ServerAnswer::Refused:
        r.outcome = OutboxResult::Refused;
        r.message = answer.message;
        break;
    case ServerAnswer::NotReached: {
        r = co_await queue(command);
        if (r.outcome == OutboxResult::NotRecorded)
            r.message = answer.message + QStringLiteral("; ") + r.message;
        break;
    }
    }
    keepRecord =
        command.keepInFlightUntilLanded && (r.outcome == OutboxResult::Accepted || r.outcome == OutboxResult::Queued);
    answered = true;
    if (keepRecord) {
        onItsWay().remove(command.clientId);
    } else {
        QFuture<bool> landing = landInBackground(command);
        co_await landing;
    }
    r.answer = answer;
    r.clientId = command.clientId;
    co_return r;
}

QCoro::Task<OutboxResult> Outbox::submitAccountEntry(OutboxCommand command)
{
    OutboxResult r;
    auto& store = PrefsStore::instance();
    QString whyNot;
    QFuture<bool> recorded;
    {
        PrefsStore::Batch batch(store);
        whyNot = prepareAccountEntry(command);
        if (whyNot.isEmpty())
            onItsWay().insert(command.clientId);
        recorded = batch.commitInBackground();
    }
    r.clientId = command.clientId;
    if (!whyNot.isEmpty()) {
        // The outbox's own refusal, never taken for a lost answer.
        r.message = whyNot;
        r.answer.kind = ServerAnswer::Refused;
        r.answer.message = whyNot;
        co_return r;
    }
    // The record is on disk before the request leaves.
    if (!co_await recorded)
        qCWarning(lcOffline) << "outbox:" << command.clientId << "goes without its in-flight record on disk";
    const ServerAnswer answer = co_await send(command);
    onItsWay().remove(command.clientId);
    // Not reached: the server may hold it, so its record stays.
    if (answer.kind != ServerAnswer::NotReached) {
        QFuture<bool> ending;
        {
            PrefsStore::Batch batch(store);
            OfflineSalesSync::endInFlight(store, command.clientId, kAccountEntriesInFlightKey);
            ending = batch.commitInBackground();
        }
        co_await ending;
    }
    r.outcome = answer.kind == ServerAnswer::Accepted ? OutboxResult::Accepted
        : answer.kind == ServerAnswer::Refused        ? OutboxResult::Refused
                                                      : OutboxResult::NotRecorded;
    r.message = answer.message;
    r.answer = answer;
    co_return r;
}
