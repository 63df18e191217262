#pragma once
#include "core/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One product of the manager catalogue, kept as the server's map (edited in place).
using ManagerProduct = Json;

// The reply of the manager products request.
struct ManagerCatalog {
    std::vector<ManagerProduct> products;
    Json skuCodes = Json::array();  // [{code, count}]
    Json rawMaterials = Json::array();
    bool restaurantMode = false;  // only the JSON value true
    qint64 ownerId = 0;
    bool barcodeSupported = false;
    std::optional<QString> barcodeLast;
    std::optional<QString> barcodeNext;

    // Nothing (and `error` set) when "products" is not a list. Elements that
    // are not objects are skipped; the three money prices sent as numeric
    // text become numbers, other non-numbers null, so the list reads them as money.
    static std::optional<ManagerCatalog> fromJson(Json reply, QString* error = nullptr);
};

namespace stock {

bool isCombo(const ManagerProduct& p);
bool isLive(const ManagerProduct& p);
bool isLow(const ManagerProduct& p);
bool hasSizes(const ManagerProduct& p);

// The id of a product map: a number truncated, else its text parsed, else 0.
qint64 idOf(const ManagerProduct& p);
// Text of a member ("" when absent or null).
QString textOf(const ManagerProduct& p, const char* key);
// The trimmed text of a value; nothing for null or an empty text.
std::optional<QString> str(const Json& value);
// A price for an input: "" for 0, no decimals when whole, else two.
QString fmt(const Json& value);

// "s" appended when n is not 1 and the word does not already end in "s".
QString plural(const QString& word, double n);
// The word of the loose part of a unit ("Kg" for a bag, "Ltr" for a can…).
QString looseWord(const QString& unit);
// A quantity in a unit: whole packs and the loose rest as the stock holds it
// ("12 bags, 12.5 Kg"); a unit that is itself a measure, a unit without a
// weight and a negative quantity read as the number in the unit ("25.5 kgs").
QString quantityText(double q, const QString& unit, const Json& unitWeight);
// The list's stock wording of a product that is not a combo.
QString stockText(const ManagerProduct& p);
// The add-stock form's wording: metres for rolls, wires and cables.
QString qtyText(const ManagerProduct& p);
// A number for a text input: up to four decimals, trailing zeros dropped;
// "" for 0 unless keepZero.
QString f(double x, bool keepZero = false);
QString f(const Json& value, bool keepZero = false);
// A finite decimal number (sign, fraction, exponent, spaces around); nothing otherwise.
std::optional<double> readNumber(const QString& text);

// The first product whose id equals `id`; null when none.
const ManagerProduct* byId(const std::vector<ManagerProduct>& products, qint64 id);
ManagerProduct* byId(std::vector<ManagerProduct>& products, qint64 id);

// A combo's worth: its items bought separately (items whose product is gone add nothing).
double comboWorth(const ManagerProduct& combo, const std::vector<ManagerProduct>& products);

// The sizes of the price column: "S", "M", "L", "XL" with prices above 0.
struct SizePrice {
    QString label;
    double price;
};
std::vector<SizePrice> sizePrices(const ManagerProduct& p);

// The saved product of an edit taken into its row: each of its members
// replaces the row's, the money prices read as the catalogue reads them;
// members the reply leaves out stay as they were.
void mergeSaved(ManagerProduct& row, const ManagerProduct& saved);

// The products with a searchable text kept beside them: the lower-case
// "name sku" of every product in one UTF-8 buffer, so a search over tens of
// thousands of products is one pass of a substring search.
class StockList {
public:
    void set(std::vector<ManagerProduct> products);
    const std::vector<ManagerProduct>& products() const { return _products; }
    std::vector<ManagerProduct>& products() { return _products; }
    // Call after products' names or SKUs changed in place.
    void refreshIndex();
    // Takes a saved product into the row of product `id` (mergeSaved) and
    // updates that row's search text; the row's index, or -1 when there is none.
    int takeSaved(qint64 id, const ManagerProduct& saved);
    int size() const { return int(_products.size()); }
    // The first product with that id (by a hash kept with the index).
    const ManagerProduct* byId(qint64 id) const;
    ManagerProduct* byId(qint64 id);

    // Indices of the shown products: the lower-case "name sku" contains the
    // trimmed lower-case query, and the filter ("low", "combo", "hidden",
    // anything else all) passes. Server order.
    std::vector<int> visible(const QString& query, const QString& filter) const;
    // The add-stock product menu over the same text: products that are not
    // combos whose lower-case "name sku" contains the trimmed lower-case
    // query, in server order, at most `limit` (one pass that stops there).
    std::vector<int> menu(const QString& query, int limit = 200) const;

    struct Counts {
        int all = 0, low = 0, combos = 0, hidden = 0;
    };
    Counts counts() const;

private:
    std::vector<ManagerProduct> _products;
    std::string _text;                   // each product's text followed by '\0'
    std::vector<std::uint32_t> _starts;  // where each product's text starts; one more for the end
    std::unordered_map<qint64, int> _ids;
};

double comboWorth(const ManagerProduct& combo, const StockList& list);

// A products reply read and its list indexed, ready to be swapped in whole;
// made off the interface thread. `catalog` holds everything but the products.
struct LoadedCatalog {
    ManagerCatalog catalog;
    StockList list;
};
std::optional<LoadedCatalog> loadCatalog(Json reply, QString* error = nullptr);


}  // namespace stock
