/*
 * Folds repeated receipt lines into one. mergeReceiptLines() builds a key from each line's
 * identifying fields, keeps the first line with that key in its place, and adds the quantities of
 * later ones to it. All other fields come from the first line, and the input is left unchanged.
 */
#include "printing/receipt_merge.h"

#include <QHash>
#include <cmath>

namespace {

QString textAt(const Json& line, const char* key) { return json::textOf(json::member(line, key)); }

// The trimmed text as a number; 0 when missing or not a number.
double numberAt(const Json& line, const char* key)
{
    const Json& v = json::member(line, key);
    if (v.is_null())
        return 0;
    return json::toDouble(json::textOf(v).trimmed()).value_or(0);
}

Json numberJson(double v)
{
    double whole = 0;
    // Whole sums become integers, so 2 + 1 gives 3 and not 3.0. The limit lies just under 2^53, up
    // to which a double holds every whole number exactly; it also keeps infinity out of the
    // integer cast.
    if (std::modf(v, &whole) == 0 && std::fabs(whole) < 9.0e15)
        return Json(qint64(whole));
    return Json(v);
}

}  // namespace

namespace receiptmerge {

QString keyOf(const Json& line)
{
    const Json& id = json::member(line, "id");
    // product_id is used only when id is null; an id that is present but blank stays blank. The
    // variant falls back to size in the same way.
    const QString idText = (id.is_null() ? textAt(line, "product_id") : json::textOf(id)).trimmed();
    const Json& variant = json::member(line, "variant");
    const QString variantText = (variant.is_null() ? textAt(line, "size") : json::textOf(variant)).trimmed().toLower();
    // Two fixed decimals make 2.5 and "2.50" equal. With id 7, name "Tea" and no other fields the
    // key is "7|tea||||2.50". Name and variant ignore case, sku and notes do not.
    const QString price = QString::number(numberAt(line, "price"), 'f', 2);
    return QStringList{idText,
                       textAt(line, "name").trimmed().toLower(),
                       variantText,
                       textAt(line, "sku").trimmed(),
                       textAt(line, "notes").trimmed(),
                       price}
        .join(QLatin1Char('|'));
}

}  // namespace receiptmerge

Json mergeReceiptLines(const Json& lines)
{
    Json out = Json::array();
    if (!lines.is_array())
        return out;
    // Holds positions in `out`, not references, because push_back can move the elements.
    QHash<QString, size_t> seen;
    for (const Json& line : lines) {
        if (!line.is_object())
            continue;
        const QString key = receiptmerge::keyOf(line);
        const auto it = seen.constFind(key);
        if (it == seen.constEnd()) {
            seen.insert(key, out.size());
            out.push_back(line);
            continue;
        }
        Json& first = out[*it];
        for (const char* k : {"qty", "quantity", "sent_qty"}) {
            // A quantity field absent from both lines stays absent instead of appearing as 0. If
            // only one line has it, the other counts as 0: "2" plus 1.5 gives 3.5.
            if (!first.contains(k) && !line.contains(k))
                continue;
            first[k] = numberJson(numberAt(first, k) + numberAt(line, k));
        }
    }
    return out;
}
