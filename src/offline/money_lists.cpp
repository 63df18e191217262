#include "offline/money_lists.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "platform/clock.h"

#include <cmath>

namespace {

enum class MoneyListKind { None, Sale, Expense, AccountEntry };

MoneyListKind moneyListKindOf(const QString& key)
{
    if (key == QLatin1String(OfflineSalesSync::kKey) || key == QLatin1String(OfflineSalesSync::kInFlightKey))
        return MoneyListKind::Sale;
    if (key == QLatin1String(expensequeue::kKey) || key == QLatin1String(expensequeue::kInFlightKey))
        return MoneyListKind::Expense;
    if (key == QLatin1String(Outbox::kAccountEntriesInFlightKey))
        return MoneyListKind::AccountEntry;
    return MoneyListKind::None;
}

// The queues are kept as JSON text, the in-flight lists as arrays.
bool moneyListIsQueue(const QString& key)
{
    return key == QLatin1String(OfflineSalesSync::kKey) || key == QLatin1String(expensequeue::kKey);
}

bool moneyListBillable(const Json& v)
{
    if (!v.is_number())
        return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= 0 && d <= money::kMaxBillable;
}

}  // namespace

namespace moneylists {

QString damageOf(const QString& key, const Json& row)
{
    const MoneyListKind kind = moneyListKindOf(key);
    if (kind == MoneyListKind::None)
        return QString();
    if (!row.is_object())
        return QStringLiteral("not an object");
    const Json& id = json::member(row, "offline_id");
    if (!id.is_string() || id.get_ref<const std::string&>().empty())
        return QStringLiteral("its offline id is not text");
    if (kind == MoneyListKind::Sale) {
        const Json& lines = json::member(row, "cart");
        if (!lines.is_array() || lines.empty())
            return QStringLiteral("a sale without lines");
        if (!moneyListBillable(json::member(row, "total_amount")))
            return QStringLiteral("its total is not an amount a till bills");
        return QString();
    }
    if (!moneyListBillable(json::member(row, "amount")))
        return QStringLiteral("its amount is not an amount a till books");
    return QString();
}

QString setAside(PrefsStore& store, const QString& key, const Json& value)
{
    QString aside = key + QStringLiteral("_damaged_") + QString::number(Clock::nowMs());
    while (store.contains(aside))
        aside += QLatin1Char('_');
    store.setValue(aside, value);
    return aside;
}

bool write(PrefsStore& store, const QString& key, const Json& list)
{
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
    std::optional<Json> list;
    if (raw.is_array())
        list = raw;
    else if (raw.is_string())
        if (auto parsed = json::parse(raw.get_ref<const std::string&>()); parsed && parsed->is_array())
            list = std::move(*parsed);
    if (!list) {
        PrefsStore::Batch batch(store);
        const QString aside = setAside(store, key, raw);
        store.remove(key);
        batch.commit();
        qCWarning(lcOffline) << "the stored" << key << "is not a list; kept whole under" << aside;
        if (setAsideKey)
            *setAsideKey = aside;
        return Json::array();
    }
    if (moneyListKindOf(key) == MoneyListKind::None)
        return std::move(*list);
    Json kept = Json::array();
    Json damaged = Json::array();
    for (Json& row : *list) {
        const QString why = damageOf(key, row);
        if (why.isEmpty()) {
            kept.push_back(std::move(row));
            continue;
        }
        qCWarning(lcOffline) << "a row of" << key << "this till could not have written (" << why
                             << ") is set aside, never sent:" << QString::fromStdString(json::dump(row)).left(200);
        damaged.push_back(std::move(row));
    }
    if (!damaged.empty()) {
        PrefsStore::Batch batch(store);
        const QString aside = setAside(store, key, damaged);
        write(store, key, kept);
        batch.commit();
        qCWarning(lcOffline) << damaged.size() << "row(s) of" << key << "kept aside under" << aside;
    }
    return kept;
}

}  // namespace moneylists
