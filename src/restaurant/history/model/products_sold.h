#pragma once
#include "restaurant/history/model/history_filters.h"
#include "restaurant/model/res_records.h"

#include <QList>
#include <QString>
#include <optional>

// "Products Sold — Today" and a product's stock detail: rows and sums over
// the bills the history holds, computed once when a window opens.
namespace history {

// One product and size sold.
struct ProductSalesRow {
    QString key;  // lower-cased display name
    QString name;
    QString productId, sku;
    double qty = 0, amount = 0;
    int bills = 0;       // bill lines summed in
    QString searchName;  // name lower-cased
    QString searchSku;   // sku lower-cased
};

// The line's name with its size in parentheses unless the size is base,
// standalone or combo deal, or the name already carries it ("Item" without a name).
QString itemDisplayName(const ResBillLine& line);
// 3 -> "3", 1.5 -> "1.5", 1.25 -> "1.25", 2.999 -> "3.0".
QString qtyText(double x);
// 12.5 -> "12.5", 4 -> "4", -0.0001 -> "0".
QString stockText(double x);

// Over `filtered` (positions in day.sales, in order), voided bills skipped;
// sorted by quantity, then name.
QList<ProductSalesRow> productWiseSales(const HistoryDay& day, const QList<int>& filtered);
// Positions of the rows whose name or SKU holds `search` (already trimmed and lower-cased).
QList<int> productRowsMatching(const QList<ProductSalesRow>& rows, const QString& search);

QString productsHeading(const QString& selectedFilter, const QString& effBiller, const QString& searchText);
QString productsTotalsLine(const QList<ProductSalesRow>& rows, const QList<int>& shown);   // "3 PRODUCTS • QTY 7"
QString productsTotalAmount(const QList<ProductSalesRow>& rows, const QList<int>& shown);  // "₹1250"
QString productRowSubline(const ProductSalesRow& row);  // "SKU1 • in 2 bill lines • ₹360"
QString productsEmptyText(bool anyRows, const QString& search);

struct SellerFigures {
    QString name;
    double qty = 0, amount = 0;
};

struct RawMaterialUse {
    QString id, name, unit;
    double byItem = 0, total = 0;
    std::optional<double> stock;
    QString note() const;  // "this item used 0.2 kg • other items 0.1"
};

struct StockStrip {
    QString opening, consumption, closing;
    bool closingRed = false;
};
// Today's use added back to the stock now shows the opening.
StockStrip stockStrip(std::optional<double> stock, double consumed, const QString& unit);

struct ProductStockDetail {
    QString title;                 // the row's name
    QString subtitle;              // "Sold 3 today • ₹360"
    QList<SellerFigures> sellers;  // by quantity, highest first
    bool ownOnly = false;          // the admin lock is closed
    bool hasRecipe = false;
    double productSold = 0;  // every size of the product id, queued bills left out
    std::optional<double> productStock;
    QString productUnit;
    QList<RawMaterialUse> materials;  // by name
    int offlineBills = 0;
    QString offlineLine() const;  // empty when none
};
ProductStockDetail productStockDetail(const HistoryDay& day, const QList<int>& filtered, const Json& aggregates,
                                      const ProductSalesRow& row, bool adminUnlocked);

}  // namespace history
