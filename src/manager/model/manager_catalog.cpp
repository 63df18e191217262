/*
 * Reads a products reply into typed catalogue data, words prices and stock for display, and
 * searches the products. A reply enters through loadCatalog, which lets fromJson check it and
 * normalise its money prices, then moves the products into a StockList and leaves the rest in the
 * catalogue. StockList keeps three structures in step with the product vector: one lower-case text
 * buffer, the offset where each product starts in it, and a map from id to row. Names, SKUs or
 * rows changed through products() need refreshIndex before the next search or lookup, while
 * takeSaved updates a single row by itself.
 */
#include "manager/model/manager_catalog.h"

#include "core/money.h"
#include "core/product_units.h"
#include "manager/model/mgr_format.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Compares with the JSON value itself, so 1 or the text "true" counts as false.
bool isTrue(const Json& p, const char* key) { return json::member(p, key) == Json(true); }

// Shared by fromJson and mergeSaved, so a loaded row and a saved one hold these prices in the same
// form. The size prices are not among them and keep whatever type the reply gave them.
bool isMoneyKey(std::string_view key)
{
    return key == "selling_price" || key == "price_per_unit" || key == "price_per_sub_unit";
}

// The inr family takes a JSON string as nothing and would print a price of "99.5" as zero, while
// toD would read it as 99.5. Turning such text into a number here makes both agree.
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

std::optional<ManagerCatalog> ManagerCatalog::fromJson(Json reply, QString* error)
{
    // Has to come before the indexing below, since operator[] on a mutable JSON value adds an
    // absent key and throws on a value that is neither an object nor null.
    if (!json::member(reply, "products").is_array()) {
        if (error)
            *error = QStringLiteral("The product list could not be read. Please try again.");
        return std::nullopt;
    }
    Json& list = reply["products"];
    ManagerCatalog c;
    c.products.reserve(list.size());
    for (Json& p : list) {
        if (!p.is_object())
            continue;
        for (auto& [key, value] : p.get_ref<Json::object_t&>())
            if (isMoneyKey(key))
                value = moneyValue(value);
        // The product is moved out of the reply, so its place in the list holds nothing usable
        // afterwards. The code below reads other keys of the reply only.
        c.products.push_back(std::move(p));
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
// Anything but the JSON value false counts as live, so a product with a null or 0 here is still
// shown as live.
bool isLive(const ManagerProduct& p) { return json::member(p, "is_active") != Json(false); }
// The limit is exclusive: 4.99 is low and 5 is not. A quantity that toD cannot read becomes 0 and
// so counts as low.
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

    // The places a stock is written to, as the stock input takes it.
    constexpr int kStockPlaces = 4;

    // Takes a count of packs whose fraction is the opened one, and turns that fraction into loose
    // units. With 12.25 bags of weight 50, whole is 12 and the rest is 0.25 * 50 = 12.5, giving
    // "12 bags, 12.5 Kg". The loose word arrives with its leading space, so it is joined to the
    // number directly.
    QString quantityIn(double q, const QString& unit, const Json& unitWeight, const QString& loose)
    {
        if (!std::isfinite(q))
            q = 0;
        const double uw = toD(unitWeight);
        // A unit that is itself a measure (kg, piece, litre), or one without
        // loose units in it, has no loose rest: 25.5 kg is 25.5 kgs.
        const bool splits = uw > 0 && !ProductUnits::isSelfMeasured(Json(json::toStd(unit)));
        // Negative quantities stay unsplit because floor goes away from zero for them: -2.25 would
        // become -3 packs plus 0.75 of a pack.
        if (q < 0 || !splits) {
            const QString n = f(q, true);
            if (n == QLatin1String("0"))
                return QStringLiteral("0 ") + unit;
            return unit.isEmpty() ? n : n + QLatin1Char(' ') + plural(unit, std::fabs(q));
        }
        double whole = std::floor(q);
        // The loose rest as the stock holds it, not rounded to a whole loose unit.
        double rest = money::roundHalfAway((q - whole) * uw, kStockPlaces);
        // Rounding can lift the rest to a full pack. For 2.9999999 packs of 50 it is 49.999995,
        // which rounds to 50, so the text reads 3 packs and not 2 packs with 50 loose.
        if (rest >= uw) {
            whole += 1;
            rest = 0;
        }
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

// Formats with four decimals and then cuts the tail: "12.5000" becomes "12.5" and "100.0000"
// becomes "100", the zeros before the point being kept. Only an exact 0 gives the empty text;
// 0.00001 rounds to "0" even without keepZero.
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
    // A small negative such as -0.00001 prints as "-0.0000" and loses its tail above, which would
    // leave a signed zero.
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

// A linear scan, for plain vectors without an index. Products with no readable id have id 0, so a
// search for 0 finds the first of those.
const ManagerProduct* byId(const std::vector<ManagerProduct>& products, qint64 id)
{
    for (const ManagerProduct& p : products)
        if (idOf(p) == id)
            return &p;
    return nullptr;
}

// The cast only gives back the write access that the caller's own vector already has.
ManagerProduct* byId(std::vector<ManagerProduct>& products, qint64 id)
{
    return const_cast<ManagerProduct*>(byId(const_cast<const std::vector<ManagerProduct>&>(products), id));
}

namespace {

    // Shared by both comboWorth overloads; find is either the linear scan or the hash lookup. An
    // empty or "base" variant is priced by selling_price, and "small" by price_small. Two pieces
    // at 40 and one at 25 make 105. The quantity goes through toI, so 1.5 counts as 1.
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

void mergeSaved(ManagerProduct& row, const ManagerProduct& saved)
{
    if (!row.is_object() || !saved.is_object())
        return;
    for (const auto& [key, value] : saved.items())
        row[key] = isMoneyKey(key) ? moneyValue(value) : value;
}

std::optional<LoadedCatalog> loadCatalog(Json reply, QString* error)
{
    auto c = ManagerCatalog::fromJson(std::move(reply), error);
    if (!c)
        return std::nullopt;
    LoadedCatalog out;
    out.list.set(std::move(c->products));
    // A moved-from vector has no promised content, so it is emptied before the catalogue is handed
    // on.
    c->products.clear();
    out.catalog = std::move(*c);
    return out;
}

void StockList::set(std::vector<ManagerProduct> products)
{
    _products = std::move(products);
    refreshIndex();
}

namespace {

    // `t` lower-cased into `out`: ASCII by table, anything else as QString::toLower does.
    void appendLower(std::string& out, const std::string& t)
    {
        // Writes the ASCII result straight into the buffer and notes whether a byte above 0x7F
        // turned up. If so, the attempt is cut off again and the whole text goes through QString,
        // since lower-casing can change the byte length. The query is lowered by QString too, so
        // both sides compare equal.
        const size_t from = out.size();
        bool ascii = true;
        out.resize(from + t.size());
        char* d = out.data() + from;
        for (size_t i = 0; i < t.size(); ++i) {
            const auto c = static_cast<unsigned char>(t[i]);
            ascii = ascii && c < 0x80;
            d[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        if (!ascii) {
            out.resize(from);
            out += QString::fromStdString(t).toLower().toStdString();
        }
    }

    void appendTextOf(std::string& out, const Json& v)
    {
        if (v.is_string())
            appendLower(out, v.get_ref<const std::string&>());
        else if (v.is_number())
            appendLower(out, json::textOr(v).toStdString());
    }

    // The search text of one product and its end mark.
    void appendSearchText(std::string& out, const ManagerProduct& p)
    {
        const Json* name = nullptr;
        const Json* sku = nullptr;
        if (p.is_object())
            for (const auto& [key, value] : p.get_ref<const Json::object_t&>()) {
                if (!name && key == "name")
                    name = &value;
                else if (!sku && key == "sku")
                    sku = &value;
            }
        if (name)
            appendTextOf(out, *name);
        out += ' ';
        if (sku)
            appendTextOf(out, *sku);
        out += '\0';
    }

}  // namespace

// Rebuilds all three structures from the rows. For "Rice R1" and "Dal D2" the buffer is "rice r1",
// an end mark, "dal d2", an end mark, and the starts are 0, 8 and 15. The last one closes the
// final row, so row i always spans start i to start i + 1. Offsets are 32-bit, which bounds the
// buffer at 4 GiB.
void StockList::refreshIndex()
{
    _text.clear();
    _text.reserve(_products.size() * 32);
    _starts.clear();
    _starts.reserve(_products.size() + 1);
    _ids.clear();
    _ids.reserve(_products.size());
    for (int i = 0; i < int(_products.size()); ++i) {
        const ManagerProduct& p = _products[size_t(i)];
        _starts.push_back(std::uint32_t(_text.size()));
        appendSearchText(_text, p);
        // emplace leaves an existing key alone, so with duplicate ids the map keeps the first row,
        // as the vector scan does.
        _ids.emplace(idOf(p), i);
    }
    _starts.push_back(std::uint32_t(_text.size()));
}

int StockList::takeSaved(qint64 id, const ManagerProduct& saved)
{
    const auto it = _ids.find(id);
    if (it == _ids.end())
        return -1;
    const int i = it->second;
    mergeSaved(_products[size_t(i)], saved);
    // Splice the row's new text in and move the later starts by the difference.
    std::string fresh;
    appendSearchText(fresh, _products[size_t(i)]);
    const std::uint32_t from = _starts[size_t(i)], to = _starts[size_t(i) + 1];
    _text.replace(from, to - from, fresh);
    // Signed, because the new text may be shorter than the old one. The row keeps its index, so
    // the id map needs no change.
    const auto delta = std::int64_t(fresh.size()) - std::int64_t(to - from);
    for (size_t k = size_t(i) + 1; k < _starts.size(); ++k)
        _starts[k] = std::uint32_t(std::int64_t(_starts[k]) + delta);
    return i;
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
    const std::string q = query.trimmed().toLower().toStdString();
    int kind = 0;
    if (filter == QLatin1String("low"))
        kind = 1;
    else if (filter == QLatin1String("combo"))
        kind = 2;
    else if (filter == QLatin1String("hidden"))
        kind = 3;
    auto passes = [&](int i) {
        const ManagerProduct& p = _products[size_t(i)];
        return !((kind == 1 && !isLow(p)) || (kind == 2 && !isCombo(p)) || (kind == 3 && isLive(p)));
    };
    std::vector<int> out;
    if (q.empty()) {
        out.reserve(_products.size());
        for (int i = 0; i < int(_products.size()); ++i)
            if (passes(i))
                out.push_back(i);
        return out;
    }
    const std::string_view text(_text);
    size_t from = 0;
    while (true) {
        const size_t hit = text.find(q, from);
        if (hit == std::string_view::npos)
            break;
        // Finds the first start beyond the hit; the row before it owns the hit. With starts 0, 8
        // and 15, a hit at 9 gives 15 and so row 1. A hit lies inside the buffer, so the closing
        // start is always there to be found.
        const auto next = std::upper_bound(_starts.begin(), _starts.end(), std::uint32_t(hit));
        const int i = int(next - _starts.begin()) - 1;
        // A hit must end before the product's end mark.
        if (hit + q.size() < *next) {
            if (passes(i))
                out.push_back(i);
            // Going on at the next row lists a product once however often the query occurs in it,
            // and keeps the result in row order.
            from = *next;
        } else {
            from = hit + 1;
        }
    }
    return out;
}

// The same search as in visible, but it stops as soon as enough rows are found. Combos are passed
// over without using up the limit, and a limit of 0 or less gives an empty menu.
std::vector<int> StockList::menu(const QString& query, int limit) const
{
    const std::string q = query.trimmed().toLower().toStdString();
    std::vector<int> out;
    if (q.empty()) {
        for (int i = 0; i < int(_products.size()) && int(out.size()) < limit; ++i)
            if (!isCombo(_products[size_t(i)]))
                out.push_back(i);
        return out;
    }
    const std::string_view text(_text);
    size_t from = 0;
    while (int(out.size()) < limit) {
        const size_t hit = text.find(q, from);
        if (hit == std::string_view::npos)
            break;
        const auto next = std::upper_bound(_starts.begin(), _starts.end(), std::uint32_t(hit));
        const int i = int(next - _starts.begin()) - 1;
        if (hit + q.size() < *next) {
            if (!isCombo(_products[size_t(i)]))
                out.push_back(i);
            from = *next;
        } else {
            from = hit + 1;
        }
    }
    return out;
}

// The groups overlap: a hidden product can also be low or a combo. Low and combo exclude each
// other through isLow.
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

}  // namespace stock
