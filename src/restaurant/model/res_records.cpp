#include "restaurant/model/res_records.h"

#include "printing/combo_lines.h"
#include "printing/receipt_merge.h"
#include "restaurant/model/restaurant_log.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
double num(const Json& j, const char* key) { return json::doubleOr(json::member(j, key), 0.0); }
const Json& jsonOrNull(const Json& j, const char* key) { return json::member(j, key); }
}  // namespace

std::optional<ResProduct> ResProduct::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto id = json::toInt(json::member(j, "id"));
    const Json& name = json::member(j, "name");
    if (!id || name.is_null())
        return std::nullopt;
    ResProduct p;
    p.id = *id;
    p.name = json::textOf(name);
    p.sku = json::textOr(json::member(j, "sku"));
    p.sellingPrice = num(j, "selling_price");
    p.priceSmall = num(j, "price_small");
    p.priceMedium = num(j, "price_medium");
    p.priceLarge = num(j, "price_large");
    p.pricePerSubUnit = num(j, "price_per_sub_unit");
    const Json& loose = json::member(j, "allow_loose_sale");
    p.allowLooseSale = loose == Json(1) || loose == Json("1") || loose == Json(true);
    const QString unit = json::textOr(json::member(j, "unit_type"));
    if (!unit.isEmpty())
        p.unitType = unit;
    p.isCombo = json::flagOf(json::member(j, "is_combo"));
    p.addons = jsonOrNull(j, "addons");
    p.addonsByVariant = jsonOrNull(j, "addons_by_variant");
    p.addonPrices = jsonOrNull(j, "addon_prices");
    p.addonPricesByVariant = jsonOrNull(j, "addon_prices_by_variant");
    p.comboItems = jsonOrNull(j, "combo_items");
    p.raw = j;
    return p;
}

ResCartLine ResCartLine::fromJson(const Json& j)
{
    ResCartLine l;
    if (!j.is_object())
        return l;
    static const char* const kKnown[] = {"id",       "name",        "sku",           "price",   "base_price",
                                         "qty",      "sent_qty",    "unit",          "variant", "notes",
                                         "added_by", "combo_items", "comboItemsText", "paid_online"};
    l.id = json::member(j, "id");
    l.name = json::textOr(json::member(j, "name"));
    l.sku = json::textOr(json::member(j, "sku"));
    l.price = num(j, "price");
    l.basePrice = j.contains("base_price") ? num(j, "base_price") : l.price;
    l.qty = qtyOf(j);
    l.sentQty = sentQtyOf(j);
    if (const QString u = json::textOr(json::member(j, "unit")); !u.isEmpty())
        l.unit = u;
    if (j.contains("variant"))
        l.variant = json::textOr(json::member(j, "variant"));
    l.notes = json::textOr(json::member(j, "notes"));
    l.addedBy = json::textOr(json::member(j, "added_by"));
    l.comboItems = json::member(j, "combo_items");
    l.comboItemsText = json::textOr(json::member(j, "comboItemsText"));
    l.paidOnline = paidOnlineOf(j);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return it.key() == k; }))
            l.extra[it.key()] = it.value();
    l.raw = j;
    return l;
}

QList<ResCartLine> ResCartLine::listOf(const Json& lines)
{
    QList<ResCartLine> out;
    if (lines.is_array())
        for (const Json& l : lines)
            if (l.is_object())
                out.append(fromJson(l));
    return out;
}

QString ResCartLine::shownVariant() const
{
    QString v = variant;
    if (v.isEmpty() || (raw.is_object() && !raw.contains("variant")))
        v = json::textOr(json::member(extra, "size"));
    const QString lower = v.trimmed().toLower();
    if (lower == QLatin1String("base") || lower == QLatin1String("standalone") || lower == QLatin1String("combo deal"))
        return QString();
    return v;
}

QString ResCartLine::displayName(const QString& fallback) const
{
    QString shown = name.isEmpty() ? fallback : name;
    const QString v = shownVariant();
    if (!v.isEmpty() && !shown.contains(QLatin1Char('(') + v + QLatin1Char(')')))
        shown += QStringLiteral(" (") + v + QLatin1Char(')');
    return shown;
}

namespace {
// A line made in code: its keys in the order lines are created with.
Json createdLineJson(const ResCartLine& l)
{
    Json j = Json::object();
    j["id"] = l.id;
    j["name"] = json::toStd(l.name);
    j["sku"] = json::toStd(l.sku);
    j["price"] = l.price;
    j["base_price"] = l.basePrice;
    j["qty"] = l.qty;
    j["sent_qty"] = l.sentQty;
    j["unit"] = json::toStd(l.unit);
    j["variant"] = json::toStd(l.variant);
    j["notes"] = json::toStd(l.notes);
    if (!l.addedBy.isEmpty())
        j["added_by"] = json::toStd(l.addedBy);
    if (!l.comboItems.is_null())
        j["combo_items"] = l.comboItems;
    if (!l.comboItems.is_null() || !l.comboItemsText.isEmpty())
        j["comboItemsText"] = json::toStd(l.comboItemsText);
    if (l.paidOnline > 0)
        j["paid_online"] = l.paidOnline;
    for (auto it = l.extra.begin(); it != l.extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}
}  // namespace

Json ResCartLine::toJson() const
{
    if (!raw.is_object())
        return createdLineJson(*this);
    // What was read and is unchanged keeps its stored text and kind.
    const ResCartLine read = fromJson(raw);
    Json j = raw;
    const auto text = [&j](const char* key, const QString& now, const QString& was) {
        if (now != was)
            j[key] = json::toStd(now);
    };
    const auto value = [&j](const char* key, const auto& now, const auto& was) {
        if (now != was)
            j[key] = now;
    };
    if (!cart::sameJson(id, read.id))
        j["id"] = id;
    text("name", name, read.name);
    text("sku", sku, read.sku);
    value("price", price, read.price);
    value("base_price", basePrice, read.basePrice);
    value("qty", qty, read.qty);
    value("sent_qty", sentQty, read.sentQty);
    text("unit", unit, read.unit);
    text("variant", variant, read.variant);
    text("notes", notes, read.notes);
    if (addedBy.isEmpty() && !read.addedBy.isEmpty())
        j.erase("added_by");
    else
        text("added_by", addedBy, read.addedBy);
    if (!cart::sameJson(comboItems, read.comboItems))
        j["combo_items"] = comboItems;
    text("comboItemsText", comboItemsText, read.comboItemsText);
    if (paidOnline != read.paidOnline) {
        if (paidOnline > 0)
            j["paid_online"] = paidOnline;
        else
            j.erase("paid_online");
    }
    for (auto it = read.extra.begin(); it != read.extra.end(); ++it)
        if (!extra.contains(it.key()))
            j.erase(it.key());
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (!cart::sameJson(it.value(), json::member(raw, it.key())))
            j[it.key()] = it.value();
    return j;
}

qint64 ResCartLine::qtyOf(const Json& line)
{
    const Json& qty = json::member(line, "qty");
    return cart::wholeOf(qty.is_null() ? json::member(line, "quantity") : qty).value_or(1);
}

double ResCartLine::priceOf(const Json& line) { return json::doubleOr(json::member(line, "price"), 0); }

double ResCartLine::amountOf(const Json& line) { return priceOf(line) * double(qtyOf(line)); }

qint64 ResCartLine::countOf(const Json& lines)
{
    qint64 n = 0;
    if (lines.is_array())
        for (const Json& l : lines)
            n += qtyOf(l);
    return n;
}

double ResCartLine::sumOf(const Json& lines)
{
    double sum = 0;
    if (lines.is_array())
        for (const Json& l : lines)
            sum += amountOf(l);
    return sum;
}

double ResCartLine::paidOnlineOf(const Json& line)
{
    return std::max(0.0, json::doubleOr(json::member(line, "paid_online"), 0.0));
}

qint64 ResCartLine::sentQtyOf(const Json& line) { return cart::wholeOf(json::member(line, "sent_qty")).value_or(0); }

QString ResCartLine::flashKey(const Json& line)
{
    return json::textOf(json::member(line, "id")) + QLatin1Char('|') + json::textOf(json::member(line, "variant")) +
        QLatin1Char('|') + json::textOf(json::member(line, "notes"));
}

ResBillLine ResBillLine::fromJson(const Json& j)
{
    ResBillLine b;
    b.line = ResCartLine::fromJson(j);
    const Json& qty = json::member(j, "qty");
    const Json& q = qty.is_null() ? json::member(j, "quantity") : qty;
    b.quantity = json::toDouble(q);
    b.wholeQuantity = cart::wholeOf(q);
    return b;
}

QList<ResBillLine> ResBillLine::listOf(const Json& lines)
{
    QList<ResBillLine> out;
    if (lines.is_array())
        for (const Json& l : lines)
            if (l.is_object())
                out.append(fromJson(l));
    return out;
}

QList<ResBillLine> ResBillLine::mergedOf(const Json& lines) { return listOf(mergeReceiptLines(lines)); }

double ResBillLine::sumOf(const QList<ResBillLine>& lines)
{
    double sum = 0;
    for (const ResBillLine& l : lines)
        sum += l.amount();
    return sum;
}

ComboContents ComboContents::of(const Json& item)
{
    ComboContents out;
    for (const ComboPart& p : ComboLines::parts(item))
        out.rows.append({p.name, p.qty});
    return out;
}

ComboContents ResCartLine::combo() const { return ComboContents::of(toJson()); }

QString ComboContents::summary() const
{
    QList<ComboPart> parts;
    for (const Row& r : rows)
        parts.append({r.name, r.qty});
    return ComboLines::summaryOf(parts);
}

namespace cart {

QString signature(const Json& lines)
{
    if (!lines.is_array())
        return QString();
    QStringList parts;
    parts.reserve(int(lines.size()));
    for (const Json& l : lines) {
        const Json& id = json::member(l, "id");
        const Json& qty = json::member(l, "qty");
        parts << (id.is_null() ? QStringLiteral("null") : json::textOf(id)) + QLatin1Char('|') +
                (qty.is_null() ? QStringLiteral("1") : json::textOf(qty));
    }
    parts.sort();
    return parts.join(QLatin1Char(','));
}

std::optional<qint64> wholeOf(const Json& v)
{
    if (v.is_number_integer())
        return json::toInt(v);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return qint64(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = json::toQ(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool isLineArray(const Json& value)
{
    if (!value.is_array())
        return false;
    for (const Json& l : value)
        if (!l.is_object())
            return false;
    return true;
}

QString shownVariant(const Json& line) { return ResCartLine::fromJson(line).shownVariant(); }

QString lineDisplayName(const Json& line, const QString& fallback)
{
    return ResCartLine::fromJson(line).displayName(fallback);
}

bool sameJson(const Json& a, const Json& b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameJson(x.value(), y.value()))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

std::optional<Json> copyLines(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    for (const Json& l : value)
        if (!l.is_object())
            return std::nullopt;
    return value;
}

namespace {
    // Absent (or null) is fine; otherwise a number, or numeric text, within [0, max].
    bool inRange(const Json& line, const char* key, double max, bool whole, QString* why)
    {
        const Json& v = json::member(line, key);
        if (v.is_null())
            return true;
        bool ok = false;
        if (whole) {
            const auto n = json::toInt(v);
            ok = n && *n >= 0 && *n <= qint64(max);
        } else {
            const auto d = json::toDouble(v);
            ok = d && *d >= 0 && *d <= max;
        }
        if (!ok && why)
            *why = QStringLiteral("%1 %2").arg(QString::fromLatin1(key), json::textOf(v).left(40));
        return ok;
    }
}  // namespace

bool isSaneLine(const Json& line, QString* why)
{
    if (!line.is_object()) {
        if (why)
            *why = QStringLiteral("not an object");
        return false;
    }
    const Json& id = json::member(line, "id");
    if (!id.is_number() && !id.is_string()) {
        if (why)
            *why = QStringLiteral("no id");
        return false;
    }
    return inRange(line, "price", kMaxPrice, false, why) && inRange(line, "base_price", kMaxPrice, false, why) &&
        inRange(line, "qty", double(kMaxQty), true, why) && inRange(line, "quantity", double(kMaxQty), true, why) &&
        inRange(line, "sent_qty", double(kMaxQty), true, why);
}

std::optional<Json> saneLines(const Json& value, const char* source)
{
    if (!value.is_array())
        return std::nullopt;
    Json out = Json::array();
    for (const Json& l : value) {
        QString why;
        if (isSaneLine(l, &why))
            out.push_back(l);
        else
            qCWarning(lcRestaurant).noquote() << "malformed cart line from" << source << "skipped:" << why;
    }
    return out;
}

bool isSaneProduct(const Json& product, QString* why)
{
    for (const char* key : {"selling_price", "price_small", "price_medium", "price_large", "price_per_sub_unit"})
        if (!inRange(product, key, kMaxPrice, false, why))
            return false;
    return true;
}

Json saneProducts(const Json& products, const char* source)
{
    if (!products.is_array())
        return products;
    Json out = Json::array();
    for (const Json& p : products) {
        QString why;
        if (!p.is_object() || isSaneProduct(p, &why))
            out.push_back(p);
        else
            qCWarning(lcRestaurant).noquote()
                << "malformed product" << json::textOf(json::member(p, "id")) << "from" << source << "skipped:" << why;
    }
    return out;
}

}  // namespace cart

namespace cart {

QString lineIdOf(const Json& line)
{
    const Json& id = json::member(line, "line_id");
    return id.is_string() ? json::toQ(id.get_ref<const std::string&>()) : QString();
}

namespace {
    // Gives lines without a distinct identity one made by `make` (its rank among
    // lines alike, and the ids taken so far).
    template <typename Make> bool resRecordsGiveIds(Json& lines, Make&& make)
    {
        if (!lines.is_array())
            return false;
        QSet<QString> taken;
        bool missing = false;
        for (const Json& l : lines) {
            const QString id = lineIdOf(l);
            if (l.is_object() && (id.isEmpty() || taken.contains(id)))
                missing = true;
            taken.insert(id);
        }
        if (!missing)
            return false;
        taken.clear();
        for (const Json& l : lines)
            taken.insert(lineIdOf(l));
        QSet<QString> kept;
        for (Json& l : lines) {
            if (!l.is_object())
                continue;
            const QString id = lineIdOf(l);
            if (!id.isEmpty() && !kept.contains(id)) {
                kept.insert(id);
                continue;
            }
            const QString fresh = make(l, taken);
            taken.insert(fresh);
            kept.insert(fresh);
            l["line_id"] = json::toStd(fresh);
        }
        return true;
    }
}  // namespace

bool giveNewLineIds(Json& lines)
{
    return resRecordsGiveIds(lines, [](const Json&, const QSet<QString>&) {
        return QStringLiteral("n-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    });
}

bool giveDerivedLineIds(Json& lines)
{
    return resRecordsGiveIds(lines, [](const Json& l, const QSet<QString>& taken) {
        const QByteArray key = receiptmerge::keyOf(l).toUtf8();
        const QString stem = QStringLiteral("d-") +
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12)) +
            QLatin1Char('-');
        int rank = 0;
        while (taken.contains(stem + QString::number(rank)))
            ++rank;
        return stem + QString::number(rank);
    });
}

}  // namespace cart

Json ResSalePayload::toJson() const
{
    Json p = Json::object();
    p[kOfflineId] = json::toStd(offlineId);
    p["invoice_number"] = json::toStd(invoiceNumber);
    p["order_taken_by"] = json::toStd(orderTakenBy);
    p["billed_by"] = json::toStd(billedBy);
    p[kCart] = cart;
    p["total_amount"] = totalAmount;
    p["paid_amount"] = paidAmount;
    p["discount"] = discount;
    p["payment_method"] = json::toStd(paymentMethod.toLower());
    p[kTableName] = json::toStd(tableName);
    p["customer_id"] = customerId;
    p["cgst"] = cgst;
    p["sgst"] = sgst;
    p["igst"] = igst;
    return p;
}
