#pragma once
#include "core/json.h"
#include "core/product_units.h"

#include <QList>
#include <QString>
#include <vector>

// One line of the retail cart (`RetailCartLine`), a map with the keys
// line_id, id, name, price, quantity, stock, discount, unit_mode, unit_type,
// unit_weight, sku in this order. The cart is a list of them.
namespace retail_cart {

using Cart = std::vector<Json>;

// The line's identity: line_id, else "<id>|<unit_mode>".
QString lineKey(const Json& line);
// stock_quantity as a number; 0 when missing or unreadable. Counted in packs.
double stockOf(const Json& product);
// allow_loose_sale is the number 1 or true (the text "1" is not).
bool allowsLoose(const Json& product);
// A new line for `product` sold as `unitMode` ("unit" or "loose").
Json makeLine(const Json& product, const QString& lineId, const QString& unitMode, double quantity);
// Packs of the product that the cart's lines take from stock.
double packsInCart(const Cart& cart, const Json& productId);
// The product's lines, short quantity texts joined with " + ".
QString cartSummaryFor(const Cart& cart, const Json& productId);
// Index of the product's last line, or -1.
int lastLineOf(const Cart& cart, const Json& productId);
// The line's value, price × quantity, in whole paise.
qint64 valuePaise(const Json& line);
// What the line adds to the bill: its value less its discount, in rupees of whole paise.
double lineAmount(const Json& line);
// A discount above the line's value (the price or quantity changed under it)
// is cut to that value, a negative one to 0. True when the line changed.
bool fitDiscount(Json& line);
// What the cashier is told when a line's discount was cut to its value.
QString discountCutText(const Json& line);
// The sum of the lines' amounts, worked out in whole paise.
double cartTotal(const Cart& cart);
// The line's quantity moved by `delta` in whole thousandths.
double quantityPlus(const Json& line, double delta);
SaleMode modeOf(const Json& line);
// One step of a line: 1 pack, or the first quick step of its loose unit.
double stepOf(const Json& line);

}  // namespace retail_cart

// The quantity dialog's state: sell by the pack or loose, in the loose unit or
// its sub-unit, the typed text and the over-stock confirmation. Everything the
// dialog shows is worked out from these at each read.
class QuantityChoice {
public:
    QuantityChoice(Json product, const retail_cart::Cart* cart);

    // What the quantity field takes: up to 6 whole digits and 3 decimals.
    // Anything longer is no quantity a shop sells (a barcode typed in, say)
    // and counts as no quantity.
    static constexpr int kWholeDigits = 6, kDecimals = 3;
    static QString fieldPattern();

    const Json& product() const { return _product; }
    bool allowsLoose() const { return _allowsLoose; }
    // Whether the dialog offers the pack and the loose unit as two choices:
    // not when they would read the same (a kilogram sold by the kilogram at
    // one price), which sells in the loose unit, so its sub-unit and steps apply.
    bool offersModes() const;
    double unitsPerPack() const { return _unitsPerPack; }
    QString looseUnit() const { return _looseUnit; }
    std::optional<QString> subUnit() const { return _subUnit; }
    bool countable() const { return _countable; }
    SaleMode mode() const { return _mode; }
    QString entryUnit() const { return _entryUnit; }
    bool overStockConfirmed() const { return _confirmed; }
    QString text() const { return _text; }

    // Edits; each clears the over-stock confirmation.
    void setMode(SaleMode mode);
    void setEntryUnit(const QString& unit);
    void setText(const QString& text);
    void plus();
    void minus();
    void pickStep(double step);

    double typed() const;
    double quantity() const;
    double unitPrice() const;
    double stock() const;
    double inCart() const;
    double left() const { return stock() - inCart(); }
    double consumed() const;
    bool valid() const { return quantity() > 0; }
    bool exceeds() const;
    QList<double> steps() const;
    bool inSubUnit() const { return _mode == SaleMode::loose && _subUnit && _entryUnit == *_subUnit; }

    // Texts of the dialog.
    QString unitChip() const;         // pack unit upper-cased
    QString packToLooseChip() const;  // "1 Bag = 25 Kg", or "" when not shown
    QString stockText() const;        // IN STOCK
    QString afterText() const;        // AFTER THIS
    double afterValue() const { return left() - consumed(); }
    QString packTileTitle() const;      // the pack unit upper-cased
    QString looseTileTitle() const;     // the loose unit upper-cased
    QString packTileSubtitle() const;   // "₹<price> / <pack>"
    QString looseTileSubtitle() const;  // "₹<price> / <loose unit>"
    QString stepLabel(double step) const;
    QString fieldUnit() const;  // behind the number
    QString summaryLeft() const;
    QString summaryRight() const;
    QString warning() const;  // "" when within stock
    QString buttonLabel() const;
    // Pressing the action button: true means add now; false only confirmed.
    bool press();
    // What to add: ("loose" or "unit", quantity).
    QString unitMode() const { return _mode == SaleMode::loose ? QStringLiteral("loose") : QStringLiteral("unit"); }

private:
    Json _product;
    const retail_cart::Cart* _cart;
    bool _allowsLoose;
    double _unitsPerPack;
    QString _looseUnit;
    std::optional<QString> _subUnit;
    bool _countable;
    SaleMode _mode = SaleMode::pack;
    QString _entryUnit;
    bool _confirmed = false;
    QString _text = QStringLiteral("1");
};
