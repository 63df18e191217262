/*
 * Reads the contents of a combo from product or cart JSON and turns them into a summary text, cart
 * fields or kitchen-ticket lines. Everything goes through parts(), which prefers the structured
 * list and falls back to parsing text in the form summaryOf() writes. cartFieldsFor() stores both
 * forms in the cart line, and printLines() multiplies the parts by the line's quantity and wraps
 * them to the paper.
 */
#include "printing/combo_lines.h"

#include "printing/printer_paper.h"

QList<ComboPart> ComboLines::parts(const Json& item)
{
    QList<ComboPart> out;
    if (!item.is_object())
        return out;
    const Json& entries = json::member(item, "combo_items");
    if (entries.is_array())
        for (const Json& e : entries) {
            if (!e.is_object())
                continue;
            QString name = json::textOf(json::member(e, "name")).trimmed();
            if (name.isEmpty())
                continue;
            const QString label = json::textOf(json::member(e, "variant_label")).trimmed();
            // Skips the label when the name already ends with it: "Pizza" with "Large" becomes
            // "Pizza (Large)", and a name that is already "Pizza (Large)" stays as it is.
            if (!label.isEmpty() && !name.endsWith(QLatin1Char('(') + label + QLatin1Char(')')))
                name += QStringLiteral(" (") + label + QLatin1Char(')');
            // A whole number written as such; anything else (2.5, "x", 0) counts 1.
            const Json& q = json::member(e, "qty");
            bool ok = false;
            const qint64 qty = q.is_null() ? 1 : json::textOf(q).trimmed().toLongLong(&ok);
            out.append({name, q.is_null() ? 1 : (ok && qty >= 1 ? qty : 1)});
        }
    // The text is read only when the list gave no usable part, which includes a list whose entries
    // were all skipped, so the two sources are not mixed.
    if (!out.isEmpty())
        return out;
    const Json& itemsText = json::member(item, "comboItemsText");
    // combo_text is consulted only when comboItemsText is null; a comboItemsText that is present
    // but blank ends with no parts.
    const QString text = json::textOf(itemsText.is_null() ? json::member(item, "combo_text") : itemsText).trimmed();
    if (text.isEmpty())
        return out;
    static const QRegularExpression plus(QStringLiteral("\\s*\\+\\s*"));
    for (const QString& raw : text.split(plus)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        // "2 x Veg Burger" gives the quantity 2 and the name "Veg Burger"; a piece without such a
        // prefix is kept whole and counts 1.
        const auto m = _qtyPrefix().match(piece);
        if (m.hasMatch())
            out.append({m.captured(2).trimmed(), m.captured(1).toLongLong()});
        else
            out.append({piece, 1});
    }
    return out;
}

const QRegularExpression& ComboLines::_qtyPrefix()
{
    // The blank after the x is required, so "2x Coke" is split but "7 Xtra Rolls" remains a name.
    // The multiplication sign is accepted beside the letter.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\s*[xX\u00D7]\\s+(.+)$"));
    return re;
}

bool ComboLines::isComboProduct(const Json& product)
{
    if (!product.is_object())
        return false;
    const Json& flag = json::member(product, "is_combo");
    // JSON true and the number 1 do not compare equal, so each accepted form needs its own test. A
    // fractional 1.0 is not accepted.
    const bool marked =
        flag == Json(true) || (flag.is_number_integer() && flag.get<qint64>() == 1) || flag == Json("1");
    const Json& items = json::member(product, "combo_items");
    return marked && items.is_array() && !items.empty();
}

QString ComboLines::summaryOf(const QList<ComboPart>& parts)
{
    QStringList out;
    for (const ComboPart& p : parts)
        out << QString::number(p.qty) + QStringLiteral(" x ") + p.name;
    return out.join(QStringLiteral(" + "));
}

QString ComboLines::summary(const Json& item) { return summaryOf(parts(item)); }

Json ComboLines::cartFieldsFor(const Json& product)
{
    if (!isComboProduct(product))
        return Json::object();
    Json entries = Json::array();
    for (const Json& e : json::member(product, "combo_items"))
        if (e.is_object())
            entries.push_back(e);
    // The text is made from the filtered entries, not from the product, so both fields describe
    // the same parts.
    const QString text = summary(Json{{"combo_items", entries}});
    return Json{{"combo_items", entries}, {"comboItemsText", json::toStd(text)}};
}

QStringList ComboLines::_wrapWords(const QString& text, int w)
{
    if (text.size() <= w)
        return {text};
    QStringList out;
    QString current;
    // Words are gathered greedily, with one blank between them. At width 8, "2 x Veg Burger"
    // becomes "2 x Veg" with 7 characters, then "Burger", because joining them would take 14.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() > w) {
            if (!current.isEmpty())
                out << current;
            QStringList pieces = PrinterPaper::wrap(word, w);
            // The last piece of a split word stays open, so following words can still fill its
            // line; the pieces before it are complete lines.
            current = pieces.takeLast();
            out << pieces;
        } else if (current.isEmpty()) {
            current = word;
        } else if (current.size() + 1 + word.size() <= w) {
            current += QLatin1Char(' ') + word;
        } else {
            out << current;
            current = word;
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

QStringList ComboLines::printLines(const Json& item, qint64 lineQty, int width)
{
    // The 4 taken off is the length of both prefixes below, so a 32 column layout leaves 28 for
    // the text. The lower limit keeps wrapping workable on very narrow layouts.
    const int w = qBound(8, width - 4, 200);
    const qint64 q = lineQty < 1 ? 1 : lineQty;
    QStringList out;
    for (const ComboPart& p : parts(item)) {
        // The quantity is multiplied before wrapping, as its digits take up width too: 2 burgers
        // per combo on a line of 3 combos print as "6 x Veg Burger".
        const QStringList wrapped = _wrapWords(QString::number(p.qty * q) + QStringLiteral(" x ") + p.name, w);
        for (int i = 0; i < wrapped.size(); ++i)
            out << (i == 0 ? QStringLiteral("  > ") : QStringLiteral("    ")) + wrapped[i];
    }
    return out;
}
