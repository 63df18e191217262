/*
 * Sends money commands to the server under a client id and, for the kinds that can wait, queues
 * them when no answer comes. submit routes by kind: retail commands go to submitRetail, account
 * entries to submitAccountEntry, and restaurant sales and expenses stay in submit. Each path that
 * sends waits until an in-flight record is on disk, calls send, and then ends or keeps the record
 * according to the answer. The set behind onItsWay holds ids busy in this run, which lets the
 * recovery methods tell them from records a stopped till left. An id must enter that set before
 * its record can be seen.
 */
#include "offline/outbox.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_lists.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/has_network.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "offline/retail_journal.h"
#include "offline/retail_queueing.h"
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
    // Iterating an object visits its values, so a bad amount deep inside an item row of a bill is
    // found too.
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

// Lives in memory only. After a restart it is empty, and that is why every record found on disk
// then counts as left behind.
QSet<QString>& onItsWay()
{
    static QSet<QString> ids;
    return ids;
}

// The row as the retail queues keep it.
Json queuedRowOf(const OutboxCommand& command)
{
    Json row = command.body;
    row["offline_id"] = json::toStd(command.clientId);
    // The payment queue holds both direct payments and cash-outs; fromQueuedRow reads this flag to
    // tell them apart.
    if (command.kind == OutboxCommand::CashOut)
        row["is_cash_out"] = true;
    // Applied last, so an extra overrides a body field of the same name. Extras go into queued
    // rows and in-flight records, while send builds the request from the body alone.
    if (command.queuedExtras.is_object())
        for (auto it = command.queuedExtras.begin(); it != command.queuedExtras.end(); ++it)
            row[it.key()] = it.value();
    return row;
}

// These kinds keep their record in RetailJournal and not in the preference store, so the code that
// ends records in the store leaves them out.
bool isRetail(const OutboxCommand& command)
{
    return command.kind == OutboxCommand::Sale || command.kind == OutboxCommand::DirectPayment ||
        command.kind == OutboxCommand::CashOut;
}

// Whether the restaurant's in-flight list holds this sale.
bool restaurantInFlight(PrefsStore& store, const QString& clientId)
{
    const Json& list = store.value(QString::fromLatin1(OfflineSalesSync::kInFlightKey));
    if (list.is_array())
        for (const Json& e : list)
            if (json::textOf(json::member(e, "offline_id")) == clientId)
                return true;
    return false;
}

// The restaurant's in-flight list of a command (retail records live in RetailJournal).
const char* inFlightKeyOf(const OutboxCommand& command)
{
    // Callers deal with expenses and retail commands on their own, so the fallback stands for
    // restaurant sales.
    if (command.kind == OutboxCommand::AccountEntry)
        return Outbox::kAccountEntriesInFlightKey;
    return OfflineSalesSync::kInFlightKey;
}

// One day in milliseconds, 86400000. Within it a repeated account entry takes over the id of the
// unconfirmed one.
constexpr qint64 kUnconfirmedEntryKeepMs = 24LL * 3600 * 1000;

// What makes two account entries the same entry.
QString accountEntrySignature(const Json& body)
{
    // The id and the time are left out on purpose: an entry typed again has a new id and must
    // still match. A change in any of these five fields makes it a different entry.
    return json::textOf(json::member(body, "customer_id")) + QLatin1Char('|') +
        json::textOf(json::member(body, "type")) + QLatin1Char('|') + json::textOf(json::member(body, "amount")) +
        QLatin1Char('|') + json::textOf(json::member(body, "method")) + QLatin1Char('|') +
        json::textOf(json::member(body, "description"));
}

// The account entries the server may hold: the records of the last day.
Json unconfirmedAccountRecords(PrefsStore& store)
{
    Json kept = Json::array();
    // A record exactly 24 hours old is still kept. One dated in the future, after the clock was
    // set back, gives a negative age and is kept as well.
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
    // Both refusals in this function return before anything is written, so the caller's batch then
    // holds no change from here. The caller must have a batch open, or ending and beginning the
    // record would not be one write.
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
        // Sending under the earlier id lets the server recognise an entry it may have booked
        // already. Command and body must carry the same id, because the body becomes the new
        // record.
        command.clientId = id;
        command.body["offline_id"] = json::toStd(id);
        break;
    }
    // Tested after the id was taken over, which is what catches a double click. The first click
    // goes as A; the second arrives as B, matches the record of A, becomes A and is turned away
    // here.
    if (onItsWay().contains(command.clientId))
        return kEntryOnItsWay;
    Json row = command.body;
    row["at"] = Clock::nowMs();
    // Ending before beginning replaces the old record, so there is one per id. The new time
    // restarts the 24 hours.
    OfflineSalesSync::endInFlight(store, command.clientId, Outbox::kAccountEntriesInFlightKey);
    OfflineSalesSync::beginInFlight(store, row, Outbox::kAccountEntriesInFlightKey);
    return QString();
}

// What the cashier is told when the record a money step needs did not reach the disk.
QString settingsNotWritten(const PrefsStore& store)
{
    const QString why = store.lastWriteError();
    return QStringLiteral("Not recorded: this till cannot write its files") +
        (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (") + why + QStringLiteral(")."));
}

// Ends a command's in-flight record; the file is written on the store's worker.
QFuture<bool> landInBackground(const OutboxCommand& command)
{
    // landed runs while the batch is open, so its changes reach the disk as one write. The id is
    // free again at once, before that write has finished.
    PrefsStore::Batch batch(PrefsStore::instance());
    Outbox::landed(command);
    return batch.commitInBackground();
}

}  // namespace

QList<Json> Outbox::unconfirmedAccountEntries(qint64 customerId)
{
    QList<Json> out;
    // Entries still on their way are left out, since their answer may yet settle them.
    for (const Json& e : unconfirmedAccountRecords(PrefsStore::instance()))
        if (json::textOf(json::member(e, "customer_id")) == QString::number(customerId) &&
            !onItsWay().contains(json::textOf(json::member(e, "offline_id"))))
            out << e;
    return out;
}

QCoro::Task<QList<OutboxResult>> Outbox::resendUnconfirmedAccountEntries(AcceptedEntryWriter alsoWrite)
{
    QList<OutboxResult> told;
    // A snapshot: the records are sent one after another, and each round changes the stored list.
    const Json records = unconfirmedAccountRecords(PrefsStore::instance());
    for (const Json& e : records) {
        const QString id = json::textOf(json::member(e, "offline_id"));
        if (id.isEmpty() || onItsWay().contains(id))
            continue;
        OutboxCommand command;
        command.kind = OutboxCommand::AccountEntry;
        command.clientId = id;
        command.body = e;
        // The time belongs to the record and not to the entry; prepareAccountEntry sets a fresh
        // one.
        command.body.erase("at");
        // Makes submitAccountEntry leave the record of an accepted entry alone, so that it can end
        // below together with what alsoWrite stores.
        command.keepInFlightUntilLanded = true;
        QCoro::Task<OutboxResult> sending = submitAccountEntry(command);
        // The signature match inside may settle on another record with equal content, so the id
        // that really went is read from the result.
        OutboxResult r = co_await std::move(sending);
        if (r.outcome == OutboxResult::Accepted) {
            // The end of its record and what it settles: one transaction.
            if (!r.clientId.isEmpty())
                command.clientId = r.clientId;
            auto& store = PrefsStore::instance();
            QFuture<bool> writing;
            {
                // The block closes the batch before the await, so code that runs during the
                // suspension does not write into it.
                PrefsStore::Batch batch(store);
                landed(command);
                if (alsoWrite)
                    alsoWrite(store, r);
                writing = batch.commitInBackground();
            }
            if (!co_await writing)
                qCWarning(lcOffline) << "outbox: the booked account entry" << id << "was not written as booked";
        }
        // One unreached server ends the round. This record and those after it stay as they are,
        // and the results gathered so far are still returned.
        if (r.answer.kind == ServerAnswer::NotReached)
            break;  // the next upload tries again
        const QString what = QStringLiteral("The account %1 of %2 for customer %3, left unconfirmed,")
                                 .arg(json::textOr(json::member(e, "type"), QStringLiteral("entry")),
                                      money::rupees(json::doubleOr(json::member(e, "amount")), money::Places::TwoUnlessWhole),
                                      json::textOf(json::member(e, "customer_id")));
        if (r.outcome == OutboxResult::Accepted) {
            r.message = what + QStringLiteral(" reached the server: it is booked once.");
        } else {
            // The server's own message is preferred, with the general answer text as the fallback.
            const QString why = r.answer.reply.is_object() ? json::textOr(json::member(r.answer.reply, "message"))
                                                            : QString();
            // Whatever was neither accepted nor unreached is reported as refused, including an
            // entry the outbox itself turned away.
            r.outcome = OutboxResult::Refused;
            r.message = what + QStringLiteral(" was refused: ") + (why.isEmpty() ? r.answer.message : why);
        }
        qCInfo(lcOffline) << "outbox: unconfirmed account entry" << id << "sent again:" << r.message;
        told << r;
    }
    co_return told;
}

OutboxCommand OutboxCommand::accountEntry(qint64 customerId, const std::optional<QString>& description,
                                          const QString& type, double amount, const QString& method,
                                          const QString& clientId)
{
    OutboxCommand c;
    c.kind = AccountEntry;
    c.clientId = clientId;
    // A missing description is stored as JSON null, which send turns back into no value. An empty
    // text would stay an empty text.
    c.body = Json{{"customer_id", customerId},
                  {"type", json::toStd(type)},
                  {"amount", amount},
                  {"description", description ? Json(json::toStd(*description)) : Json()},
                  {"method", json::toStd(method)},
                  {"offline_id", json::toStd(clientId)}};
    return c;
}

QCoro::Task<int> Outbox::recoverInFlight()
{
    // The ids on their way are handed over so that requests of this run are not taken for ones a
    // stopped till left.
    QCoro::Task<int> recovering = RetailJournal::recover(onItsWay());
    const int n = co_await std::move(recovering);
    if (n)
        qCInfo(lcOffline) << n << "retail request(s) left unanswered by a stopped till were queued";
    co_return n;
}

int Outbox::recoverRestaurantInFlight(const RecoveredSaleWriter& alsoWrite)
{
    auto& store = PrefsStore::instance();
    // One store write, one transaction: the rows queued and out of flight, with
    // what their caller never wrote (a sale queued before the till stopped
    // stays one row, a refused one stays refused).
    PrefsStore::Batch batch(store);
    const QString key = QString::fromLatin1(OfflineSalesSync::kInFlightKey);
    int n = 0;
    if (store.contains(key)) {
        Json kept = Json::array();
        QList<Json> left;
        // Sales of this run go back into the list untouched; the others are to be queued.
        for (const Json& sale : moneylists::read(store, key)) {
            if (onItsWay().contains(json::textOf(json::member(sale, "offline_id"))))
                kept.push_back(sale);
            else
                left << sale;
        }
        if (!left.isEmpty()) {
            n = ResQueue::enqueueNewAlongside(batch, ResQueue::Sales, left);
            PrefsStore::Alongside told;
            // Called with the outcome of the database write. The list is read anew here because
            // sales may have entered it since, and the failed ones are appended to what is there.
            told.landed = [&store, key, left](bool ok) {
                if (ok)
                    return;
                // Not queued: they stay in flight for the next start (what alsoWrite changed is redone then).
                Json back = moneylists::read(store, key);
                for (const Json& sale : left)
                    back.push_back(sale);
                moneylists::write(store, key, back);
                qCWarning(lcOffline) << "outbox: the sales a stopped till left in flight stay there: the offline "
                                        "database could not be written";
            };
            batch.alongside(std::move(told));
            if (alsoWrite)
                for (const Json& sale : left)
                    alsoWrite(store, sale);
        }
        // Belongs to the same batch as the queued rows, so the sales leave the in-flight list in
        // the write that queues them.
        moneylists::write(store, key, kept);
        if (n)
            qCInfo(lcOffline) << n << "restaurant sale(s) left unanswered by a stopped till were queued";
    }
    n += expensequeue::recoverInFlight(store, batch);
    // Account entries are not queued: what a stopped till left stays as unconfirmed for a day.
    const QString entriesKey = QString::fromLatin1(kAccountEntriesInFlightKey);
    const Json entries = store.value(entriesKey);
    // Three cases: no record left removes the key, some expired ones write the shorter list, and
    // an unchanged list is not written at all.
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
    // Unlike the other batches in this code, this one is committed in the foreground: the method
    // is no coroutine and needs the result before it returns.
    if (!batch.commit())
        qCWarning(lcOffline) << "outbox: what a stopped till left in flight was not all written (the next write "
                                "tries again)";
    if (n)
        OfflineSyncService::queuesChanged();
    return n;
}

void Outbox::landed(const OutboxCommand& command)
{
    auto& store = PrefsStore::instance();
    // Expenses have their own in-flight list and are not entered in onItsWay by submit, so nothing
    // else has to be undone for them.
    if (command.kind == OutboxCommand::ResExpense) {
        expensequeue::endInFlight(store, command.clientId);
        return;
    }
    if (!isRetail(command))
        OfflineSalesSync::endInFlight(store, command.clientId, inFlightKeyOf(command));
    // Retail commands have no record in the store to end, so for them this is the whole effect.
    // Removing an id that is not in the set does nothing.
    onItsWay().remove(command.clientId);
}

bool Outbox::isOnItsWay(const QString& clientId) { return onItsWay().contains(clientId); }

// Rebuilds the command for a queued row. Sales and direct payments take the payload whole, while a
// cash-out is reduced to its id, amount, source and remarks, so the flag and any extras of the row
// are not sent.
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
    // The id of the queue row wins over one inside the payload, so body and command agree.
    c.body["offline_id"] = json::toStd(offlineId);
    return c;
}

QCoro::Task<ServerAnswer> Outbox::send(const OutboxCommand& command)
{
    if (hasNonFinite(command.body)) {
        qCWarning(lcOffline) << "outbox: not sent, a number in" << command.clientId << "is not finite";
        // Answered as refused and not as unreached, because submit would queue an unreached
        // command and the number would be just as bad later.
        ServerAnswer refused;
        refused.kind = ServerAnswer::Refused;
        refused.message = kNotANumber;
        co_return refused;
    }
    // A copy, since the command is still needed unchanged for queueing if the server is not
    // reached.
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
    // Sale is the starting value; the restaurant kinds and account entries have returned above, so
    // only the two payment kinds need a test.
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
        auto& store = PrefsStore::instance();
        // One transaction: the queued row with its in-flight record, ended
        // (the step is over), or begun (a sale whose caller writes its outcome:
        // a kill after it finds the record, and the recovery does what the caller never wrote).
        bool queued = false;
        // Shared with the database write, which reports through it whether the row landed. It
        // means something only after the batch's future has finished.
        auto landedRow = std::make_shared<bool>(false);
        QFuture<bool> writing;
        {
            PrefsStore::Batch batch(store);
            queued = ResQueue::enqueueAlongside(batch, expense ? ResQueue::Expenses : ResQueue::Sales, row, landedRow);
            // A sale whose caller lands it keeps its record. After a failed request submit has
            // already begun one; when there was no network none exists yet, so it is begun here.
            // Every other queued command ends its record together with the row.
            if (queued && !expense && command.keepInFlightUntilLanded) {
                if (!restaurantInFlight(store, command.clientId))
                    OfflineSalesSync::beginInFlight(store, row);
            } else if (queued) {
                landed(command);
            }
            writing = batch.commitInBackground();
        }
        // Queued only when the row landed and the store's write reached the
        // disk (a store kept beside no database writes its records to the file).
        const bool stored = co_await writing;
        // Three things must hold: the row was accepted into the batch, it landed in the database,
        // and the store's own write succeeded. One failure makes the whole step not recorded.
        const bool written = queued && *landedRow && stored;
        OfflineSyncService::queuesChanged();
        if (!written) {
            // The caller is told that nothing was recorded and has nothing to land, so the kept
            // record is ended here.
            if (command.keepInFlightUntilLanded) {
                QFuture<bool> landing = landInBackground(command);
                co_await landing;
            }
            qCWarning(lcOffline) << "outbox:" << command.clientId << "could not be queued:" << store.lastWriteError();
            r.outcome = OutboxResult::NotRecorded;
            // If the row landed, the store's write was what failed; otherwise it was the database.
            // The cashier gets the matching reason.
            r.message = queued && *landedRow
                ? settingsNotWritten(store)
                : QStringLiteral("It could not be saved on this till: the offline database could not be written.");
            co_return r;
        }
        r.outcome = OutboxResult::Queued;
        co_return r;
    }
    // The retail queues report failure by throwing. It is turned into a result here, so callers of
    // queue deal with one kind of failure. Direct payments and cash-outs share the payment queue.
    try {
        if (command.kind == OutboxCommand::Sale)
            co_await retailqueueing::queueSale(command.clientId, std::move(row));
        else
            co_await retailqueueing::queuePayment(command.clientId, std::move(row));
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
    // Handled before the network test, because an account entry cannot be queued and is attempted
    // either way.
    if (command.kind == OutboxCommand::AccountEntry) {
        QCoro::Task<OutboxResult> entry = submitAccountEntry(std::move(command));
        OutboxResult r = co_await std::move(entry);
        co_return r;
    }
    if (hasNonFinite(command.body)) {
        OutboxResult r = co_await queue(command);  // NotRecorded, with why
        co_return r;
    }
    if (isRetail(command)) {
        QCoro::Task<OutboxResult> retail = submitRetail(std::move(command));
        OutboxResult r = co_await std::move(retail);
        co_return r;
    }
    // Nothing is sent on this path, so no in-flight record is begun before queueing.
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
            // Entered before the record is begun, so a recovery running while the file is written
            // finds the id and leaves the sale alone.
            onItsWay().insert(command.clientId);
            OfflineSalesSync::beginInFlight(store, queuedRowOf(command), inFlightKeyOf(command));
        }
        recorded = batch.commitInBackground();
    }
    bool keepRecord = false;
    bool answered = false;
    // Covers the ways out before the answer was dealt with: a record that could not be written, or
    // an exception. It ends the record and frees the id. It is declared after the flags it refers
    // to, so it is destroyed before them.
    const auto ended = qScopeGuard([&] {
        if (answered)
            return;
        if (keepRecord)
            onItsWay().remove(command.clientId);
        else
            landed(command);
    });
    // The record is on disk before the request leaves: a kill while it is on its way finds it.
    if (!co_await recorded) {
        OutboxResult r;
        r.outcome = OutboxResult::NotRecorded;
        r.message = settingsNotWritten(store);
        r.clientId = command.clientId;
        qCWarning(lcOffline) << "outbox:" << command.clientId << "not sent:" << r.message;
        co_return r;
    }
    const ServerAnswer answer = co_await send(command);
    OutboxResult r;
    switch (answer.kind) {
    case ServerAnswer::Accepted:
        r.outcome = OutboxResult::Accepted;
        r.message = answer.message;
        break;
    case ServerAnswer::Refused:
        r.outcome = OutboxResult::Refused;
        r.message = answer.message;
        break;
    case ServerAnswer::NotReached: {
        r = co_await queue(command);
        // Both reasons are joined, first why the server did not take it and then why the till
        // could not keep it.
        if (r.outcome == OutboxResult::NotRecorded)
            r.message = answer.message + QStringLiteral("; ") + r.message;
        break;
    }
    }
    // The record outlives this call only when the caller will call landed after writing its own
    // outcome. If the till stops before that, recovery still finds the record.
    keepRecord =
        command.keepInFlightUntilLanded && (r.outcome == OutboxResult::Accepted || r.outcome == OutboxResult::Queued);
    // From here the guard does nothing; the code below settles the record and waits for the write,
    // which a guard cannot do.
    answered = true;
    if (keepRecord) {
        // Only the id is released. The record stays on disk until the caller lands the command.
        onItsWay().remove(command.clientId);
    } else {
        QFuture<bool> landing = landInBackground(command);
        co_await landing;
    }
    r.answer = answer;
    r.clientId = command.clientId;
    co_return r;
}

QCoro::Task<OutboxResult> Outbox::submitRetail(OutboxCommand command)
{
    if (!co_await hasNetwork()) {
        OutboxResult r = co_await queue(command);
        r.noNetwork = true;
        r.clientId = command.clientId;
        co_return r;
    }
    OutboxResult r;
    r.clientId = command.clientId;
    // Tells the journal which kind of record to write: direct payments and cash-outs are payments.
    const bool payments = command.kind != OutboxCommand::Sale;
    // Tested after the network await and followed by the insert without a suspension, so two
    // submissions of one bill cannot both go on.
    if (onItsWay().contains(command.clientId)) {
        r.message = QStringLiteral("This bill is on its way to the server already.");
        co_return r;
    }
    // On its way from here: a recovery that runs while the record is written leaves it be.
    onItsWay().insert(command.clientId);
    // Releases the id on each way out, exceptions included. It holds its own copy of the id.
    const auto offTheWay = qScopeGuard([id = command.clientId] { onItsWay().remove(id); });
    // The record is on disk before the request leaves: a kill while it is on its way finds it Written.
    try {
        QCoro::Task<> recording =
            RetailJournal::record(payments, command.clientId, queuedRowOf(command), MoneyState::Written);
        // A failure to write the record throws and ends the submission before send, so no request
        // leaves that a restart would know nothing of.
        co_await std::move(recording);
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "outbox:" << command.clientId
                             << "not sent: its record could not be written:" << e.what();
        r.message =
            QStringLiteral("It could not be saved on this till, so it was not sent: ") + QString::fromUtf8(e.what());
        co_return r;
    }
    const ServerAnswer answer = co_await send(command);
    switch (answer.kind) {
    case ServerAnswer::Accepted:
    case ServerAnswer::Refused:
        // Booked, or refused while the cashier waits (the bill stays on the screen): the record ends.
        r.outcome = answer.kind == ServerAnswer::Accepted ? OutboxResult::Accepted : OutboxResult::Refused;
        r.message = answer.message;
        try {
            // Not synced on its own: a record that comes back after a power cut goes again with its id.
            co_await DatabaseHelper::removeSentRow(command.clientId);
        } catch (const std::exception& e) {
            // Left Written: the next start queues it and it goes again with its id, booked once.
            qCWarning(lcOffline) << "outbox: the record of" << command.clientId << "stays:" << e.what();
        }
        break;
    case ServerAnswer::NotReached: {
        // The result of queue replaces r as a whole, so the id has to be set again.
        r = co_await queue(command);
        r.clientId = command.clientId;
        if (r.outcome == OutboxResult::NotRecorded)
            r.message = answer.message + QStringLiteral("; ") + r.message;
        break;
    }
    }
    r.answer = answer;
    co_return r;
}

QCoro::Task<OutboxResult> Outbox::submitAccountEntry(OutboxCommand command)
{
    OutboxResult r;
    auto& store = PrefsStore::instance();
    QString whyNot;
    QFuture<bool> recorded;
    {
        // Preparing and entering the id happen without a suspension between them, so a second
        // equal entry already sees this one as on its way.
        PrefsStore::Batch batch(store);
        whyNot = prepareAccountEntry(command);
        if (whyNot.isEmpty())
            onItsWay().insert(command.clientId);
        recorded = batch.commitInBackground();
    }
    // Read after preparing, since the entry may have taken the id of an earlier unconfirmed one.
    r.clientId = command.clientId;
    if (!whyNot.isEmpty()) {
        // The outbox's own refusal, never taken for a lost answer.
        r.message = whyNot;
        r.answer.kind = ServerAnswer::Refused;
        r.answer.message = whyNot;
        co_return r;
    }
    // The record is on disk before the request leaves.
    if (!co_await recorded) {
        onItsWay().remove(command.clientId);
        QFuture<bool> ending;
        {
            PrefsStore::Batch batch(store);
            // Nothing was sent, so there is nothing unconfirmed. Left in place, the record would
            // offer its id to the next equal entry.
            OfflineSalesSync::endInFlight(store, command.clientId, kAccountEntriesInFlightKey);
            ending = batch.commitInBackground();
        }
        co_await ending;
        r.outcome = OutboxResult::NotRecorded;
        r.message = settingsNotWritten(store);
        qCWarning(lcOffline) << "outbox:" << command.clientId << "not sent:" << r.message;
        co_return r;
    }
    const ServerAnswer answer = co_await send(command);
    // Freed as soon as the answer is in. If the server was not reached, the same entry typed again
    // can now pick up the remaining record and its id.
    onItsWay().remove(command.clientId);
    // Not reached: the server may hold it, so its record stays. Accepted and
    // kept until landed: the caller ends it with what the entry settles.
    const bool callerLands = command.keepInFlightUntilLanded && answer.kind == ServerAnswer::Accepted;
    // Refused ends the record here, and so does accepted unless the caller lands it. Not reached
    // leaves it for up to a day.
    if (answer.kind != ServerAnswer::NotReached && !callerLands) {
        QFuture<bool> ending;
        {
            PrefsStore::Batch batch(store);
            OfflineSalesSync::endInFlight(store, command.clientId, kAccountEntriesInFlightKey);
            ending = batch.commitInBackground();
        }
        co_await ending;
    }
    // Not reached becomes NotRecorded and not Queued: the entry is in no queue, and either a
    // repeat or resendUnconfirmedAccountEntries has to send it again.
    r.outcome = answer.kind == ServerAnswer::Accepted ? OutboxResult::Accepted
        : answer.kind == ServerAnswer::Refused        ? OutboxResult::Refused
                                                      : OutboxResult::NotRecorded;
    r.message = answer.message;
    r.answer = answer;
    co_return r;
}
