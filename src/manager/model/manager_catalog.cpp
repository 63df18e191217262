#include "manager/model/manager_catalog.h"

#include "manager/model/mgr_format.h"

#include <QRegularExpression>
#include <cmath>

namespace {

bool isTrue(const Json& p, const char* key) { return json::member(p, key) == Json(true); }

Json moneyValue(const Json& v)
{
    if (v.is_number() || v.is_null())
        return v;
    if (v.is_string())
        if (const auto d = json::toDouble(v))
            return *d;
    return nullptr;
}

}  // namespace

std::optional<ManagerCatalog> ManagerCatalog::fromJson(const Json& reply, QString* error)
{
    const Json& list = json::member(reply, "products");
    if (!list.is_array()) {
        if (error)
            *error = QStringLiteral("The product list could not be read. Please try again.");
        return std::nullopt;
    }
    ManagerCatalog c;
    c.products.reserve(list.size());
    for (const Json& p : list) {
        if (!p.is_object())
            continue;
        Json m = p;
        for (const char* key : {"selling_price", "price_per_unit", "price_per_sub_unit"})
            if (m.contains(key))
                m[key] = moneyValue(m[key]);
        c.products.push_back(std::move(m));
    }
    auto listOf = [&](const char* key) {
        Json out = Json::array();
        const Json& v = json::member(reply, key);
        if (v.is_array())
            for (const Json& e : v)
                if (e.is_object())
                    out.push_back(e);
        return out;
    };
    c.skuCodes = listOf("sku_codes");
    c.rawMaterials = listOf("raw_materials");
    c.restaurantMode = isTrue(reply, "restaurant_mode");
    c.ownerId = toI(json::member(reply, "owner_id"));
    c.barcodeSupported = isTrue(reply, "barcode_supported");
    c.barcodeLast = stock::str(json::member(reply, "barcode_last"));
    c.barcodeNext = stock::str(json::member(reply, "barcode_next"));
    return c;
}

namespace stock {

bool isCombo(const ManagerProduct& p) { return isTrue(p, "is_combo"); }
bool isLive(const ManagerProduct& p) { return json::member(p, "is_active") != Json(false); }
bool isLow(const ManagerProduct& p) { return !isCombo(p) && toD(json::member(p, "stock_quantity")) < 5; }
bool hasSizes(const ManagerProduct& p)
{
    for (const char* key : {"price_small", "price_medium", "price_large"})
        if (toD(json::member(p, key)) > 0)
            return true;
    return false;
}

qint64 idOf(const ManagerProduct& p) { return toI(json::member(p, "id")); }

QString textOf(const ManagerProduct& p, const char* key) { return json::textOr(json::member(p, key)); }

std::optional<QString> str(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    const QString t = json::textOr(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString fmt(const Json& value)
{
    const double d = toD(value);
    if (d == 0)
        return QString();
    if (d == std::floor(d))
        return QString::number(d, 'f', 0);
    return QString::number(d, 'f', 2);
}

QString plural(const QString& word, double n)
{
    if (n == 1 || word.endsWith(QLatin1Char('s')))
        return word;
    return word + QLatin1Char('s');
}

QString looseWord(const QString& unit)
{
    if (unit == QLatin1String("plate") || unit == QLatin1String("full plate"))
        return QStringLiteral("half plate");
    for (const char* u : {"bag", "sack", "box", "quintal", "ton"})
        if (unit == QLatin1String(u))
            return QStringLiteral("Kg");
    for (const char* u : {"bottles", "drum", "can", "jar"})
        if (unit == QLatin1String(u))
            return QStringLiteral("Ltr");
    return QStringLiteral("Loose");
}

namespace {

    QString quantityIn(double q, const QString& unit, const Json& unitWeight, const QString& loose)
    {
        if (q < 0) {
            const QString n = f(q, true);
            return unit.isEmpty() ? n : n + QLatin1Char(' ') + plural(unit, std::fabs(q));
        }
        const double whole = std::floor(q);
        const double uw = toD(unitWeight);
        const double per = uw > 0 ? uw : 1;
        const double rest = std::round((q - whole) * per);  // halves away from zero
        QStringList parts;
        if (whole > 0)
            parts << f(whole, true) + QLatin1Char(' ') + plural(unit, whole);
        if (rest > 0)
            parts << f(rest, true) + loose;
        if (parts.isEmpty())
            return QStringLiteral("0 ") + unit;
        return parts.join(QStringLiteral(", "));
    }

}  // namespace

QString quantityText(double q, const QString& unit, const Json& unitWeight)
{
    return quantityIn(q, unit, unitWeight, QLatin1Char(' ') + looseWord(unit));
}

QString stockText(const ManagerProduct& p)
{
    return quantityText(toD(json::member(p, "stock_quantity")), textOf(p, "unit_type"), json::member(p, "unit_weight"));
}

QString qtyText(const ManagerProduct& p)
{
    const QString unit = textOf(p, "unit_type");
    if (unit == QLatin1String("roll") || unit == QLatin1String("wire") || unit == QLatin1String("cable"))
        return quantityIn(toD(json::member(p, "stock_quantity")), unit, json::member(p, "unit_weight"),
                          QStringLiteral(" Mtr"));
    return stockText(p);
}

QString f(double x, bool keepZero)
{
    if (!std::isfinite(x))
        x = 0;
    if (x == 0 && !keepZero)
        return QString();
    QString t = QString::number(x, 'f', 4);
    if (t.contains(QLatin1Char('.'))) {
        static const QRegularExpression tail(QStringLiteral("\\.?0+$"));
        const QRegularExpressionMatch m = tail.match(t);
        if (m.hasMatch())
            t.remove(m.capturedStart(), m.capturedLength());
    }
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

QString f(const Json& value, bool keepZero) { return f(toD(value), keepZero); }

std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const double d = text.trimmed().toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

const ManagerProduct* byId(const std::vector<ManagerProduct>& products, qint64 id)
{
    for (const ManagerProduct& p : products)
        if (idOf(p) == id)
            return &p;
    return nullptr;
}

ManagerProduct* byId(std::vector<ManagerProduct>& products, qint64 id)
{
    return const_cast<ManagerProduct*>(byId(const_cast<const std::vector<ManagerProduct>&>(products), id));
}

namespace {

    template <class Find> double worthOf(const ManagerProduct& combo, Find find)
    {
        double worth = 0;
        const Json& items = json::member(combo, "combo_items");
        if (!items.is_array())
            return 0;
        for (const Json& item : items) {
            const ManagerProduct* part = find(toI(json::member(item, "product_id")));
            if (!part)
                continue;
            const QString variant = json::textOr(json::member(item, "variant"));
            const std::string key = variant.isEmpty() || variant == QLatin1String("base")
                ? std::string("selling_price")
                : "price_" + variant.toStdString();
            worth += toD(json::member(*part, key)) * double(toI(json::member(item, "qty")));
        }
        return worth;
    }

}  // namespace

double comboWorth(const ManagerProduct& combo, const std::vector<ManagerProduct>& products)
{
    return worthOf(combo, [&](qint64 id) { return byId(products, id); });
}

double comboWorth(const ManagerProduct& combo, const StockList& list)
{
    return worthOf(combo, [&](qint64 id) { return list.byId(id); });
}

std::vector<SizePrice> sizePrices(const ManagerProduct& p)
{
    std::vector<SizePrice> out;
    const std::pair<const char*, const char*> sizes[] = {
        {"S", "price_small"}, {"M", "price_medium"}, {"L", "price_large"}, {"XL", "price_extra_large"}};
    for (const auto& [label, key] : sizes) {
        const double v = toD(json::member(p, key));
        if (v > 0)
            out.push_back({QString::fromLatin1(label), v});
    }
    return out;
}

void StockList::set(std::vector<ManagerProduct> products)
{
    _products = std::move(products);
    refreshIndex();
}

void StockList::refreshIndex()
{
    _haystack.clear();
    _haystack.reserve(_products.size());
    _ids.clear();
    for (int i = 0; i < int(_products.size()); ++i) {
        const ManagerProduct& p = _products[size_t(i)];
        _haystack.push_back((textOf(p, "name") + QLatin1Char(' ') + textOf(p, "sku")).toLower());
        _ids.emplace(idOf(p), i);
    }
}

const ManagerProduct* StockList::byId(qint64 id) const
{
    const auto it = _ids.find(id);
    return it == _ids.end() ? nullptr : &_products[size_t(it->second)];
}

ManagerProduct* StockList::byId(qint64 id)
{
    const auto it = _ids.find(id);
    return it == _ids.end() ? nullptr : &_products[size_t(it->second)];
}

std::vector<int> StockList::visible(const QString& query, const QString& filter) const
{
    const QString q = query.trimmed().toLower();
    int kind = 0;
    if (filter == QLatin1String("low"))
        kind = 1;
    else if (filter == QLatin1String("combo"))
        kind = 2;
    else if (filter == QLatin1String("hidden"))
        kind = 3;
    std::vector<int> out;
    out.reserve(_products.size());
    for (int i = 0; i < int(_products.size()); ++i) {
        if (!q.isEmpty() && !_haystack[size_t(i)].contains(q))
            continue;
        const ManagerProduct& p = _products[size_t(i)];
        if ((kind == 1 && !isLow(p)) || (kind == 2 && !isCombo(p)) || (kind == 3 && isLive(p)))
            continue;
        out.push_back(i);
    }
    return out;
}

StockList::Counts StockList::counts() const
{
    Counts c;
    c.all = int(_products.size());
    for (const ManagerProduct& p : _products) {
        c.low += isLow(p);
        c.combos += isCombo(p);
        c.hidden += !isLive(p);
    }
    return c;
}

std::vector<int> productMenu(const std::vector<ManagerProduct>& products, const QString& query, int limit)
{
    const QString q = query.toLower();
    std::vector<int> out;
    for (int i = 0; i < int(products.size()) && int(out.size()) < limit; ++i) {
        const ManagerProduct& p = products[size_t(i)];
        if (isCombo(p))
            continue;
        if (!q.isEmpty() && !textOf(p, "name").toLower().contains(q) && !textOf(p, "sku").toLower().contains(q))
            continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace stock
