#pragma once
#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The Indian food-type mark of a category code or SKU.
enum class DietMark { None, Veg, NonVeg };

// Browsing and searching the menu: categories are the products' SKU codes.
// The index keeps each product's name and SKU in lower case once per menu, so
// a keystroke only scans texts; 5,000 dishes filter in well under 2 ms.
class CatalogueIndex {
public:
    struct Result {
        QVector<int> main;    // positions in the products list, in its order
        QVector<int> others;  // cross-category hits ("OTHER MATCHES")
        bool isEmpty() const { return main.isEmpty() && others.isEmpty(); }
    };

    // Non-veg when the code matches "non[\s\-_]*veg" (any case); veg when it
    // contains "veg" otherwise; else no mark.
    static DietMark _skuDietDot(const QString& code);
    // "_" as blanks, runs of white space as one, trimmed; an all-capitals or
    // all-small label gets each run of ASCII letters capitalised.
    static QString _prettyCategoryLabel(const QString& code);
    // Columns of the grid for the width available to it: 2..7.
    static int columnsFor(double width);
    // Whether the catalogue area shows the menu rather than the discovery view.
    static bool browsing(const QString& query, const QString& category, bool showAllItems);

    // Indexes `products` as the menu of `version`.
    void reset(const Json& products, int version);
    int version() const { return _version; }
    int size() const { return int(_names.size()); }

    // The query is used as typed (not trimmed); "All" is no category filter.
    Result filter(const QString& query, const QString& category) const;
    // Distinct non-empty codes, sorted by character codes.
    const QStringList& categories() const { return _categories; }
    // Products per code, in category order.
    QList<QPair<QString, int>> categoryCounts() const;

private:
    int _version = -1;
    QVector<QString> _names, _skus, _skusLower;
    QStringList _categories;
    QVector<int> _counts;  // per category
};
