#pragma once
#include "core/json.h"
#include "manager/model/manager_catalog.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// How a raw material is measured: "weight" (base "kg" or "g"), "volume"
// ("l" or "ml") or "count" (its own unit text in lower case, "unit" when none).
struct AddonUnitInfo {
    QString kind;
    QString base;
    bool operator==(const AddonUnitInfo& o) const { return kind == o.kind && base == o.base; }
};

AddonUnitInfo _unitInfo(const Json& unitType);
QString _defaultUnit(const AddonUnitInfo& info);
// The kind of a row unit key: "g"/"kg" weight, "ml"/"l" volume, else count.
QString unitKind(const QString& unit);
// `q` typed in `unit` as the material's base quantity. Units convert only
// within their kind (g <-> kg, ml <-> l); nothing across kinds.
std::optional<double> _toBase(const QString& unit, const AddonUnitInfo& info, double q);
QString _trim(double x);
QString _baseLabel(const QString& base);

// One add-on line being edited.
struct AddonRow {
    QString rawId;  // "" none, "__new__" a new material, else the material's id text
    QString newName;
    QString qty;
    QString unit = QStringLiteral("unit");
    QString price;
};

// The add-ons dialog's state and rules for one product, without widgets.
class AddonsModel {
public:
    static constexpr const char* kNew = "__new__";

    AddonsModel(ManagerProduct product, Json rawMaterials);

    ManagerProduct product;
    Json rawMaterials;
    std::vector<Json> _variants;
    QString _variant;
    std::vector<AddonRow> rows;
    bool saving = false;

    // Loads the stored rows of `_variant` (the first variant when none matches).
    void _load();
    void switchTo(const QString& key);
    QString _label() const;
    // The number of stored rows of a variant.
    static int storedCount(const Json& variant);

    const Json* _raw(const QString& rawId) const;
    // A stored row whose material is no longer in the raw materials.
    bool missing(const AddonRow& row) const;
    AddonUnitInfo _info(const AddonRow& row) const;
    // What one sale deducts, at most 4 decimals; nothing when the row's unit
    // cannot be converted into the material's.
    std::optional<double> _baseQty(const AddonRow& row) const;
    // Why the row's quantity cannot be taken; "" when it can.
    QString conversionError(const AddonRow& row) const;
    QString _preview(const AddonRow& row) const;
    QString stockLine(const AddonRow& row) const;
    std::vector<std::pair<QString, QString>> _unitOptions(const AddonRow& row) const;
    // The item choices: key and label, the missing material first when the row has one.
    std::vector<std::pair<QString, QString>> itemOptions(const AddonRow& row) const;
    void chooseItem(int index, const QString& key);
    void addRow() { rows.push_back(AddonRow{}); }
    void removeRow(int index);

    // Why the rows cannot be saved as they are; "" when they can.
    QString saveError() const;
    Json request() const;
};
