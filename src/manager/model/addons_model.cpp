/*
 * Turns a product's stored add-on rows into editable text rows, and those rows back into a save
 * request. The constructor settles the JSON lists and the first variant, then _load() fills
 * `rows`; the editing methods change `rows` alone and never write back to `_variants`. Quantities
 * stay as typed text in a chosen unit until _baseQty() converts them, so the preview and the
 * request show the same number.
 */
#include "manager/model/addons_model.h"

#include "manager/model/mgr_format.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// The comparison is exact and case-sensitive, so callers pass text already trimmed and in lower
// case.
bool oneOf(const QString& t, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (t == QLatin1String(w))
            return true;
    return false;
}

QString idText(const Json& v) { return json::textOf(v); }

double round4(double x) { return std::round(x * 10000.0) / 10000.0; }

}  // namespace

// Spellings are matched after trimming and lower-casing. Text outside the lists becomes a count
// measured in itself: " Box " gives kind "count" with base "box".
AddonUnitInfo _unitInfo(const Json& unitType)
{
    const QString t = json::textOf(unitType).trimmed().toLower();
    if (oneOf(t, {"kg", "kgs", "kilogram", "kilograms", "kilo"}))
        return {QStringLiteral("weight"), QStringLiteral("kg")};
    if (oneOf(t, {"gm", "gms", "g", "gram", "grams", "gr"}))
        return {QStringLiteral("weight"), QStringLiteral("g")};
    if (oneOf(t, {"liter", "litre", "liters", "litres", "l", "ltr", "ltrs"}))
        return {QStringLiteral("volume"), QStringLiteral("l")};
    if (oneOf(t, {"ml", "mls", "milliliter", "millilitre"}))
        return {QStringLiteral("volume"), QStringLiteral("ml")};
    return {QStringLiteral("count"), t.isEmpty() ? QStringLiteral("unit") : t};
}

// Returns one of the keys offered by _unitOptions(). A count therefore gives "unit" even when its
// base is "box".
QString _defaultUnit(const AddonUnitInfo& info)
{
    if (info.kind == QLatin1String("weight"))
        return info.base == QLatin1String("kg") ? QStringLiteral("kg") : QStringLiteral("g");
    if (info.kind == QLatin1String("volume"))
        return info.base == QLatin1String("l") ? QStringLiteral("l") : QStringLiteral("ml");
    return QStringLiteral("unit");
}

// First normalises the input to grams, millilitres or a count, then scales to the base. 250 "g" on
// base "kg" sets grams to 250 and returns 0.25, and 250 "ml" gives the same. Since one optional is
// always set, the last dereference in each chain is valid.
double _toBase(const QString& unit, const AddonUnitInfo& info, double q)
{
    // Exactly one of the three is set: grams, millilitres or a count.
    std::optional<double> grams, ml, count;
    if (unit == QLatin1String("g"))
        grams = q;
    else if (unit == QLatin1String("kg"))
        grams = q * 1000;
    else if (unit == QLatin1String("ml"))
        ml = q;
    else if (unit == QLatin1String("l"))
        ml = q * 1000;
    else
        count = q;
    const QString& b = info.base;
    if (b == QLatin1String("kg"))
        return grams ? *grams / 1000 : ml ? *ml / 1000 : *count;
    if (b == QLatin1String("g"))
        return grams ? *grams : ml ? *ml : *count;
    if (b == QLatin1String("l"))
        return ml ? *ml / 1000 : grams ? *grams / 1000 : *count;
    if (b == QLatin1String("ml"))
        return ml ? *ml : grams ? *grams : *count;
    return count ? *count : grams ? *grams : *ml;
}

// Prints four decimals, then cuts trailing zeros together with a bare dot: 2.5 goes from "2.5000"
// to "2.5", and 10 from "10.0000" to "10". The dot check matters because the pattern alone would
// shorten "100" to "1".
QString _trim(double x)
{
    QString t = QString::number(x, 'f', 4);
    static const QRegularExpression tail(QStringLiteral("\\.?0+$"));
    if (t.contains(QLatin1Char('.'))) {
        const auto m = tail.match(t);
        if (m.hasMatch())
            t.truncate(m.capturedStart());
    }
    return t;
}

QString _baseLabel(const QString& base)
{
    if (base == QLatin1String("l"))
        return QStringLiteral("ltr");
    return base;
}

AddonsModel::AddonsModel(ManagerProduct p, Json raws) : product(std::move(p)), rawMaterials(std::move(raws))
{
    if (!rawMaterials.is_array())
        rawMaterials = Json::array();
    const Json& list = json::member(product, "addon_variants");
    if (list.is_array())
        for (const Json& v : list)
            if (v.is_object())
                _variants.push_back(v);
    // Keeps `_variants` non-empty, which _load() and _label() rely on when they fall back to
    // front().
    if (_variants.empty()) {
        Json base = Json::object();
        base["key"] = "base";
        base["label"] = "Base (all sizes)";
        base["rows"] = Json::array();
        _variants.push_back(base);
    }
    _variant = json::textOf(json::member(_variants.front(), "key"));
    _load();
}

// Rebuilds `rows` from the stored JSON, discarding whatever was edited in them.
void AddonsModel::_load()
{
    const Json* v = &_variants.front();
    for (const Json& x : _variants)
        if (json::textOf(json::member(x, "key")) == _variant) {
            v = &x;
            break;
        }
    rows.clear();
    const Json& stored = json::member(*v, "rows");
    if (stored.is_array())
        for (const Json& r : stored) {
            AddonRow row;
            row.rawId = idText(json::member(r, "raw_material_id"));
            const double q = toD(json::member(r, "quantity_used"));
            row.qty = q == 0 ? QStringLiteral("0") : _trim(q);
            const Json* raw = _raw(row.rawId);
            // The stored quantity is shown in the unit that converts back unchanged: 0.25 on a
            // "kg" material loads as "0.25" with unit "kg", and _baseQty() returns 0.25 again. A
            // material not in the list loads as a plain count, which also passes through
            // unconverted.
            row.unit = _defaultUnit(raw ? _unitInfo(json::member(*raw, "unit_type"))
                                        : AddonUnitInfo{QStringLiteral("count"), QStringLiteral("unit")});
            const Json& price = json::member(r, "addon_price");
            // A null price becomes empty text, distinct from a price of 0, which shows "0";
            // request() turns the empty text back into null.
            row.price = price.is_null() ? QString() : _trim(toD(price));
            rows.push_back(row);
        }
    // A variant without stored rows still opens with one blank line to fill in.
    if (rows.empty())
        rows.push_back(AddonRow{});
}

// Unsaved edits of the previous variant are lost, because _load() reads only the stored rows.
void AddonsModel::switchTo(const QString& key)
{
    _variant = key;
    _load();
}

QString AddonsModel::_label() const
{
    for (const Json& x : _variants)
        if (json::textOf(json::member(x, "key")) == _variant)
            return json::textOf(json::member(x, "label"));
    return json::textOf(json::member(_variants.front(), "label"));
}

int AddonsModel::storedCount(const Json& variant)
{
    const Json& r = json::member(variant, "rows");
    return r.is_array() ? int(r.size()) : 0;
}

// The pointer leads into `rawMaterials` and holds only while that array is unchanged. Callers must
// expect null for a blank row or an unlisted id.
const Json* AddonsModel::_raw(const QString& rawId) const
{
    if (rawId.isEmpty())
        return nullptr;
    for (const Json& m : rawMaterials)
        if (idText(json::member(m, "id")) == rawId)
            return &m;
    return nullptr;
}

AddonUnitInfo AddonsModel::_info(const AddonRow& row) const
{
    if (const Json* raw = _raw(row.rawId))
        return _unitInfo(json::member(*raw, "unit_type"));
    return {QStringLiteral("count"), QStringLiteral("unit")};
}

// Text that is not a number counts as 0. A new material is not converted, since request() sends
// its chosen unit as the material's own unit type. Rounding comes after conversion, so 0.04 g on a
// "kg" material is 0.00004 and becomes 0.
double AddonsModel::_baseQty(const AddonRow& row) const
{
    const double q = json::toDouble(row.qty.trimmed()).value_or(0);
    if (row.rawId == QLatin1String(kNew))
        return round4(q);
    if (row.rawId.isEmpty())
        return 0;
    return round4(_toBase(row.unit, _info(row), q));
}

// Tests the rounded base quantity, so an amount too small to survive four decimals also reads as
// priced only. For 250 g on a "kg" material the text is "= 0.25 kg deducted per sale".
QString AddonsModel::_preview(const AddonRow& row) const
{
    const double q = _baseQty(row);
    if (q <= 0)
        return QStringLiteral("Priced add-on only \u2014 no stock deducted.");
    const QString label = row.rawId == QLatin1String(kNew) ? row.unit : _baseLabel(_info(row).base);
    return QStringLiteral("= ") + _trim(q) + QLatin1Char(' ') + label + QStringLiteral(" deducted per sale");
}

QString AddonsModel::stockLine(const AddonRow& row) const
{
    const Json* raw = _raw(row.rawId);
    if (!raw)
        return QString();
    return QStringLiteral("In stock: ") + _trim(toD(json::member(*raw, "stock"))) + QLatin1Char(' ') +
        json::textOf(json::member(*raw, "unit_type"));
}

// The keys are the same for every row; only the last label varies. A listed material counted in
// "box" shows "box" there, while its key stays "unit".
std::vector<std::pair<QString, QString>> AddonsModel::_unitOptions(const AddonRow& row) const
{
    const AddonUnitInfo info = _info(row);
    const bool plainCount = row.rawId == QLatin1String(kNew) || info.kind != QLatin1String("count");
    return {{QStringLiteral("g"), QStringLiteral("Gram (g)")},
            {QStringLiteral("kg"), QStringLiteral("Kilogram (kg)")},
            {QStringLiteral("ml"), QStringLiteral("Millilitre (ml)")},
            {QStringLiteral("l"), QStringLiteral("Litre (L)")},
            {QStringLiteral("unit"), plainCount ? QStringLiteral("Piece / unit") : info.base}};
}

std::vector<std::pair<QString, QString>> AddonsModel::itemOptions() const
{
    std::vector<std::pair<QString, QString>> out;
    out.push_back({QString(), QStringLiteral("\u2014 Select item \u2014")});
    out.push_back({QString::fromLatin1(kNew), QStringLiteral("\u2795 New item\u2026")});
    for (const Json& m : rawMaterials) {
        QString label = json::textOf(json::member(m, "name"));
        const QString unit = json::textOf(json::member(m, "unit_type"));
        if (!unit.isEmpty())
            label += QStringLiteral(" (") + unit + QLatin1Char(')');
        out.push_back({idText(json::member(m, "id")), label});
    }
    return out;
}

// Quantity and price stay as typed, but the unit is reset to suit the chosen item, so the same
// number is then read in that unit. A typed new name survives only while the new-item choice is
// kept.
void AddonsModel::chooseItem(int index, const QString& key)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    AddonRow& row = rows[size_t(index)];
    row.rawId = key;
    if (key == QLatin1String(kNew)) {
        row.unit = QStringLiteral("unit");
        return;
    }
    row.newName.clear();
    const Json* raw = _raw(key);
    row.unit = raw ? _defaultUnit(_unitInfo(json::member(*raw, "unit_type"))) : QStringLiteral("unit");
}

void AddonsModel::removeRow(int index)
{
    if (index >= 0 && index < int(rows.size()))
        rows.erase(rows.begin() + index);
}

// Blank rows are sent too, with null for both id and name. Quantities go out as numbers in the
// base unit, prices as the trimmed text.
Json AddonsModel::request() const
{
    Json body = Json::object();
    body["product_id"] = toI(json::member(product, "id"));
    body["variant"] = _variant.toStdString();
    Json list = Json::array();
    for (const AddonRow& row : rows) {
        const bool isNew = row.rawId == QLatin1String(kNew);
        Json o = Json::object();
        bool ok = false;
        const qint64 id = row.rawId.toLongLong(&ok);
        // An id must parse as a whole number: "12" is sent as 12, while empty text or the new-item
        // key gives null. Name and unit type are filled only for a new item, so the two kinds of
        // row can be told apart.
        o["raw_material_id"] = ok && !isNew ? Json(id) : Json(nullptr);
        o["new_name"] = isNew ? Json(row.newName.trimmed().toStdString()) : Json(nullptr);
        o["unit_type"] = isNew ? Json(row.unit.toStdString()) : Json(nullptr);
        o["quantity_used"] = _baseQty(row);
        const QString price = row.price.trimmed();
        o["addon_price"] = price.isEmpty() ? Json(nullptr) : Json(price.toStdString());
        list.push_back(o);
    }
    body["addons"] = list;
    return body;
}
