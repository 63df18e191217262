/*
 * Turns the new-product form's typed inputs into an error text, a JSON body and the short notes
 * beside its fields, and gives each upload body a client id. newProductError has to run before
 * productCreateForm, which builds a body even from blank required fields. The finished body goes
 * to UploadAttempt::idFor, and confirmed ends that attempt. The functions in stock keep no state
 * between calls; only UploadAttempt does.
 */
#include "manager/model/product_create.h"

#include "manager/model/mgr_units.h"

#include <QUuid>

namespace {

void putText(Json& o, const char* key, const QString& text) { o[key] = text.toStdString(); }

void putTextOrNull(Json& o, const char* key, const QString& text)
{
    if (text.isEmpty())
        o[key] = nullptr;
    else
        o[key] = text.toStdString();
}

}  // namespace

namespace stock {

QString newProductError(const NewProductInputs& in)
{
    if (in.name.trimmed().isEmpty())
        return QStringLiteral("Product Name is required.");
    if (in.sku.trimmed().isEmpty())
        return QStringLiteral("Choose or add a SKU / code.");
    return QString();
}

// Blank fields go out in three ways: name, sku, barcode and the S, M and L prices as "",
// unit_value, stock_quantity and price_per_unit as null, while the selling, loose and extra-large
// prices drop their key.
Json productCreateForm(const NewProductInputs& in, bool barcodeSupported, bool restaurant)
{
    Json o = Json::object();
    putText(o, "name", in.name.trimmed());
    putText(o, "sku", in.sku.trimmed());
    if (barcodeSupported)
        putText(o, "barcode", in.barcode.trimmed());
    putText(o, "unit_type", in.unit.unitType);
    putTextOrNull(o, "unit_value", in.unit.unitValue);
    putTextOrNull(o, "stock_quantity", in.quantity.trimmed());
    putTextOrNull(o, "price_per_unit", in.cost.trimmed());
    if (!in.sell.trimmed().isEmpty())
        putText(o, "selling_price", in.sell.trimmed());
    if (!in.loose.trimmed().isEmpty())
        putText(o, "price_per_sub_unit", in.loose.trimmed());
    o["allow_loose_sale"] = in.allowLoose;
    if (restaurant && in.portions) {
        o["has_portions"] = true;
        putText(o, "price_small", in.small.trimmed());
        putText(o, "price_medium", in.medium.trimmed());
        putText(o, "price_large", in.large.trimmed());
        if (!in.extraLarge.trimmed().isEmpty())
            putText(o, "price_extra_large", in.extraLarge.trimmed());
    }
    return o;
}

QString quantityNote(const QString& unitType)
{
    const UnitDef& m = unitMeta(unitType);
    return m.kind == QLatin1String("measure") ? QStringLiteral("(in ") + m.stockUnit + QLatin1Char(')')
                                              : QStringLiteral("(how many ") + m.label + QLatin1Char(')');
}

QString unitWord(const QString& unitType)
{
    const UnitDef& m = unitMeta(unitType);
    return m.kind == QLatin1String("measure") ? m.stockUnit : m.label;
}

QString looseNote(const QString& unitType)
{
    return QStringLiteral("(optional, per ") + unitMeta(unitType).stockUnit + QLatin1Char(')');
}

QString barcodeFilter(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Dropped characters do not count towards the limit: "AB 12#3" becomes "AB123". The size
        // is tested after each character, so the loop ends at exactly 64 kept ones.
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '_' || u == '.' || u == '/';
        if (ok)
            out += c;
        if (out.size() == kBarcodeMax)
            break;
    }
    return out;
}

QString barcodeNote(const QString& field, const std::optional<QString>& next)
{
    return next && field.trimmed() == *next ? QStringLiteral("(auto \u2014 next in sequence)")
                                            : QStringLiteral("(type or scan your own, or use next)");
}

}  // namespace stock

QString UploadAttempt::idFor(const Json& body)
{
    // The dumped text is compared, so a body rebuilt with the same content keeps its id, while one
    // edited price gets a new one.
    std::string text = json::dump(body);
    if (_id.isEmpty() || text != _body) {
        _id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        _body = std::move(text);
    }
    return _id;
}

void UploadAttempt::confirmed()
{
    // An empty id makes idFor create a new one even for an equal body, so the same product entered
    // twice on purpose counts as two uploads.
    _id.clear();
    _body.clear();
}
