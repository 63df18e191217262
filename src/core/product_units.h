#pragma once
#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

// How a retail line is sold: whole packs, or loose units out of a pack.
enum class SaleMode { pack, loose };

// Every rule about pack and loose units of a retail product, and every
// quantity, price and stock text the retail side shows. Pure functions.
//
// "Raw" arguments are values as found in a product or cart-line map: a text,
// a number or missing (null). A number counts as its own text form.
// Quantities that are not finite count as 0.
class ProductUnits {
public:
    ProductUnits() = delete;

    // The cart line's unit_mode: "loose" is loose, anything else a pack sale.
    static SaleMode modeOf(const Json& unitMode);
    // "SaleMode.pack" / "SaleMode.loose".
    static QString modeText(SaleMode mode);

    static bool isSelfMeasured(const Json& unitType);
    static QString looseUnit(const Json& unitType);
    static QString packUnit(const Json& unitType);
    static QString packLabel(const Json& unitType, double n);
    // "Gm" for Kg, "Ml" for Liter; one loose unit is 1000 of them.
    static std::optional<QString> subLooseUnit(const QString& looseUnit);
    static bool isCountable(const QString& looseUnit);

    // Loose units in one pack; 1 when missing, unreadable, not finite or not above 0.
    static double unitWeight(const Json& raw);
    static double packPrice(const Json& product);
    static double looseUnitPrice(const Json& product);
    static double packsConsumed(SaleMode mode, const Json& rawUnitWeight, double quantity);

    static QList<double> looseSteps(const Json& unitType);
    static QList<double> packSteps();

    static QString num2str(double x);
    static QString formatLoose(const Json& unitType, double x);
    static QString formatPacks(const Json& unitType, double a, double w);
    static QString formatLine(SaleMode mode, const Json& unitType, const Json& rawUnitWeight, double q);
    static QString formatLineShort(SaleMode mode, const Json& unitType, double q);
    static QString formatStock(const Json& stock, const Json& unitType, const Json& rawUnitWeight);

    static QString _norm(const Json& raw);
    static QString _titleCase(const QString& text);
    static QString _abbr(const QString& text);
    static QString _singularise(const QString& text);
    static QString _pluralise(const QString& text);
};
