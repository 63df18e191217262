/*
 * Stores sales and payments in two queue tables, as JSON text with a state and a message, and
 * checks stored rows before they may be sent. Writes go through DatabaseHelper::transaction and
 * are awaited, while stateOf, rowsIn and countIn query directly and block the caller. recover ties
 * the parts together: it reads rows left in flight, runs them through RetailMoneyRecord::damageOf,
 * and queues them or sets them aside. It then moves the old preference lists into the same tables
 * and clears their keys.
 */
#include "offline/retail_journal.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_log.h"

#include <QCoro/QCoroFuture>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <cmath>

namespace {

const QString kJournalSales = QStringLiteral("sale_queue");
const QString kJournalPayments = QStringLiteral("payment_queue");

const QString& journalTable(bool paymentQueue) { return paymentQueue ? kJournalPayments : kJournalSales; }

// Logs the failure and throws, so code after a journalExec call can rely on the statement having
// run.
[[noreturn]] void journalFail(const QString& what, const QSqlError& e)
{
    const QString text = QStringLiteral("offline queue: %1: %2").arg(what, e.text());
    qCWarning(lcOffline).noquote() << text;
    throw OfflineDbError(text.toStdString());
}

void journalExec(QSqlQuery& q, const QString& what)
{
    if (!q.exec())
        journalFail(what, q.lastError());
}

// A finite JSON number from `min` to money::kMaxBillable; text, null or anything else is not.
bool amountIn(const Json& v, double min, bool above = false)
{
    if (!v.is_number())
        return false;
    const double d = v.get<double>();
    // With `above` the minimum itself is refused: a quantity of 0 fails amountIn(v, 0, true),
    // while a price of 0 passes amountIn(v, 0).
    return std::isfinite(d) && (above ? d > min : d >= min) && d <= money::kMaxBillable;
}

// An id as the server gives them: a whole number above 0, or its digits as text.
bool isId(const Json& v)
{
    // A number with a fraction part in its JSON form, such as 7.0, is stored as floating point and
    // is no id. An unsigned value too large for long long turns negative in the conversion and is
    // refused as well.
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<long long>() > 0;
    if (!v.is_string())
        return false;
    const QString t = json::toQ(v.get<std::string>());
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Printing the number back and comparing refuses texts that parse but are not the plain
    // digits: "007" and "+7" both parse to 7, print as "7" and so do not match.
    return ok && n > 0 && t == QString::number(n);
}

// A product id: an id, or a non-empty text.
bool isProductId(const Json& v) { return isId(v) || (v.is_string() && !v.get<std::string>().empty()); }

// A null QString binds as SQL NULL; the message column holds '' when there is none.
QString boundText(const QString& t) { return t.isNull() ? QStringLiteral("") : t; }

// An absent key reads as null and passes, so this suits optional texts. A required text, such as a
// payment's type, is tested with is_string instead.
bool textOrNull(const Json& v) { return v.is_null() || v.is_string(); }

// Gives the first fault found, or an empty text when the sale is sound. The checks on a line come
// after the test that it is an object, and lines are numbered from 1 in the messages.
QString saleDamage(const Json& p)
{
    const Json& cart = json::member(p, "cart");
    if (!cart.is_array() || cart.empty())
        return QStringLiteral("the sale has no lines");
    int n = 0;
    for (const Json& line : cart) {
        ++n;
        if (!line.is_object())
            return QStringLiteral("line %1 is not an object").arg(n);
        if (!isProductId(json::member(line, "id")))
            return QStringLiteral("line %1 has no product id").arg(n);
        if (!amountIn(json::member(line, "quantity"), 0, true))
            return QStringLiteral("line %1's quantity is not a number above 0").arg(n);
        if (!amountIn(json::member(line, "price"), 0))
            return QStringLiteral("line %1's price is not a number").arg(n);
        // A discount may be left out or null, but one that is given must be a number from 0 up;
        // the text "5" is refused.
        const Json& d = json::member(line, "discount");
        if (!d.is_null() && !amountIn(d, 0))
            return QStringLiteral("line %1's discount is not a number").arg(n);
    }
    // Both amounts are required: a missing key reads as null, which amountIn refuses. A sale paid
    // nothing so far must therefore carry paid_amount 0.
    for (const char* key : {"total_amount", "paid_amount"})
        if (!amountIn(json::member(p, key), 0))
            return QStringLiteral("%1 is not an amount").arg(QLatin1String(key));
    if (const Json& d = json::member(p, "discount"); !d.is_null() && !amountIn(d, 0))
        return QStringLiteral("discount is not an amount");
    if (const Json& c = json::member(p, "customer_id"); !c.is_null() && !isId(c))
        return QStringLiteral("customer_id is not an id");
    if (!textOrNull(json::member(p, "payment_method")) || !textOrNull(json::member(p, "payment_type")))
        return QStringLiteral("the payment method is not text");
    return QString();
}

QString paymentDamage(const Json& p)
{
    if (!amountIn(json::member(p, "amount"), 0, true))
        return QStringLiteral("amount is not an amount above 0");
    // A cash-out needs no customer_id or type, so it returns before those checks. For any other
    // payment both are required.
    if (json::flagOf(json::member(p, "is_cash_out"))) {
        if (!textOrNull(json::member(p, "source")) || !textOrNull(json::member(p, "remarks")))
            return QStringLiteral("the source or remarks are not text");
        return QString();
    }
    if (!isId(json::member(p, "customer_id")))
        return QStringLiteral("customer_id is not an id");
    if (!json::member(p, "type").is_string())
        return QStringLiteral("type is not text");
    for (const char* key : {"remarks", "payment_method"})
        if (!textOrNull(json::member(p, key)))
            return QStringLiteral("%1 is not text").arg(QLatin1String(key));
    return QString();
}

// Writes a row in `state` (one statement): an id already recorded keeps its place.
void writeRow(QSqlDatabase& db, bool paymentQueue, const QString& offlineId, const QString& payload, MoneyState state,
              const QString& message, bool replace)
{
    QSqlQuery q(db);
    // The table name is put into the SQL text because placeholders can bind values only; it comes
    // from the two constants above. The conflict clause relies on offline_id being unique in the
    // table. With `replace` the payload, state and message change but seq is not touched, so the
    // row keeps its place in rowsIn. Without it the stored row stays exactly as it was.
    q.prepare(QStringLiteral("INSERT INTO %1 (offline_id, payload, state, message) VALUES (?, ?, ?, ?) ON CONFLICT("
                             "offline_id) DO ")
                  .arg(journalTable(paymentQueue)) +
              (replace ? QStringLiteral("UPDATE SET payload = excluded.payload, state = excluded.state, "
                                        "message = excluded.message")
                       : QStringLiteral("NOTHING")));
    q.addBindValue(offlineId);
    q.addBindValue(payload);
    q.addBindValue(moneyStateName(state));
    q.addBindValue(boundText(message));
    journalExec(q, QStringLiteral("recording in %1").arg(journalTable(paymentQueue)));
}

// Queued, or set aside with a log line when this till could not have written it.
MoneyState stateOnRecovery(bool paymentQueue, const QString& id, const QString& payload, QString* why)
{
    // The text must parse to an object before damageOf looks at its fields. `why` is set in each
    // case; when it ends up empty the row is queued, otherwise it becomes the stored message.
    const auto parsed = json::parse(payload);
    *why = !parsed || !parsed->is_object() ? QStringLiteral("the row is not a JSON object")
                                           : RetailMoneyRecord::damageOf(paymentQueue, id, *parsed);
    if (why->isEmpty())
        return MoneyState::Queued;
    qCWarning(lcOffline).noquote() << "offline queue: row" << id << "set aside, never sent:" << *why;
    return MoneyState::SetAside;
}

}  // namespace

QString RetailMoneyRecord::damageOf(bool paymentQueue, const QString& offlineId, const Json& payload)
{
    if (!payload.is_object())
        return QStringLiteral("the row is not an object");
    if (offlineId.trimmed().isEmpty())
        return QStringLiteral("the row has no offline id");
    // The row's own id is what goes; one the payload carries must at least be text.
    if (const Json& id = json::member(payload, "offline_id"); !id.is_null() && !id.is_string())
        return QStringLiteral("its offline_id is not text");
    return paymentQueue ? paymentDamage(payload) : saleDamage(payload);
}

QCoro::Task<> RetailJournal::record(bool paymentQueue, QString offlineId, Json row, MoneyState state)
{
    DatabaseHelper::noteChange();
    // The row is turned into text here, before the transaction starts, so the lambda carries only
    // its own copies to the database's thread. Recording an id again also clears its message,
    // since an empty one is written.
    auto recording = DatabaseHelper::transaction(
        QStringLiteral("recording %1").arg(offlineId),
        [paymentQueue, offlineId, state, payload = QString::fromStdString(json::dump(row))](QSqlDatabase& db) {
            writeRow(db, paymentQueue, offlineId, payload, state, QString(), true);
            return 0;
        });
    auto answer = co_await recording;
    answer.take();
}

QCoro::Task<bool> RetailJournal::setState(QString offlineId, MoneyState state, QString message)
{
    DatabaseHelper::noteChange();
    auto setting = DatabaseHelper::transaction(
        QStringLiteral("setting the state of %1").arg(offlineId), [offlineId, state, message](QSqlDatabase& db) {
            int n = 0;
            // The caller gives only an id, not its queue, so both tables are updated; the one
            // without the id changes no rows.
            for (const QString& table : {kJournalSales, kJournalPayments}) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE %1 SET state = ?, message = ? WHERE offline_id = ?").arg(table));
                q.addBindValue(moneyStateName(state));
                q.addBindValue(boundText(message));
                q.addBindValue(offlineId);
                journalExec(q, QStringLiteral("updating %1").arg(table));
                // Qt answers -1 when the number of affected rows is not known. Counted as 0, it
                // cannot cancel a real hit from the other table: 1 and -1 would otherwise add up
                // to 0 and report that no row was found.
                n += std::max(0, q.numRowsAffected());
            }
            return n;
        });
    auto answer = co_await setting;
    co_return answer.take() > 0;
}

std::optional<MoneyState> RetailJournal::stateOf(const QString& offlineId)
{
    QSqlDatabase db = DatabaseHelper::database();
    for (const QString& table : {kJournalSales, kJournalPayments}) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT state FROM %1 WHERE offline_id = ?").arg(table));
        q.addBindValue(offlineId);
        journalExec(q, QStringLiteral("reading %1").arg(table));
        if (q.next())
            return moneyStateOf(q.value(0).toString());
    }
    return std::nullopt;
}

QList<RetailJournalRow> RetailJournal::rowsIn(MoneyState state)
{
    QList<RetailJournalRow> rows;
    QSqlDatabase db = DatabaseHelper::database();
    // seq orders rows within one table, so the two lists are put end to end and not merged by
    // time.
    for (const bool payments : {false, true}) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT offline_id, payload, message FROM %1 WHERE state = ? ORDER BY seq")
                      .arg(journalTable(payments)));
        q.addBindValue(moneyStateName(state));
        journalExec(q, QStringLiteral("reading %1").arg(journalTable(payments)));
        while (q.next())
            rows.append({q.value(0).toString(), payments, state, q.value(1).toString(), q.value(2).toString()});
    }
    return rows;
}

int RetailJournal::countIn(MoneyState state)
{
    QSqlQuery q(DatabaseHelper::database());
    // One statement counts both tables, so a write cannot fall between the two counts. Each
    // subquery has its own placeholder, hence the state bound twice: 2 queued sales and 3 queued
    // payments give 5.
    q.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE state = ?) + (SELECT COUNT(*) FROM %2 WHERE "
                             "state = ?)")
                  .arg(kJournalSales, kJournalPayments));
    q.addBindValue(moneyStateName(state));
    q.addBindValue(moneyStateName(state));
    journalExec(q, QStringLiteral("counting the queues"));
    return q.next() ? q.value(0).toInt() : 0;
}

QCoro::Task<int> RetailJournal::recover(QSet<QString> busy)
{
    auto& store = PrefsStore::instance();
    struct Old {
        const char* key;
        bool payments;
    };
    const Old olds[] = {{kOldSalesKey, false}, {kOldPaymentsKey, true}};
    // The old marker key counts too, so it is removed even when neither list is left. The lists
    // are read here and copied into the lambda; oldLists[i] belongs to olds[i], and that pairing
    // must hold in the loop below.
    bool oldKeys = store.contains(QString::fromLatin1(kOldRecoveredKey));
    Json oldLists[2];
    for (int i = 0; i < 2; ++i) {
        oldKeys = oldKeys || store.contains(QString::fromLatin1(olds[i].key));
        oldLists[i] = store.value(QString::fromLatin1(olds[i].key));
    }

    auto recovering = DatabaseHelper::transaction(
        QStringLiteral("recovering what a stopped till left"),
        [busy, olds = std::vector<Old>(std::begin(olds), std::end(olds)),
         oldLists = std::vector<Json>(std::begin(oldLists), std::end(oldLists))](QSqlDatabase& db) {
            int n = 0;
            for (const bool payments : {false, true}) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.prepare(QStringLiteral("SELECT offline_id, payload FROM %1 WHERE state IN (?, ?)")
                              .arg(journalTable(payments)));
                q.addBindValue(moneyStateName(MoneyState::Written));
                q.addBindValue(moneyStateName(MoneyState::Sent));
                journalExec(q, QStringLiteral("reading %1").arg(journalTable(payments)));
                // The rows are collected and the query finished before any update, because the
                // updates change the very state column this query selects by.
                QList<std::pair<QString, QString>> left;
                while (q.next())
                    left.append({q.value(0).toString(), q.value(1).toString()});
                q.finish();
                for (const auto& [id, payload] : left) {
                    // A busy row still has its request under way. Queued now, it could be sent a
                    // second time by the drain.
                    if (busy.contains(id))
                        continue;
                    QString why;
                    const MoneyState next = stateOnRecovery(payments, id, payload, &why);
                    QSqlQuery u(db);
                    u.prepare(QStringLiteral("UPDATE %1 SET state = ?, message = ? WHERE offline_id = ?")
                                  .arg(journalTable(payments)));
                    u.addBindValue(moneyStateName(next));
                    u.addBindValue(boundText(why));
                    u.addBindValue(id);
                    journalExec(u, QStringLiteral("recovering %1").arg(id));
                    // Only rows that became Queued are counted: of three left behind, one busy and
                    // one damaged, n grows by 1.
                    n += next == MoneyState::Queued ? 1 : 0;
                }
            }
            // An older version's in-flight lists: a row already recorded keeps its state.
            for (int i = 0; i < 2; ++i) {
                const Old& o = olds[i];
                const Json& list = oldLists[i];
                // Null means there was no such list, which is the usual case and needs no log
                // line.
                if (list.is_null())
                    continue;
                if (!list.is_array()) {
                    qCWarning(lcOffline) << "offline queue:" << o.key << "is not a list; dropped";
                    continue;
                }
                for (const Json& row : list) {
                    const Json& idValue = json::member(row, "offline_id");
                    QString id = idValue.is_string() ? json::toQ(idValue.get<std::string>()).trimmed() : QString();
                    const QString payload = QString::fromStdString(json::dump(row));
                    QString why;
                    const MoneyState state =
                        id.isEmpty() ? MoneyState::SetAside : stateOnRecovery(o.payments, id, payload, &why);
                    if (id.isEmpty()) {
                        why = QStringLiteral("the row has no offline id");
                        // Each row without an id gets a key of its own. Under a shared empty id
                        // the second such row would be taken for one already recorded and dropped.
                        id = QStringLiteral("damaged-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                        qCWarning(lcOffline).noquote() << "offline queue: a row of" << o.key << "set aside:" << why;
                    }
                    QSqlQuery exists(db);
                    exists.prepare(
                        QStringLiteral("SELECT 1 FROM %1 WHERE offline_id = ?").arg(journalTable(o.payments)));
                    exists.addBindValue(id);
                    journalExec(exists, QStringLiteral("reading %1").arg(journalTable(o.payments)));
                    // writeRow would leave the stored row alone anyway, but n would still count it
                    // as newly queued. The same check makes the first of two old rows with one id
                    // win.
                    if (exists.next())
                        continue;
                    writeRow(db, o.payments, id, payload, state, why, false);
                    n += state == MoneyState::Queued ? 1 : 0;
                }
            }
            return n;
        });
    auto answer = co_await recovering;
    const int queued = answer.take();
    // The keys are removed only after the transaction has answered. A stop in between leaves the
    // rows in both places, and the next run skips the ids already recorded; in the other order a
    // stop could lose them.
    if (oldKeys) {
        // Moved: the preference store no longer holds retail money.
        PrefsStore::Batch batch(store);
        for (const Old& o : olds)
            store.remove(QString::fromLatin1(o.key));
        store.remove(QString::fromLatin1(kOldRecoveredKey));
        if (!batch.commit())
            qCWarning(lcOffline) << "offline queue: the old in-flight keys stay in the settings file until the next "
                                    "write (moved already; a row moved twice keeps its first record)";
    }
    // Unlike record and setState, the change is noted after the work and only when there is
    // something new to send.
    if (queued)
        DatabaseHelper::noteChange();
    co_return queued;
}
