/*
 * Decides whether a stored money row is one this till could have written, and reads and writes the
 * preference lists that hold such rows. The list's key picks the row kind, the kind picks the
 * checks, and damageOf answers the first damage it finds as text. On a read the stored value is
 * parsed, its rows are split by that verdict, the damaged ones go to the money journal and the
 * rest are written back in the same batch. The stored form, JSON text or array, follows from the
 * key alone.
 */
#include "offline/money_lists.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/offline_log.h"
#include "offline/stored_keys.h"
#include "platform/clock.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// None stands for a key whose rows are not checked: damageOf answers empty for them and read
// returns their list unsplit.
enum class MoneyListKind { None, Sale, Expense, AccountEntry };

// A queue and its in-flight list hold rows of one shape, so both keys lead to the same checks.
MoneyListKind moneyListKindOf(const QString& key)
{
    if (key == QLatin1String(storedkeys::kOfflineSales) || key == QLatin1String(storedkeys::kSalesInFlight))
        return MoneyListKind::Sale;
    if (key == QLatin1String(storedkeys::kOfflineExpenses) || key == QLatin1String(storedkeys::kExpensesInFlight))
        return MoneyListKind::Expense;
    if (key == QLatin1String(storedkeys::kAccountEntriesInFlight))
        return MoneyListKind::AccountEntry;
    return MoneyListKind::None;
}

// The queues earlier versions kept here are JSON text, the in-flight lists arrays.
bool moneyListIsQueue(const QString& key)
{
    return key == QLatin1String(storedkeys::kOfflineSales) || key == QLatin1String(storedkeys::kOfflineExpenses);
}

// A required amount: null and text fail, being no JSON numbers, and isfinite turns away NaN and
// the infinities. Both ends of the range, zero and kMaxBillable, pass.
bool moneyListBillable(const Json& v)
{
    if (!v.is_number())
        return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= 0 && d <= money::kMaxBillable;
}

// A member the server books as a number: absent or null, or a finite number in range.
bool moneyListAmountOrNone(const Json& row, const char* key)
{
    const Json& v = json::member(row, key);
    return v.is_null() || moneyListBillable(v);
}

// A member the server books as text: absent, null or text.
bool moneyListTextOrNone(const Json& row, const char* key)
{
    const Json& v = json::member(row, key);
    return v.is_null() || v.is_string();
}

// A customer id: none (null, 0, "") or a whole number, as a number or as digits.
bool moneyListCustomerId(const Json& v)
{
    if (v.is_null())
        return true;
    // A number with a fraction part, even 12.0, is not an integer to the JSON library and falls
    // through to the refusal at the end.
    if (v.is_number_integer())
        return v.get<long long>() >= 0;
    if (v.is_string()) {
        const std::string& t = v.get_ref<const std::string&>();
        // Eighteen digits fit a signed 64-bit integer whatever they are. Empty text passes too,
        // since all_of over no characters is true, and counts as no customer.
        return t.size() <= 18 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

// A line's quantity or price: a finite number from 0 to `max`, or the text of one.
bool moneyListLineNumber(const Json& v, double max)
{
    // Stays empty for a value that is neither a number nor text, and the test at the end then
    // answers false.
    std::optional<double> d;
    if (v.is_number())
        d = v.get<double>();
    else if (v.is_string())
        d = json::toDouble(json::toQ(v.get_ref<const std::string&>()));
    return d && std::isfinite(*d) && *d >= 0 && *d <= max;
}

// The limit itself is allowed: a quantity of 1000000 passes, 1000001 is damage.
constexpr double kMaxLineQty = 1e6;

// Why a sale's line could not have been billed by this till; empty when it could.
QString moneyListLineDamage(const Json& line)
{
    if (!line.is_object())
        return QStringLiteral("a line that is not an object");
    const Json& price = json::member(line, "price");
    if (!price.is_null() && !moneyListLineNumber(price, money::kMaxBillable))
        return QStringLiteral("a line whose price is not an amount");
    // Each spelling is checked on its own, so a line with a good qty and a bad quantity is still
    // damaged.
    for (const char* k : {"qty", "quantity"}) {
        const Json& q = json::member(line, k);
        if (!q.is_null() && !moneyListLineNumber(q, kMaxLineQty))
            return QStringLiteral("a line whose quantity is not a number");
    }
    if (!moneyListTextOrNone(line, "name"))
        return QStringLiteral("a line whose name is not text");
    return QString();
}

}  // namespace

namespace moneylists {

QString damageOf(const QString& key, const Json& row)
{
    // Unchecked keys leave before the row is looked at, so for them even a row that is not an
    // object passes.
    const MoneyListKind kind = moneyListKindOf(key);
    if (kind == MoneyListKind::None)
        return QString();
    if (!row.is_object())
        return QStringLiteral("not an object");
    // Needed by all three kinds: the number 12 or an empty text is damage here.
    const Json& id = json::member(row, "offline_id");
    if (!id.is_string() || id.get_ref<const std::string&>().empty())
        return QStringLiteral("its offline id is not text");
    if (kind == MoneyListKind::Sale) {
        const Json& lines = json::member(row, "cart");
        if (!lines.is_array() || lines.empty())
            return QStringLiteral("a sale without lines");
        // One damaged line condemns the whole sale: the row is set aside with all its lines, not
        // trimmed down to the good ones.
        for (const Json& line : lines)
            if (const QString why = moneyListLineDamage(line); !why.isEmpty())
                return why;
        // The total has no pass for null, unlike the paid amount, discount and taxes after it.
        if (!moneyListBillable(json::member(row, "total_amount")))
            return QStringLiteral("its total is not an amount a till bills");
        for (const char* k : {"paid_amount", "discount", "cgst", "sgst", "igst"})
            if (!moneyListAmountOrNone(row, k))
                return QStringLiteral("its %1 is not an amount").arg(QLatin1String(k));
        for (const char* k : {"table_name", "invoice_number", "payment_method", "order_taken_by", "billed_by"})
            if (!moneyListTextOrNone(row, k))
                return QStringLiteral("its %1 is not text").arg(QLatin1String(k));
        if (!moneyListCustomerId(json::member(row, "customer_id")))
            return QStringLiteral("its customer id is not an id");
        return QString();
    }
    // Sales have returned by now, so this check serves expenses and account entries alike.
    if (!moneyListBillable(json::member(row, "amount")))
        return QStringLiteral("its amount is not an amount a till books");
    if (kind == MoneyListKind::Expense) {
        for (const char* k : {"note", "payment_method", "transaction_type", "date"})
            if (!moneyListTextOrNone(row, k))
                return QStringLiteral("its %1 is not text").arg(QLatin1String(k));
        return QString();
    }
    const Json& customer = json::member(row, "customer_id");
    // moneyListCustomerId takes null as "no customer", which a sale may have but an account entry
    // may not, so null is turned away first.
    if (customer.is_null() || !moneyListCustomerId(customer))
        return QStringLiteral("its customer id is not an id");
    for (const char* k : {"type", "method", "description"})
        if (!moneyListTextOrNone(row, k))
            return QStringLiteral("its %1 is not text").arg(QLatin1String(k));
    return QString();
}

QString setAside(PrefsStore& store, const QString& key, const Json& value, const QString& why)
{
    return MoneyJournal::setAside(store, key, value, why);
}

bool write(PrefsStore& store, const QString& key, const Json& list)
{
    // An empty list is stored as no key at all, and a key already missing counts as written.
    if (list.empty())
        return !store.contains(key) || store.remove(key);
    if (moneyListIsQueue(key))
        return store.setString(key, json::toQ(json::dump(list)));
    return store.setValue(key, list);
}

Json read(PrefsStore& store, const QString& key, std::optional<QString>* setAsideKey)
{
    const Json& raw = store.value(key);
    if (raw.is_null())
        return Json::array();
    // Both forms are accepted whatever the key. Text that does not parse, or parses to something
    // other than an array, leaves this empty and the value is set aside whole.
    std::optional<Json> list;
    if (raw.is_array())
        list = raw;
    else if (raw.is_string())
        if (auto parsed = json::parse(raw.get_ref<const std::string&>()); parsed && parsed->is_array())
            list = std::move(*parsed);
    if (!list) {
        PrefsStore::Batch batch(store);
        const QString aside = setAside(store, key, raw, QStringLiteral("not a list"));
        store.remove(key);
        batch.commit();
        qCWarning(lcOffline) << "the stored" << key << "is not a list; kept whole under" << aside;
        if (setAsideKey)
            *setAsideKey = aside;
        return Json::array();
    }
    if (moneyListKindOf(key) == MoneyListKind::None)
        return std::move(*list);
    // Order is kept in both lists. With three rows of which the second is damaged, `kept` gets the
    // first and third, `damaged` the second, and `whys` one reason.
    Json kept = Json::array();
    Json damaged = Json::array();
    QStringList whys;
    for (Json& row : *list) {
        const QString why = damageOf(key, row);
        if (why.isEmpty()) {
            kept.push_back(std::move(row));
            continue;
        }
        // Logged before the row is moved away below, as a moved row has nothing left to print. The
        // text is cut to 200 characters.
        qCWarning(lcOffline) << "a row of" << key << "this till could not have written (" << why
                             << ") is set aside, never sent:" << QString::fromStdString(json::dump(row)).left(200);
        damaged.push_back(std::move(row));
        whys << why;
    }
    // Without damage nothing is written, so an ordinary read leaves the store as it was.
    if (!damaged.empty()) {
        PrefsStore::Batch batch(store);
        const QString aside = setAside(store, key, damaged, whys.join(QStringLiteral("; ")));
        // When every row was damaged `kept` is empty, and this removes the key.
        write(store, key, kept);
        batch.commit();
        qCWarning(lcOffline) << damaged.size() << "row(s) of" << key << "kept aside under" << aside;
    }
    return kept;
}

}  // namespace moneylists
