/*
 * Builds the prices offered for a cart line and carries the remembered ones to and from JSON text.
 * quickAmountsFor merges the fixed list with a Memory, and anchorIndex finds a place in such a
 * list. A Memory is read with stored(), changed through its fields and rememberRecent, and reaches
 * the settings only when store() is called.
 */
#include "retail/sale/model/retail_price_points.h"

#include "core/money.h"
#include "retail/sale/model/retail_sale_settings.h"

#include <algorithm>
#include <cmath>

namespace retail_prices {

const QList<double>& charmPrices()
{
    static const QList<double> list{99,   149,  199,  249,  299,  349,  399,  449,  499,  549,  599,  649,  699,
                                    749,  799,  849,  899,  949,  999,  1099, 1199, 1299, 1399, 1499, 1699, 1799,
                                    1999, 2199, 2499, 2799, 2999, 3499, 3999, 4499, 4999, 5999, 6999, 7999, 9999};
    return list;
}

QString priceText(double x)
{
    // With two decimals asked for, 120 starts as "120.00" and loses both zeros and the point. The
    // test for a point protects the zeros of a text without one.
    QString t = QString::number(x, 'f', 2);
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t;
}

QString amountLabel(double x) { return money::rupees(x, money::Places::TwoUnlessWhole, money::Grouping::None); }

QString Memory::toText() const
{
    Json recentJson = Json::array();
    for (double a : recent)
        recentJson.push_back(a);
    auto mapJson = [](const QHash<QString, double>& m) {
        Json o = Json::object();
        // QHash has no fixed order, so the keys are sorted to give equal memories the same text.
        QStringList keys = m.keys();
        keys.sort();
        for (const QString& k : keys)
            o[json::toStd(k)] = m.value(k);
        return o;
    };
    Json record = Json::object();
    record["recent"] = recentJson;
    record["by_product"] = mapJson(byProduct);
    record["last_sold"] = mapJson(lastSold);
    return json::toQ(json::dump(record));
}

std::optional<Memory> Memory::fromText(const QString& text)
{
    const auto v = json::parse(text.toStdString());
    if (!v || !v->is_object())
        return std::nullopt;
    Memory m;
    const Json& r = json::member(*v, "recent");
    // A null `recent` leaves the list empty, while one element of a wrong type rejects the whole
    // record. The two maps below follow the same rule.
    if (!r.is_null()) {
        if (!r.is_array())
            return std::nullopt;
        for (const Json& x : r) {
            if (!x.is_number())
                return std::nullopt;
            m.recent << x.get<double>();
        }
    }
    auto readMap = [](const Json& j, QHash<QString, double>& out) {
        if (j.is_null())
            return true;
        if (!j.is_object())
            return false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!it.value().is_number())
                return false;
            out.insert(json::toQ(it.key()), it.value().get<double>());
        }
        return true;
    };
    if (!readMap(json::member(*v, "by_product"), m.byProduct) || !readMap(json::member(*v, "last_sold"), m.lastSold))
        return std::nullopt;
    return m;
}

std::optional<Memory> Memory::stored()
{
    const auto text = RetailSaleSettings::quickAmountMemory();
    return text ? fromText(*text) : std::nullopt;
}

void Memory::store() const { RetailSaleSettings::setQuickAmountMemory(toText()); }

void rememberRecent(QList<double>& recent, double amount)
{
    const auto it = std::find(recent.begin(), recent.end(), amount);
    if (it != recent.end())
        recent.erase(it);
    recent.prepend(amount);
    // A loop, since fromText sets no cap: a stored list of nine prices comes down to six here.
    while (recent.size() > kRecentMax)
        recent.removeLast();
}

QList<double> quickAmountsFor(const Json& line, const Memory& memory)
{
    QList<double> all = charmPrices();
    all += memory.recent;
    all << json::doubleOr(json::member(line, "price"));
    const QString id = json::textOf(json::member(line, "id"));
    if (auto it = memory.byProduct.constFind(id); it != memory.byProduct.cend())
        all << *it;
    if (auto it = memory.lastSold.constFind(id); it != memory.lastSold.cend())
        all << *it;
    QList<double> out;
    // NaN fails this test too, which matters because std::sort needs values it can put in order.
    for (double a : all)
        if (a >= 0)
            out << a;
    // std::unique joins only neighbours, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int anchorIndex(const QList<double>& amounts, double current)
{
    int best = 0;
    // The strict comparison keeps the earlier of two equal distances: with 99, 149 and a current
    // price of 124, both are 25 away and index 0 stays.
    for (int i = 1; i < amounts.size(); ++i)
        if (std::abs(amounts[i] - current) < std::abs(amounts[best] - current))
            best = i;
    return best;
}

}  // namespace retail_prices
