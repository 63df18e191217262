#pragma once
#include "core/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The price points offered under a cart line and the prices remembered
// behind them (`QuickAmountMemory`: {"recent", "by_product", "last_sold"},
// kept by RetailSaleSettings).
namespace retail_prices {

inline constexpr int kRecentMax = 6;

// The 39 fixed amounts offered under every line, ascending.
const QList<double>& charmPrices();

// Two decimals, then trailing zeros and a trailing point dropped (120, 120.5, 99.99).
QString priceText(double x);
// "₹499", "₹499.50".
QString amountLabel(double x);

struct Memory {
    QList<double> recent;              // newest first
    QHash<QString, double> byProduct;  // product id -> last chosen price
    QHash<QString, double> lastSold;   // product id -> last sold price

    // The record's JSON text, keys in order.
    QString toText() const;
    // Nothing when the text is not the record's shape (ignored as a whole).
    static std::optional<Memory> fromText(const QString& text);

    // The stored memory; nothing when missing or not its shape.
    static std::optional<Memory> stored();
    // Stores it (on the disk a moment later).
    void store() const;
};

// Puts `amount` at the front of `recent` without duplicates, at most six.
void rememberRecent(QList<double>& recent, double amount);

// The line's price points: charm prices, recent amounts, its price, its
// product's remembered and last sold prices; each once, >= 0, ascending.
QList<double> quickAmountsFor(const Json& line, const Memory& memory);

// The index of the amount nearest `current` (the first on a tie); 0 when empty.
int anchorIndex(const QList<double>& amounts, double current);

}  // namespace retail_prices
