/*
 * Turns the product list into parallel lower-case texts and per-code counts, then answers searches
 * with positions in that list instead of copies of products. An index must be built by reset
 * before filter or the category getters give anything, and again whenever the products change,
 * because the positions refer to that one list. The static helpers need no index: they derive
 * labels, diet marks and the grid's column count from their arguments alone.
 */
#include "restaurant/model/catalogue_search.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

DietMark CatalogueIndex::_skuDietDot(const QString& code)
{
    static const QRegularExpression nonVeg(QStringLiteral("non[\\s\\-_]*veg"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (code.isEmpty())
        return DietMark::None;
    // Tested before the plain "veg" below, which "NON_VEG" contains too and would otherwise be
    // marked as vegetarian.
    if (nonVeg.match(code).hasMatch())
        return DietMark::NonVeg;
    if (code.contains(QLatin1String("veg"), Qt::CaseInsensitive))
        return DietMark::Veg;
    return DietMark::None;
}

QString CatalogueIndex::_prettyCategoryLabel(const QString& code)
{
    QString s = code;
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    s = s.simplified();
    // A label in mixed case is taken as deliberate: "Main_COURSE" comes out as "Main COURSE",
    // while "MAIN_COURSE" goes on to become "Main Course".
    if (s != s.toUpper() && s != s.toLower())
        return s;
    QString out;
    out.reserve(s.size());
    bool inWord = false;
    for (const QChar c : s) {
        const bool ascii =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        out += ascii ? (inWord ? c.toLower() : c.toUpper()) : c;
        // Any character that is not an ASCII letter ends the word, so the next letter is a
        // capital: "7UP" gives "7Up".
        inWord = ascii;
    }
    return out;
}

int CatalogueIndex::columnsFor(double width)
{
    // The limits are exclusive: a width of exactly 1000 gives 4 columns, not 5.
    if (width > 1500)
        return 7;
    if (width > 1250)
        return 6;
    if (width > 1000)
        return 5;
    if (width > 760)
        return 4;
    if (width > 520)
        return 3;
    return 2;
}

bool CatalogueIndex::browsing(const QString& query, const QString& category, bool showAllItems)
{
    return !query.isEmpty() || category != QLatin1String("All") || showAllItems;
}

void CatalogueIndex::reset(const Json& products, int version)
{
    _version = version;
    const int n = products.is_array() ? int(products.size()) : 0;
    _names.resize(n);
    _skus.resize(n);
    _skusLower.resize(n);
    QHash<QString, int> counts;
    for (int i = 0; i < n; ++i) {
        const Json& p = products[size_t(i)];
        _names[i] = json::textOr(json::member(p, "name")).toLower();
        _skus[i] = json::textOr(json::member(p, "sku"));
        _skusLower[i] = _skus[i].toLower();
        // Products without a SKU form no category; they are still indexed and found under "All".
        if (!_skus[i].isEmpty())
            ++counts[_skus[i]];
    }
    _categories = counts.keys();
    std::sort(_categories.begin(), _categories.end());  // character codes
    _counts.clear();
    for (const QString& c : std::as_const(_categories))
        _counts << counts.value(c);
}

CatalogueIndex::Result CatalogueIndex::filter(const QString& query, const QString& category) const
{
    Result r;
    const QString q = query.toLower();
    const bool all = category == QLatin1String("All");
    const QString catLower = category.toLower();
    const bool cross = !all && !q.isEmpty();
    for (int i = 0; i < _names.size(); ++i) {
        const bool hit = q.isEmpty() || _names[i].contains(q) || _skusLower[i].contains(q);
        if (!hit)
            continue;
        // The category must match in exact case, while the cross-category list takes only SKUs
        // that differ from it even when case is ignored. Without a query that second list stays
        // empty.
        if (all || _skus[i] == category)
            r.main << i;
        else if (cross && _skusLower[i] != catLower)
            r.others << i;
    }
    return r;
}

QList<QPair<QString, int>> CatalogueIndex::categoryCounts() const
{
    QList<QPair<QString, int>> out;
    for (int i = 0; i < _categories.size(); ++i)
        out.append({_categories[i], _counts[i]});
    return out;
}
