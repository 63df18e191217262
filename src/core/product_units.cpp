/*
 * Turns a product's unit type, prices and quantities into the unit names, pack fractions and texts
 * of a retail line. Unit types go through _norm first; looseUnit and packUnit then map them to
 * display names, which later functions compare in lower case. A quantity counts packs or loose
 * units depending on SaleMode, and unitWeight converts between the two. formatLine and formatStock
 * choose between formatLoose and formatPacks, which build on num2str, packLabel and subLooseUnit.
 * No state is kept, so calls may come in any order.
 */
#include "core/product_units.h"

#include "core/money.h"

#include <cmath>

namespace {

// Absorbs binary rounding: a value this close to a whole number is shown as whole.
constexpr double kEps = 1e-7;

// Runs before values reach floor, llround or qint64, because turning NaN or infinity into an
// integer has no defined result.
double finiteOr0(double x) { return std::isfinite(x) ? x : 0.0; }

// The comparison is exact, so callers pass text that is already in lower case.
bool isOneOf(const QString& s, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (s == QLatin1String(w))
            return true;
    return false;
}

// The conversion drops any fraction, so callers round or floor first.
QString wholeText(double x) { return QString::number(qint64(x)); }

}  // namespace

SaleMode ProductUnits::modeOf(const Json& unitMode)
{
    // No trimming or case folding here: "Loose" counts as a pack sale.
    return json::textOf(unitMode) == QLatin1String("loose") ? SaleMode::loose : SaleMode::pack;
}

QString ProductUnits::modeText(SaleMode mode)
{
    return mode == SaleMode::loose ? QStringLiteral("SaleMode.loose") : QStringLiteral("SaleMode.pack");
}

QString ProductUnits::_norm(const Json& raw) { return json::textOf(raw).trimmed().toLower(); }

QString ProductUnits::_titleCase(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Double spaces give empty parts, which are kept so that join restores them. Only first
    // letters change, as _norm has lowered the rest: "half plate" becomes "Half Plate".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& w : words)
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1);
    return words.join(QLatin1Char(' '));
}

// For these types the pack is itself the measure: packUnit equals looseUnit, labels are not
// pluralised and stock is read as loose units.
bool ProductUnits::isSelfMeasured(const Json& unitType)
{
    return isOneOf(_norm(unitType),
                   {"kg", "gm", "gram", "grams", "liter", "litre", "ml", "piece", "pieces", "pcs", "unit", "units",
                    "plate", "half plate", "full plate"});
}

QString ProductUnits::looseUnit(const Json& unitType)
{
    // Containers map to what they hold, so a "bag" is sold loose by the Kg. subLooseUnit,
    // isCountable, looseSteps and _abbr match the names returned here, so a new spelling must be
    // carried there too.
    const QString t = _norm(unitType);
    if (isOneOf(t, {"bag", "box", "sack", "quintal", "ton"}))
        return QStringLiteral("Kg");
    if (isOneOf(t, {"bottles", "bottle", "drum", "can", "jar"}))
        return QStringLiteral("Liter");
    if (isOneOf(t, {"roll", "wire", "cable"}))
        return QStringLiteral("Meter");
    if (t == QLatin1String("sheet"))
        return QStringLiteral("Sq.Ft");
    if (isOneOf(t, {"tablets", "strip"}))
        return QStringLiteral("Tablets");
    if (isOneOf(t, {"packet", "bundle", "dozen", "pair", "set", "tube"}))
        return QStringLiteral("Pcs");
    if (t == QLatin1String("kg"))
        return QStringLiteral("Kg");
    if (isOneOf(t, {"gm", "gram", "grams"}))
        return QStringLiteral("Gm");
    if (isOneOf(t, {"liter", "litre"}))
        return QStringLiteral("Liter");
    if (t == QLatin1String("ml"))
        return QStringLiteral("Ml");
    if (isOneOf(t, {"piece", "pieces", "pcs"}))
        return QStringLiteral("Pcs");
    // Every plate size is counted in half plates.
    if (isOneOf(t, {"plate", "full plate", "half plate"}))
        return QStringLiteral("Half Plate");
    if (t.isEmpty())
        return QStringLiteral("Qty");
    // An unlisted type is its own loose unit: "tray" gives "Tray".
    return _titleCase(t);
}

QString ProductUnits::packUnit(const Json& unitType)
{
    const QString t = _norm(unitType);
    if (t.isEmpty())
        return QStringLiteral("Unit");
    // Going through looseUnit merges spellings: "gram" and "gm" both become "Gm".
    if (isSelfMeasured(unitType))
        return looseUnit(unitType);
    return _titleCase(t);
}

QString ProductUnits::_singularise(const QString& text)
{
    const QString l = text.toLower();
    if (l == QLatin1String("bottles"))
        return QStringLiteral("Bottle");
    if (l == QLatin1String("tablets"))
        return QStringLiteral("Tablet");
    if (l == QLatin1String("pieces"))
        return QStringLiteral("Piece");
    return text;
}

QString ProductUnits::_pluralise(const QString& text)
{
    const QString l = text.toLower();
    // Text ending in s counts as plural already, so "Tablets" stays; "Box" becomes "Boxes" and
    // "Bag" becomes "Bags".
    if (l.endsWith(QLatin1Char('s')))
        return text;
    if (l.endsWith(QLatin1Char('x')) || l.endsWith(QLatin1Char('z')) || l.endsWith(QLatin1String("ch")) ||
        l.endsWith(QLatin1String("sh")))
        return text + QStringLiteral("es");
    return text + QStringLiteral("s");
}

QString ProductUnits::packLabel(const Json& unitType, double n)
{
    const QString unit = packUnit(unitType);
    if (isSelfMeasured(unitType))
        return unit;
    // Only exactly 1 is singular; 0 and 1.5 both take the plural.
    return n == 1.0 ? _singularise(unit) : _pluralise(unit);
}

std::optional<QString> ProductUnits::subLooseUnit(const QString& looseUnit)
{
    const QString l = looseUnit.toLower();
    if (l == QLatin1String("kg"))
        return QStringLiteral("Gm");
    if (l == QLatin1String("liter"))
        return QStringLiteral("Ml");
    return std::nullopt;
}

bool ProductUnits::isCountable(const QString& looseUnit)
{
    return isOneOf(looseUnit.toLower(), {"tablets", "pcs", "half plate"});
}

QString ProductUnits::_abbr(const QString& text)
{
    const QString l = text.toLower();
    if (l == QLatin1String("tablets"))
        return QStringLiteral("Tab");
    if (l == QLatin1String("liter"))
        return QStringLiteral("Ltr");
    if (l == QLatin1String("meter"))
        return QStringLiteral("Mtr");
    if (l == QLatin1String("bottles"))
        return QStringLiteral("Btl");
    if (l == QLatin1String("half plate"))
        return QStringLiteral("H.Plate");
    return text;
}

double ProductUnits::unitWeight(const Json& raw)
{
    const auto v = json::toDouble(raw);
    // The result is always above 0, so looseUnitPrice and packsConsumed can divide by it.
    return v && *v > 0 ? *v : 1.0;
}

double ProductUnits::packPrice(const Json& product)
{
    return json::toDouble(json::member(product, "selling_price")).value_or(0.0);
}

double ProductUnits::looseUnitPrice(const Json& product)
{
    // An explicit loose price wins if above 0. Otherwise the pack price is spread over the pack:
    // 500 for a weight of 50 gives 10.
    const auto perSub = json::toDouble(json::member(product, "price_per_sub_unit"));
    if (perSub && *perSub > 0)
        return *perSub;
    return packPrice(product) / unitWeight(json::member(product, "unit_weight"));
}

double ProductUnits::packsConsumed(SaleMode mode, const Json& rawUnitWeight, double quantity)
{
    // Selling 5 loose units from a pack of 50 consumes 0.1 pack.
    return mode == SaleMode::pack ? quantity : quantity / unitWeight(rawUnitWeight);
}

QList<double> ProductUnits::looseSteps(const Json& unitType)
{
    const QString u = looseUnit(unitType).toLower();
    if (u == QLatin1String("kg"))
        return {0.1, 0.25, 0.5, 1, 2, 5};
    if (u == QLatin1String("liter"))
        return {0.25, 0.5, 1, 2, 5};
    if (u == QLatin1String("tablets"))
        return {1, 2, 4, 5, 10, 15};
    if (u == QLatin1String("meter"))
        return {0.5, 1, 2, 5, 10};
    // Units without a branch, Gm and Ml among them, step in whole numbers.
    return {1, 2, 5, 10, 20};
}

QList<double> ProductUnits::packSteps() { return {1, 2, 3, 5, 10}; }

QString ProductUnits::num2str(double x)
{
    x = finiteOr0(x);
    const double whole = std::round(x);  // halves away from zero
    if (std::fabs(x - whole) < kEps)
        return wholeText(whole);
    // Trailing zeros go first, then a bare point: "2.500" becomes "2.5" and "3.000" becomes "3".
    QString t = money::fixed(x, 3);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

QString ProductUnits::formatLoose(const Json& unitType, double x)
{
    x = finiteOr0(x);
    // The sign comes off first, since division and remainder below would otherwise both carry it.
    if (x < 0)
        return QStringLiteral("-") + formatLoose(unitType, -x);
    const QString u = looseUnit(unitType);
    const auto s = subLooseUnit(u);
    if (!s)
        return num2str(x) + QLatin1Char(' ') + u;
    // Rounding to thousandths before splitting carries over properly: 1.25 Kg gives 1250 and "1 Kg
    // 250 Gm", while 0.9996 gives 1000 and "1 Kg", not "1000 Gm".
    const qint64 m = std::llround(x * 1000.0);
    const qint64 k = m / 1000;
    const qint64 g = m % 1000;
    if (k == 0 && g == 0)
        return QStringLiteral("0 ") + u;
    if (k == 0)
        return QString::number(g) + QLatin1Char(' ') + *s;
    if (g != 0)
        return QStringLiteral("%1 %2 %3 %4").arg(k).arg(u).arg(g).arg(*s);
    return QString::number(k) + QLatin1Char(' ') + u;
}

QString ProductUnits::formatPacks(const Json& unitType, double a, double w)
{
    a = finiteOr0(a);
    if (a < 0)
        return QStringLiteral("-") + formatPacks(unitType, -a, w);
    // Here a counts packs and w is the loose units in one. With 2.5 bags of 50, c is 2 and d is
    // 25, giving "2 Bags, 25 Kg".
    double c = std::floor(a);
    double d = (a - c) * w;
    // A remainder within kEps of a full pack becomes one more pack, so 2.9999999999 bags of 50
    // read "3 Bags".
    if (w > 0 && d >= w - kEps) {
        c += 1;
        d = 0;
    }
    if (c == 0 && d <= kEps)
        return QStringLiteral("0 ") + packLabel(unitType, 0);
    if (d > kEps) {
        // Below one pack only the loose part is shown: half a bag of 50 is "25 Kg".
        if (c == 0)
            return formatLoose(unitType, d);
        return wholeText(c) + QLatin1Char(' ') + packLabel(unitType, c) + QStringLiteral(", ") +
            formatLoose(unitType, d);
    }
    return wholeText(c) + QLatin1Char(' ') + packLabel(unitType, c);
}

QString ProductUnits::formatLine(SaleMode mode, const Json& unitType, const Json& rawUnitWeight, double q)
{
    q = finiteOr0(q);
    if (mode == SaleMode::loose)
        return formatLoose(unitType, q);
    // floor goes downwards, so -0.5 also has a fraction of 0.5 and reaches formatPacks, which
    // handles the sign.
    if (q - std::floor(q) > kEps)
        return formatPacks(unitType, q, unitWeight(rawUnitWeight));
    return num2str(q) + QLatin1Char(' ') + packLabel(unitType, q);
}

QString ProductUnits::formatLineShort(SaleMode mode, const Json& unitType, double q)
{
    q = finiteOr0(q);
    if (mode == SaleMode::loose) {
        const QString u = looseUnit(unitType);
        const auto s = subLooseUnit(u);
        // The smaller unit is used only between 0 and 1: 0.25 Kg is "250 Gm", but 1.25 stays "1.25
        // Kg".
        if (s && q > 0 && q < 1)
            return QString::number(std::llround(q * 1000.0)) + QLatin1Char(' ') + *s;
        return num2str(q) + QLatin1Char(' ') + _abbr(u);
    }
    return num2str(q) + QLatin1Char(' ') + _abbr(packLabel(unitType, q));
}

QString ProductUnits::formatStock(const Json& stock, const Json& unitType, const Json& rawUnitWeight)
{
    const double v = json::toDouble(stock).value_or(0.0);
    // Stock counts loose units for self-measured types and packs for others: 2.5 is "2 Kg 500 Gm"
    // for "kg" but "2 Bags, 25 Kg" for a "bag" of 50.
    if (isSelfMeasured(unitType))
        return formatLoose(unitType, v);
    return formatPacks(unitType, v, unitWeight(rawUnitWeight));
}
