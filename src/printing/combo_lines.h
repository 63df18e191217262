#pragma once
#include "core/json.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// One entry of a product's or cart line's "combo_items" (as the server writes
// it: name, optional variant_label, qty); carried into cart lines unchanged.
using ComboItem = Json;

// One part of a combo: its name (with the size in brackets) and how many of
// it one combo holds.
struct ComboPart {
    QString name;
    qint64 qty = 1;
    bool operator==(const ComboPart& o) const { return name == o.name && qty == o.qty; }
};

// The contents of a combo read from a product or a cart line: "combo_items"
// first, else the text of "comboItemsText" or "combo_text"
// ("2 x Veg Burger + 1 × Coke"). Stateless; odd values never throw.
class ComboLines {
public:
    static QList<ComboPart> parts(const Json& item);
    static bool isCombo(const Json& item) { return !parts(item).isEmpty(); }
    // is_combo true, 1 or "1" and a non-empty combo_items list.
    static bool isComboProduct(const Json& product);
    // "2 x Veg Burger + 1 x Coke"; empty when there are no parts.
    static QString summary(const Json& item);
    static QString summaryOf(const QList<ComboPart>& parts);
    // The fields a new cart line of `product` takes: combo_items and
    // comboItemsText for a combo product, else an empty object.
    static Json cartFieldsFor(const Json& product);
    // Kitchen-ticket lines for a layout of `width` characters: "  > " and the
    // part's quantity times `lineQty` (below 1 counts 1), " x ", its name,
    // wrapped at width - 4 (within 8..200) with four blanks before continuations.
    static QStringList printLines(const Json& item, qint64 lineQty, int width);

    static const QRegularExpression& _qtyPrefix();
    static QStringList _wrapWords(const QString& text, int width);
};
