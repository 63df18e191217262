#pragma once
#include "core/json.h"
#include "manager/model/unit_picker_model.h"

#include <QString>
#include <optional>
#include <string>

// The new-product form's inputs, as typed.
struct NewProductInputs {
    QString name, sku, barcode;
    UnitChoice unit{QStringLiteral("bag"), QStringLiteral("50")};
    QString quantity, cost, sell, loose;
    bool allowLoose = false;
    bool portions = false;
    QString small, medium, large, extraLarge;
};

namespace stock {

// What stops a submit before anything is sent, in the order tested; "" when none.
QString newProductError(const NewProductInputs& in);
// The ProductCreateForm body: typed texts trimmed, never parsed.
Json productCreateForm(const NewProductInputs& in, bool barcodeSupported, bool restaurant);

// Unit wording of the form for a unit type.
QString quantityNote(const QString& unitType);  // "(in Kg)" / "(how many Bag)"
QString unitWord(const QString& unitType);      // "Kg" / "Bag"
QString looseNote(const QString& unitType);     // "(optional, per Kg)"

// A barcode as the field keeps it: only A-Z a-z 0-9 - _ . / and at most 64 characters.
QString barcodeFilter(const QString& text);
constexpr int kBarcodeMax = 64;
// The note after "Barcode".
QString barcodeNote(const QString& field, const std::optional<QString>& next);

}  // namespace stock

// The client id of an upload: the same id on every attempt of one unchanged
// body until the server confirms it, so a back office can refuse a second
// booking after a lost reply; a changed body is a new upload with a new id.
class UploadAttempt {
public:
    QString idFor(const Json& body);
    // The server confirmed the upload: the next body gets a new id.
    void confirmed();
    QString pendingId() const { return _id; }

private:
    std::string _body;
    QString _id;
};
