#pragma once
#include "core/json.h"
#include "manager/model/manager_catalog.h"

#include <QString>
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
// `q` typed in `unit` as the material's base quantity. Weight and volume
// convert into each other one to one (1 ml counts as 1 g); a count is taken
// unchanged whatever the base.
double _toBase(const QString& unit, const AddonUnitInfo& info, double q);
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
    AddonUnitInfo _info(const AddonRow& row) const;
    // What one sale deducts, in the material's base unit, at most 4 decimals.
    double _baseQty(const AddonRow& row) const;
    QString _preview(const AddonRow& row) const;
    QString stockLine(const AddonRow& row) const;
    std::vector<std::pair<QString, QString>> _unitOptions(const AddonRow& row) const;
    // The item choices, key and label. A row whose key is not among them
    // (a material no longer listed) shows the first and keeps its key.
    std::vector<std::pair<QString, QString>> itemOptions() const;
    void chooseItem(int index, const QString& key);
    void addRow() { rows.push_back(AddonRow{}); }
    void removeRow(int index);

    // Every row as it stands; the server decides what it takes.
    Json request() const;
};
