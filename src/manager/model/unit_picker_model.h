#pragma once
#include "core/json.h"
#include "manager/model/mgr_units.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// What the unit picker reports: the base key to store and the count of one
// pack ("1" for units without contents; may be empty while being typed).
struct UnitChoice {
    QString unitType;
    QString unitValue;
    bool operator==(const UnitChoice& o) const { return unitType == o.unitType && unitValue == o.unitValue; }
};

// One of the manager's own units ("Peti" = 12 Pcs, working like "bundle").
struct MyUnit {
    QString name;
    QString base;
    double inside = 0;
    Json toJson() const;
    bool operator==(const MyUnit& o) const { return name == o.name && base == o.base && inside == o.inside; }
};

// The unit picker's state and rules, without widgets. Per owner it keeps the
// shop type last chosen and the own units in StockSettings; store failures
// are ignored. Every change of the choice is reported through `onChanged`.
class UnitPickerModel {
public:
    static constexpr int kNameMax = 20;

    UnitPickerModel(bool restaurant, qint64 ownerId);

    std::function<void(const UnitChoice&)> onChanged;

    // ---- state
    bool restaurant;
    qint64 ownerId;
    bool panelOpen = false;
    QString search;
    QString selectedKey, baseKey;
    std::optional<MyUnit> selectedMine;
    QString storeKey = QStringLiteral("kiryana");
    QMap<QString, bool> openGroups{{QStringLiteral("mine"), false}};
    std::vector<MyUnit> myUnits;
    bool formOpen = false;
    QString count;  // the count field's text
    QString formBase = QStringLiteral("bundle");

    // Reads the remembered store and own units and opens the section of the selection.
    void _boot();

    const UnitDef& _cur() const;
    const UnitDef& _meta() const;
    bool _needsInside() const;
    QString shownName() const;
    QString _insideLabel() const;
    QString countHint() const;
    QString triggerEmoji() const;
    QString triggerTitle() const;
    QString _hint() const;
    RichText _summary() const;

    static QStringList _packOptions();
    static QString _looseOf(const QString& key);
    static QString _nameOf(const QString& key);
    // "Peti = 12 Pcs".
    static QString chipText(const MyUnit& unit);
    // "Bag (smaller: Kg › Gm)".
    static QString packOptionText(const QString& key);
    static bool hit(const QString& key, const QString& query);

    QString query() const { return search.trimmed().toLower(); }
    std::vector<MyUnit> _myFiltered() const;
    std::vector<UnitGroup> _groups() const;
    bool groupOpen(const QString& key) const { return openGroups.value(key) || !search.isEmpty(); }
    bool noMatch() const;

    UnitChoice choice() const;
    void _emit();
    void _pick(const QString& key);
    void _pickMine(const MyUnit& unit);
    void reset();
    void _setStore(const QString& key);
    void setCount(const QString& text);
    void openForm();
    // Saves an own unit from the form's texts; the error message, or "" when saved and picked.
    QString _saveMine(const QString& nameText, const QString& countText);
    void _removeMine(int index);

private:
    QString _defaultKey() const;
    void _saveMyUnits() const;
};
