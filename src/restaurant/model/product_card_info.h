#pragma once
#include "core/json.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/model/res_records.h"

#include <QString>

// What a product card shows, derived from the product record alone.
struct ProductCardInfo {
    Json id;
    QString name, sku;
    QString categoryLabel;  // upper case, diet words and brackets removed; may be empty
    double basePrice = 0;   // "price_small" when above 0, else "selling_price", else the least size price
    bool hasSizes = false, hasAddons = false, isCombo = false;
    DietMark diet = DietMark::None;
    quint32 tint = 0xFFE5303B;
    QString monogram;
    ComboContents combo;  // parts of a combo product

    static ProductCardInfo of(const Json& product);

    // "₹" and the base price to the nearest rupee (halves away from zero).
    QString priceText() const;
    // "FROM" above the price when the product has sizes.
    bool showsFrom() const { return hasSizes; }
    // "COMBO", else "SIZES", else "ADD-ONS", else "".
    QString kindPill() const;
    // "<n> ITEMS INSIDE" for a combo, else the category label.
    QString subtitle() const;

    // A product price key read as text and parsed; 0 when missing or unreadable.
    static double priceOf(const Json& product, const char* key);
    // One of eight colours by a 31-bit rolling hash of the sku (else the name).
    static quint32 _seedTint(const QString& sku, const QString& name);
    // First letters of the first two words in upper case; "?" when none.
    static QString _monogram(const QString& name);
    static QString categoryLabelOf(const QString& sku);
    // Combo products: "is_combo" true, 1 or "1" and a non-empty "combo_items".
    static bool isComboProduct(const Json& product);
    // The grid's proposed sizes kept within the card's bounds.
    static double nameFontSize(double given, bool compact);
    static double priceFontSize(double given, bool compact);
};
