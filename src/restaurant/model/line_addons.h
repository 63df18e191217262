#pragma once
#include "core/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Add-ons of a product per size, the "No " / "Extra " pieces of a line's
// notes and the price rule: price = base_price + the prices of the extras.
namespace lineaddons {

// "base" for an empty label, "standalone" or "combo deal"; else the label
// trimmed, in lower case, blanks as "_" ("Large Bowl" -> "large_bowl").
QString _variantRecipeKey(const QString& variant);
// Names from addons_by_variant (the size's key, else "base"), else addons.
QStringList _addonOptionsOf(const Json& product, const QString& variant);
// Prices above 0 from addon_prices_by_variant (same keys), else addon_prices.
QHash<QString, double> _addonPricesOf(const Json& product, const QString& variant);
// Two decimals when fractional, none when whole: 20 -> "20", 12.5 -> "12.50".
QString _fmtAddonPrice(double amount);

// Ordered sets of removed and extra add-ons; an option is never in both.
struct AddonPicks {
    QStringList removed, extras;
    void pickNo(const QString& name);     // picks, or unpicks when picked
    void pickExtra(const QString& name);  // same
    // Drops the names not among `offered`.
    void keepOnly(const QStringList& offered);
    double extrasTotal(const QHash<QString, double>& prices) const;
    // "No " pieces, then "Extra " pieces, then the trimmed free text, joined by ", ".
    QString notes(const QString& freeText) const;
};

// A line's notes read against the options: pieces matching "no <option>" or
// "extra <option>" (any case) become picks, the rest free text.
struct ParsedNotes {
    AddonPicks picks;
    QString freeText;  // unmatched pieces joined by ", "
};
ParsedNotes parseNotes(const QString& notes, const QStringList& options);

// The product of a line: the first whose id text equals the line's id text.
const Json* productOfLine(const Json& products, const Json& line);

}  // namespace lineaddons
