/*
 * Works out which add-ons and prices a product offers for a size, and converts between picks and
 * the text of a line's notes. The lookups try the by-variant map first and then the product's
 * plain field. AddonPicks::notes and parseNotes are the two directions of one format: with the
 * same options, and names that hold no comma, the picks written by one are read back by the other.
 * A pick whose option is no longer offered comes back as free text. No state is kept between
 * calls.
 */
#include "restaurant/model/line_addons.h"

#include "core/money.h"

#include <algorithm>
#include <cmath>

namespace lineaddons {

QString _variantRecipeKey(const QString& variant)
{
    const QString v = variant.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("standalone") || v == QLatin1String("combo deal"))
        return QStringLiteral("base");
    QString out = v;
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

namespace {
    // The value under the size key, else "base", of a by-variant map; null when
    // neither (the caller falls back). A present key holding anything is used.
    const Json* byVariant(const Json& product, const char* key, const QString& variant)
    {
        // The pointer returned leads into `product`, so it is good only while that value is
        // neither changed nor destroyed.
        const Json& map = json::member(product, key);
        if (!map.is_object())
            return nullptr;
        const std::string k = json::toStd(_variantRecipeKey(variant));
        if (map.contains(k))
            return &map[k];
        if (map.contains("base"))
            return &map["base"];
        return nullptr;
    }

    QStringList names(const Json& v)
    {
        QStringList out;
        if (!v.is_array())
            return out;
        for (const Json& e : v)
            if (const QString t = json::textOf(e); !t.isEmpty())
                out << t;
        return out;
    }

    QHash<QString, double> read(const Json& v)
    {
        QHash<QString, double> out;
        if (!v.is_object())
            return out;
        // Entries that are not a number above 0 are left out, so an add-on priced 0 and one with
        // no price look the same to callers.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (const auto p = json::toDouble(json::textOf(it.value()).trimmed()); p && *p > 0)
                out.insert(json::toQ(it.key()), *p);
        return out;
    }
}  // namespace

QStringList _addonOptionsOf(const Json& product, const QString& variant)
{
    if (!product.is_object())
        return {};
    // A by-variant entry is final even when it is empty: {"large": []} means the large size has no
    // add-ons, and the plain list is not consulted.
    if (const Json* v = byVariant(product, "addons_by_variant", variant))
        return names(*v);
    return names(json::member(product, "addons"));
}

QHash<QString, double> _addonPricesOf(const Json& product, const QString& variant)
{
    if (!product.is_object())
        return {};
    if (const Json* v = byVariant(product, "addon_prices_by_variant", variant))
        return read(*v);
    return read(json::member(product, "addon_prices"));
}

QString _fmtAddonPrice(double amount)
{
    if (std::floor(amount) == amount)
        return money::fixed(amount, 0);
    return money::fixed(amount, 2);
}

void AddonPicks::pickNo(const QString& name)
{
    // removeAll returns how many entries it took out, so a count above 0 means the name was picked
    // and this call only unpicks it.
    if (removed.removeAll(name))
        return;
    extras.removeAll(name);
    removed << name;
}

void AddonPicks::pickExtra(const QString& name)
{
    if (extras.removeAll(name))
        return;
    removed.removeAll(name);
    extras << name;
}

void AddonPicks::keepOnly(const QStringList& offered)
{
    auto drop = [&](QStringList& l) {
        l.erase(std::remove_if(l.begin(), l.end(), [&](const QString& n) { return !offered.contains(n); }), l.end());
    };
    drop(removed);
    drop(extras);
}

double AddonPicks::extrasTotal(const QHash<QString, double>& prices) const
{
    double sum = 0;
    // An extra without a listed price adds 0: with Cheese at 20 and Onion unpriced, picking both
    // gives 20.
    for (const QString& n : extras)
        sum += prices.value(n, 0.0);
    return sum;
}

QString AddonPicks::notes(const QString& freeText) const
{
    QStringList pieces;
    for (const QString& n : removed)
        pieces << QStringLiteral("No ") + n;
    for (const QString& n : extras)
        pieces << QStringLiteral("Extra ") + n;
    if (const QString t = freeText.trimmed(); !t.isEmpty())
        pieces << t;
    return pieces.join(QStringLiteral(", "));
}

// Each comma-separated piece must match an option as a whole. With options Onion and Cheese, "no
// onion, Extra Cheese, less spicy" gives removed Onion, extras Cheese and free text "less spicy".
// The picks take the option's own spelling, not the note's.
ParsedNotes parseNotes(const QString& notes, const QStringList& options)
{
    ParsedNotes out;
    QStringList free;
    for (const QString& raw : notes.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        const QString lower = piece.toLower();
        bool matched = false;
        for (const QString& o : options) {
            if (lower == QStringLiteral("no ") + o.toLower()) {
                // A repeated piece must leave the pick in place, so pickNo, which would toggle it
                // off, is not used here. When the pieces contradict each other the later one wins:
                // "No Onion, Extra Onion" ends with Onion in extras only.
                if (!out.picks.removed.contains(o)) {
                    out.picks.extras.removeAll(o);
                    out.picks.removed << o;
                }
                matched = true;
                break;
            }
            if (lower == QStringLiteral("extra ") + o.toLower()) {
                if (!out.picks.extras.contains(o)) {
                    out.picks.removed.removeAll(o);
                    out.picks.extras << o;
                }
                matched = true;
                break;
            }
        }
        if (!matched)
            free << piece;
    }
    out.freeText = free.join(QStringLiteral(", "));
    return out;
}

const Json* productOfLine(const Json& products, const Json& line)
{
    if (!products.is_array())
        return nullptr;
    const QString id = json::textOf(json::member(line, "id"));
    for (const Json& p : products)
        if (json::textOf(json::member(p, "id")) == id)
            return &p;
    return nullptr;
}

}  // namespace lineaddons
