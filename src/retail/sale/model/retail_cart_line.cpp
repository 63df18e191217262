/*
 * Builds and prices cart lines held as JSON, and works out the state of the quantity dialog. Line
 * values are summed in whole paise, while stock is compared in packs, so loose quantities go
 * through packsConsumed() first. In QuantityChoice the typed text becomes typed(), then
 * quantity(), then consumed(), and exceeds() sets that against what the cart leaves of the stock.
 * The warning, the button label and press() all follow from exceeds(). The object keeps a pointer
 * to the cart, not a copy, so the cart must outlive it; a null cart counts as empty.
 */
#include "retail/sale/model/retail_cart_line.h"

#include "core/money.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace retail_cart {

QString lineKey(const Json& line)
{
    const Json& id = json::member(line, "line_id");
    if (!id.is_null())
        return json::textOf(id);
    // Without a line_id, lines of one product in one mode share a key: id 7 sold loose gives
    // "7|loose".
    return json::textOf(json::member(line, "id")) + u'|' + json::textOf(json::member(line, "unit_mode"));
}

double stockOf(const Json& product)
{
    const auto v = json::toDouble(json::textOf(json::member(product, "stock_quantity")));
    return v.value_or(0.0);
}

bool allowsLoose(const Json& product)
{
    const Json& v = json::member(product, "allow_loose_sale");
    return v.is_boolean() ? v.get<bool>() : (v.is_number() && v.get<double>() == 1.0);
}

Json makeLine(const Json& product, const QString& lineId, const QString& unitMode, double quantity)
{
    // The match is exact: any text other than "loose" takes the pack price.
    const bool loose = unitMode == QLatin1String("loose");
    Json line = Json::object();
    line["line_id"] = json::toStd(lineId);
    line["id"] = json::member(product, "id");
    line["name"] = json::member(product, "name");
    line["price"] = money::paise(loose ? ProductUnits::looseUnitPrice(product) : ProductUnits::packPrice(product));
    line["quantity"] = money::milli(quantity);
    // The stock as it stood when the line was made; later changes to the product do not reach it.
    line["stock"] = stockOf(product);
    line["discount"] = 0.0;
    line["unit_mode"] = json::toStd(unitMode);
    line["unit_type"] = json::member(product, "unit_type");
    line["unit_weight"] = ProductUnits::unitWeight(json::member(product, "unit_weight"));
    line["sku"] = json::member(product, "sku");
    return line;
}

SaleMode modeOf(const Json& line) { return ProductUnits::modeOf(json::member(line, "unit_mode")); }

double packsInCart(const Cart& cart, const Json& productId)
{
    double packs = 0;
    for (const Json& line : cart) {
        // Ids are compared as JSON values, so the number 7 does not match the text "7".
        if (json::member(line, "id") != productId)
            continue;
        const double q = json::doubleOr(json::member(line, "quantity"));
        packs += ProductUnits::packsConsumed(modeOf(line), json::member(line, "unit_weight"), q);
    }
    return packs;
}

QString cartSummaryFor(const Cart& cart, const Json& productId)
{
    QStringList parts;
    for (const Json& line : cart)
        if (json::member(line, "id") == productId)
            parts << ProductUnits::formatLineShort(modeOf(line), json::member(line, "unit_type"),
                                                   json::doubleOr(json::member(line, "quantity")));
    return parts.join(QStringLiteral(" + "));
}

int lastLineOf(const Cart& cart, const Json& productId)
{
    // The index is signed so that the loop can end below 0; an empty cart starts at -1 and falls
    // straight through.
    for (int i = int(cart.size()) - 1; i >= 0; --i)
        if (json::member(cart[size_t(i)], "id") == productId)
            return i;
    return -1;
}

qint64 valuePaise(const Json& line)
{
    return money::valuePaise(money::toPaise(json::doubleOr(json::member(line, "price"))),
                             money::toMilli(json::doubleOr(json::member(line, "quantity"))));
}

namespace {
    // The discount is taken once from the whole line, not per unit: price 40, quantity 2.5 and
    // discount 5 give 10000 - 500 = 9500 paise. Nothing is clamped here, so a discount above the
    // value gives a negative amount until fitDiscount() has run.
    qint64 lineAmountPaise(const Json& line)
    {
        return valuePaise(line) - money::toPaise(json::doubleOr(json::member(line, "discount")));
    }
}  // namespace

double lineAmount(const Json& line) { return money::fromPaise(lineAmountPaise(line)); }

bool fitDiscount(Json& line)
{
    const double discount = json::doubleOr(json::member(line, "discount"));
    const qint64 value = valuePaise(line);
    // The comparison is in paise, so a discount equal to the value stays. On a line worth 100.00,
    // a discount of 120 becomes 100 and one of -5 becomes 0.
    if (discount == 0.0 || (discount > 0 && money::toPaise(discount) <= value))
        return false;
    line["discount"] = discount < 0 ? 0.0 : money::fromPaise(std::max<qint64>(value, 0));
    return true;
}

// The figure comes from price and quantity, not from the discount field, so the text is the same
// before and after fitDiscount().
QString discountCutText(const Json& line)
{
    return QStringLiteral("Discount on ") + json::textOf(json::member(line, "name")) + QStringLiteral(" cut to ") +
        money::rupees(money::fromPaise(std::max<qint64>(valuePaise(line), 0)), money::Places::Two,
                      money::Grouping::None) +
        QStringLiteral(", the line's value.");
}

double cartTotal(const Cart& cart)
{
    qint64 total = 0;
    // Adding integers keeps the total equal to the sum of the single line amounts, with no float
    // error building up.
    for (const Json& line : cart)
        total += lineAmountPaise(line);
    return money::fromPaise(total);
}

double quantityPlus(const Json& line, double delta)
{
    // Adding in thousandths makes 0.1 plus 0.2 come out as 0.3. The result is not held at 0, so a
    // large negative delta gives a negative quantity.
    return money::fromMilli(money::toMilli(json::doubleOr(json::member(line, "quantity"))) + money::toMilli(delta));
}

double stepOf(const Json& line)
{
    if (modeOf(line) != SaleMode::loose)
        return 1.0;
    const QList<double> steps = ProductUnits::looseSteps(json::member(line, "unit_type"));
    return steps.isEmpty() ? 1.0 : steps.first();
}

}  // namespace retail_cart

using namespace retail_cart;

// Members are initialised in the order the class declares them, and later ones read _product and
// _looseUnit, so those must stay declared first. The initialisers use _product because the
// parameter has been moved from. The retail_cart:: prefix is needed, as plain allowsLoose would
// name the member function.
QuantityChoice::QuantityChoice(Json product, const Cart* cart)
    : _product(std::move(product)), _cart(cart), _allowsLoose(retail_cart::allowsLoose(_product)),
      _unitsPerPack(ProductUnits::unitWeight(json::member(_product, "unit_weight"))),
      _looseUnit(ProductUnits::looseUnit(json::member(_product, "unit_type"))),
      _subUnit(ProductUnits::subLooseUnit(_looseUnit)), _countable(ProductUnits::isCountable(_looseUnit)),
      _entryUnit(_looseUnit)
{
    if (_allowsLoose && !offersModes())
        _mode = SaleMode::loose;
}

bool QuantityChoice::offersModes() const
{
    // The tiles are compared as the texts shown, so prices that differ by less than the two
    // decimals displayed count as the same.
    return _allowsLoose && (packTileTitle() != looseTileTitle() || packTileSubtitle() != looseTileSubtitle());
}

void QuantityChoice::setMode(SaleMode mode)
{
    _mode = mode;
    // Going to packs drops the sub-unit, so a later return to loose starts in the loose unit. The
    // typed text stays: "2" changes from 2 loose units to 2 packs.
    if (mode == SaleMode::pack)
        _entryUnit = _looseUnit;
    _confirmed = false;
}

void QuantityChoice::setEntryUnit(const QString& unit)
{
    // The text is not converted: 500 stays 500 and is simply read in the new unit.
    _entryUnit = unit;
    _confirmed = false;
}

void QuantityChoice::setText(const QString& text)
{
    _text = text;
    _confirmed = false;
}

QString QuantityChoice::fieldPattern()
{
    // Gives \d{0,6}(\.\d{0,3})?, which also matches an empty text, "12." and a lone point, so
    // half-typed numbers fit the field.
    return QStringLiteral("\\d{0,%1}(\\.\\d{0,%2})?").arg(kWholeDigits).arg(kDecimals);
}

namespace {
// Whether a text fits the quantity field as a whole.
bool fitsQuantityField(const QString& text)
{
    // Anchored, or "1234567" would pass on its first six digits.
    static const QRegularExpression field(QRegularExpression::anchoredPattern(QuantityChoice::fieldPattern()));
    return field.match(text).hasMatch();
}
}  // namespace

double QuantityChoice::typed() const
{
    // Digits and at most one point, within the field's length; anything else
    // (a lone point, 1.2.3, thirteen digits) is 0.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = _text.trimmed();
    // Both tests are needed: the first refuses an empty text and a lone point, which the field
    // allows; the second refuses 1234567 and 1.2345, which the first allows.
    if (!number.match(t).hasMatch() || !fitsQuantityField(t))
        return 0.0;
    return t.toDouble();
}

// The sub-unit is a thousandth of the loose unit: 250 typed gives 0.25. Price and stock use this
// figure, never the raw typed one.
double QuantityChoice::quantity() const { return inSubUnit() ? typed() / 1000.0 : typed(); }

double QuantityChoice::unitPrice() const
{
    return _mode == SaleMode::loose ? ProductUnits::looseUnitPrice(_product) : ProductUnits::packPrice(_product);
}

double QuantityChoice::stock() const { return stockOf(_product); }

double QuantityChoice::inCart() const { return _cart ? packsInCart(*_cart, json::member(_product, "id")) : 0.0; }

double QuantityChoice::consumed() const { return ProductUnits::packsConsumed(_mode, Json(_unitsPerPack), quantity()); }

// The small margin keeps float noise from flagging a sale of exactly what is left. The test on
// quantity() matters when the cart already holds more than the stock: left() is then negative and
// even an entry of 0 would exceed it.
bool QuantityChoice::exceeds() const { return consumed() > left() + 1e-7 && quantity() > 0; }

QList<double> QuantityChoice::steps() const
{
    // Sub-unit steps are in typed figures, so 250 stands for a quarter of the loose unit.
    if (_mode == SaleMode::loose)
        return inSubUnit() ? QList<double>{50, 100, 250, 500}
                           : ProductUnits::looseSteps(json::member(_product, "unit_type"));
    return ProductUnits::packSteps();
}

void QuantityChoice::plus()
{
    const QList<double> s = steps();
    // An unreadable text counts as 0, so plus gives the first step. From 999999 a step of 1 would
    // need a seventh digit, so the old text is set again, which still clears the confirmation.
    const QString next = ProductUnits::num2str(typed() + (s.isEmpty() ? 1.0 : s.first()));
    setText(fitsQuantityField(next) ? next : _text);  // at the field's limit it stays
}

void QuantityChoice::minus()
{
    const QList<double> s = steps();
    // Stops at 0, which is not valid(), so the button then asks for a quantity.
    setText(ProductUnits::num2str(std::max(0.0, typed() - (s.isEmpty() ? 1.0 : s.first()))));
}

void QuantityChoice::pickStep(double step) { setText(ProductUnits::num2str(step)); }

QString QuantityChoice::unitChip() const
{
    return ProductUnits::packUnit(json::member(_product, "unit_type")).toUpper();
}

QString QuantityChoice::packToLooseChip() const
{
    const Json& type = json::member(_product, "unit_type");
    if (!_allowsLoose || ProductUnits::isSelfMeasured(type))
        return QString();
    return QStringLiteral("1 ") + ProductUnits::packLabel(type, 1) + QStringLiteral(" = ") +
        ProductUnits::formatLoose(type, _unitsPerPack);
}

QString QuantityChoice::stockText() const
{
    return ProductUnits::formatStock(Json(stock()), json::member(_product, "unit_type"), Json(_unitsPerPack));
}

QString QuantityChoice::afterText() const
{
    return ProductUnits::formatStock(Json(afterValue()), json::member(_product, "unit_type"), Json(_unitsPerPack));
}

QString QuantityChoice::packTileTitle() const { return unitChip(); }

QString QuantityChoice::looseTileTitle() const { return _looseUnit.toUpper(); }

QString QuantityChoice::packTileSubtitle() const
{
    return money::rupees(ProductUnits::packPrice(_product), money::Places::Two, money::Grouping::None) +
        QStringLiteral(" / ") + ProductUnits::packLabel(json::member(_product, "unit_type"), 1);
}

QString QuantityChoice::looseTileSubtitle() const
{
    return money::rupees(ProductUnits::looseUnitPrice(_product), money::Places::Two, money::Grouping::None) +
        QStringLiteral(" / ") + _looseUnit;
}

QString QuantityChoice::stepLabel(double step) const
{
    const QString unit =
        _mode == SaleMode::loose ? _entryUnit : ProductUnits::packLabel(json::member(_product, "unit_type"), step);
    return ProductUnits::num2str(step) + u' ' + unit;
}

QString QuantityChoice::fieldUnit() const
{
    return _mode == SaleMode::loose ? _entryUnit
                                    : ProductUnits::packLabel(json::member(_product, "unit_type"), typed());
}

QString QuantityChoice::summaryLeft() const
{
    if (!(quantity() > 0))
        return QStringLiteral("Enter a quantity");
    return ProductUnits::formatLine(_mode, json::member(_product, "unit_type"), Json(_unitsPerPack), quantity()) +
        QStringLiteral("  ×  ") + money::rupees(unitPrice(), money::Places::Two, money::Grouping::None);
}

QString QuantityChoice::summaryRight() const
{
    // What the line will be worth, worked out as the cart does.
    return money::rupees(money::valueOf(unitPrice(), quantity()), money::Places::Two, money::Grouping::None);
}

QString QuantityChoice::warning() const
{
    if (!exceeds())
        return QString();
    // Held at 0, so a cart already over the stock does not show a negative remainder.
    const QString leftText = ProductUnits::formatStock(Json(std::max(0.0, left())), json::member(_product, "unit_type"),
                                                       Json(_unitsPerPack));
    return QStringLiteral("Only ") + leftText + QStringLiteral(" left") +
        (inCart() > 0 ? QStringLiteral(" (rest already in this cart)") : QString()) + u'.';
}

QString QuantityChoice::buttonLabel() const
{
    if (!valid())
        return QStringLiteral("ENTER QUANTITY");
    // Follows the same order of tests as press(), so label and action agree; change the two
    // together.
    if (exceeds() && !_confirmed)
        return QStringLiteral("EXCEEDS STOCK — TAP TO CONFIRM");
    return QStringLiteral("ADD TO CART");
}

bool QuantityChoice::press()
{
    if (!valid())
        return false;
    if (!exceeds() || _confirmed)
        return true;
    // The first press over stock merely records the consent; a second one returns true. With 5
    // packs left and 8 typed it takes two presses, and an edit in between starts this over.
    _confirmed = true;
    return false;
}
