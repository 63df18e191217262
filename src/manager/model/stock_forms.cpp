/*
 * Builds the body of a stock top-up and works on the SKU code list behind its picker: filtering,
 * usage text, the saved-code test and adding a code. The list is a JSON array of objects with
 * "code" and "count", owned by the caller and passed in each time. skuMatches returns positions in
 * that array, so they hold only until addSkuCode sorts it again.
 */
#include "manager/model/stock_forms.h"

#include "manager/model/mgr_format.h"
#include "manager/model/stock_settings.h"

#include <algorithm>

namespace stock {

Json stockTopUp(const TopUpInputs& in, const ManagerProduct& product, bool restaurant)
{
    Json b = Json::object();
    auto put = [&](const char* key, const QString& field) {
        if (!field.trimmed().isEmpty())
            b[key] = json::toStd(field.trimmed());
    };
    put("added_quantity", in.quantity);
    put("new_cost_price", in.cost);
    put("new_selling_price", in.sell);
    put("new_price_per_sub_unit", in.loose);
    if (restaurant && in.editSizes) {
        b["has_portions"] = true;
        // S, M and L are sent together: a blank S on a product priced 120 sends the text of 120.
        // Extra large goes through put instead and is left out when blank.
        auto size = [&](const char* key, const QString& field, const char* current) {
            b[key] = json::toStd(field.trimmed().isEmpty() ? fmt(json::member(product, current)) : field.trimmed());
        };
        size("new_price_small", in.s, "price_small");
        size("new_price_medium", in.m, "price_medium");
        size("new_price_large", in.l, "price_large");
        put("new_price_extra_large", in.xl);
    }
    return b;
}

bool portionFlagFor(const ManagerProduct& product)
{
    return toD(json::member(product, "price_small")) > 0 || toD(json::member(product, "price_medium")) > 0;
}

namespace {
    QString codeOf(const Json& entry) { return json::textOr(json::member(entry, "code")); }
}  // namespace

SkuMatches skuMatches(const Json& codes, const QString& query)
{
    SkuMatches out;
    out.query = query.trimmed();
    const QString q = out.query.toLower();
    bool exact = false;
    if (codes.is_array())
        for (int i = 0; i < int(codes.size()); ++i) {
            const QString c = codeOf(codes[size_t(i)]).toLower();
            // With the codes "RICE" and "RICE-5", the query " rice " lists both and offers no add
            // row, while "ric" lists both and offers one.
            if (!q.isEmpty() && c == q)
                exact = true;
            if (q.isEmpty() || c.contains(q))
                out.matches.push_back(i);
        }
    out.offerAdd = !q.isEmpty() && !exact;
    return out;
}

QString skuUsage(const Json& count)
{
    const Json& c = count;
    // A text count is accepted when it reads as an integer: "3" gives "3 products", "abc" gives
    // "new".
    const bool readable = c.is_number() || (c.is_string() && json::toInt(c).has_value());
    const qint64 n = readable ? toI(c) : 0;
    if (n < 1)
        return QStringLiteral("new");
    return QString::number(n) + (n == 1 ? QStringLiteral(" product") : QStringLiteral(" products"));
}

bool isSavedCode(const Json& codes, const QString& choice)
{
    if (!codes.is_array())
        return false;
    // The choice is compared as given, so blanks around it must be trimmed beforehand.
    return std::any_of(codes.begin(), codes.end(),
                       [&](const Json& e) { return codeOf(e).compare(choice, Qt::CaseInsensitive) == 0; });
}

void addSkuCode(Json& codes, const QString& code)
{
    if (!codes.is_array())
        codes = Json::array();
    codes.push_back({{"code", json::toStd(code)}, {"count", 0}});
    std::vector<Json> v(codes.begin(), codes.end());
    // Being stable, the sort keeps codes that differ only in case in their order, the added one
    // last among them.
    std::stable_sort(v.begin(), v.end(),
                     [](const Json& a, const Json& b) { return codeOf(a).toLower() < codeOf(b).toLower(); });
    codes = Json(v);
}

QString lastSkuKey(qint64 ownerId) { return StockSettings::lastSkuKey(ownerId); }

}  // namespace stock
