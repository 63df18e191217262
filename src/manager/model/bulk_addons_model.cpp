/*
 * Holds the state of a bulk edit that puts one set of add-ons on many products. A reply fills the
 * products, materials and sizes, user input changes the ticks, rows and selection, and the request
 * body is built from these. The selection is kept by product id, while the filter and the
 * ready-row check return indexes that hold only until `products` or `rows` changes. The ticked
 * size keys are shared by the price fill, the size filter, the ready check and the request.
 * Loading a reply leaves ticks, rows and selection as they were.
 */
#include "manager/model/bulk_addons_model.h"

#include "manager/model/mgr_format.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

QStringList texts(const Json& list)
{
    QStringList out;
    if (list.is_array())
        for (const Json& v : list)
            out << json::textOf(v);
    return out;
}

}  // namespace

// Tests the shape of all three parts before the first assignment, so a refused reply cannot leave
// the model half loaded. Null `materials` pass and become an empty list; a product entry that is
// not an object is skipped without failing the reply.
bool BulkAddonsModel::apply(const Json& reply, QString* error)
{
    const Json& p = json::member(reply, "products");
    const Json& s = json::member(reply, "sizes");
    const Json& m = json::member(reply, "materials");
    if (!p.is_array() || !s.is_object() || !(m.is_array() || m.is_null())) {
        if (error)
            *error = QStringLiteral("The server sent add-on data this app cannot read. Please try again.");
        return false;
    }
    std::vector<BulkAddonsProduct> list;
    for (const Json& row : p) {
        if (!row.is_object())
            continue;
        list.push_back({toI(json::member(row, "id")), json::textOf(json::member(row, "name")),
                        json::textOf(json::member(row, "sku")), texts(json::member(row, "sizes")),
                        texts(json::member(row, "addons"))});
    }
    products = std::move(list);
    materials = texts(m);
    sizes.clear();
    for (const auto& [key, label] : s.items())
        sizes.push_back({QString::fromStdString(key), json::textOf(label)});
    return true;
}

QString BulkAddonsModel::sizeLabel(const QString& key) const
{
    for (const auto& [k, label] : sizes)
        if (k == key)
            return label;
    return key;
}

QStringList BulkAddonsModel::chipKeys() const
{
    QStringList keys;
    for (const auto& [k, label] : sizes)
        keys << k;
    return keys;
}

void BulkAddonsModel::_toggleSize(const QString& key)
{
    if (ticked.contains(key)) {
        ticked.removeAll(key);
        return;
    }
    ticked << key;
    auto pos = [this](const QString& k) {
        for (size_t i = 0; i < sizes.size(); ++i)
            if (sizes[i].first == k)
                return int(i);
        return -1;
    };
    // Puts the new tick in the order of `sizes`: with small and large ticked, adding medium gives
    // small, medium, large. Keys missing from `sizes` get -1 and come first, and the stable sort
    // keeps their order among themselves.
    std::stable_sort(ticked.begin(), ticked.end(), [&](const QString& a, const QString& b) { return pos(a) < pos(b); });
}

// Overwrites the price of each size ticked now, also one typed by hand. A size ticked later does
// not pick up the text, and unticked sizes keep their prices.
void BulkAddonsModel::setSame(int row, const QString& text)
{
    if (row < 0 || row >= int(rows.size()))
        return;
    BulkAddonRow& r = rows[size_t(row)];
    r.same = text;
    for (const QString& k : ticked)
        r.price(k) = text;
}

std::vector<int> BulkAddonsModel::_visible() const
{
    const QString q = search.trimmed().toLower();
    std::vector<int> out;
    for (int i = 0; i < int(products.size()); ++i) {
        const BulkAddonsProduct& p = products[size_t(i)];
        if (!q.isEmpty() && !p.name.toLower().contains(q) && !p.sku.toLower().contains(q))
            continue;
        // With no size ticked, `all_of` is true and this filter drops nothing.
        if (onlyAllSizes &&
            !std::all_of(ticked.begin(), ticked.end(), [&](const QString& k) { return p.sizes.contains(k); }))
            continue;
        out.push_back(i);
    }
    return out;
}

std::vector<int> BulkAddonsModel::_clean() const
{
    std::vector<int> out;
    for (int i = 0; i < int(rows.size()); ++i) {
        const BulkAddonRow& r = rows[size_t(i)];
        if (r.name.trimmed().isEmpty())
            continue;
        // Text that does not parse counts as 0, so it leaves that size unpriced.
        const bool priced = std::any_of(ticked.begin(), ticked.end(), [&](const QString& k) {
            return json::toDouble(r.priceOf(k).trimmed()).value_or(0) > 0;
        });
        if (priced)
            out.push_back(i);
    }
    return out;
}

bool BulkAddonsModel::isSelected(qint64 id) const
{
    return std::find(selected.begin(), selected.end(), id) != selected.end();
}

void BulkAddonsModel::toggleSelected(qint64 id)
{
    if (isSelected(id))
        std::erase(selected, id);
    else
        selected.push_back(id);
}

// Works on the filtered products only, so a selected product hidden by the search stays selected
// even when `on` is false.
void BulkAddonsModel::_selectVisible(bool on)
{
    for (int i : _visible()) {
        const qint64 id = products[size_t(i)].id;
        if (on && !isSelected(id))
            selected.push_back(id);
        else if (!on)
            std::erase(selected, id);
    }
}

// Adds to the selection without looking at the search filter. Case is ignored, and the loop does
// not stop at the first match, so products sharing a SKU are all selected. Unmatched pieces come
// back in lower case, once per occurrence.
QStringList BulkAddonsModel::_selectSkus(const QString& text)
{
    static const QRegularExpression sep(QStringLiteral("[\\s,;]+"));
    QStringList missing;
    for (const QString& raw : text.split(sep)) {
        const QString piece = raw.trimmed().toLower();
        if (piece.isEmpty())
            continue;
        bool found = false;
        for (const BulkAddonsProduct& p : products)
            if (p.sku.toLower() == piece) {
                found = true;
                if (!isSelected(p.id))
                    selected.push_back(p.id);
            }
        if (!found)
            missing << piece;
    }
    return missing;
}

QStringList BulkAddonsModel::suggestions(const QString& text) const
{
    QStringList out;
    const QString q = text.toLower();
    if (q.isEmpty())
        return out;
    for (const QString& m : materials)
        if (m.toLower().contains(q))
            out << m;
    return out;
}

Json BulkAddonsModel::request() const
{
    Json body = Json::object();
    Json ids = Json::array();
    for (qint64 id : selected)
        ids.push_back(id);
    body["product_ids"] = ids;
    Json list = Json::array();
    for (const BulkAddonRow& r : rows) {
        Json o = Json::object();
        o["name"] = r.name.trimmed().toStdString();
        Json prices = Json::object();
        // Only ticked sizes are sent; prices held for unticked ones stay behind in the row. A
        // blank price goes out as null, others as the trimmed text.
        for (const QString& k : ticked) {
            const QString t = r.priceOf(k).trimmed();
            prices[k.toStdString()] = t.isEmpty() ? Json(nullptr) : Json(t.toStdString());
        }
        o["prices"] = prices;
        list.push_back(o);
    }
    body["addons"] = list;
    return body;
}

void BulkAddonsModel::applied()
{
    rows = {BulkAddonRow{}};
    selected.clear();
}
