/*
 * Holds the choice of a selling unit and derives the picker's texts, groups and choice from it.
 * The constructor sets a default unit, and _boot loads the owner's shop type and own units; _pick,
 * _pickMine, setCount and reset then change the selection and report it through _emit. Two keys
 * run side by side: selectedKey is the unit clicked, baseKey the one stored, and they differ for a
 * unit saved as another. The shown name of a built-in unit comes from the first, the rules on
 * contents from the second. Own units are written back as one list after a change.
 */
#include "manager/model/unit_picker_model.h"

#include "manager/model/mgr_format.h"
#include "manager/model/stock_settings.h"

#include <QSet>
#include <cmath>

namespace {

// A base is a known unit that is not itself saved as another; own units may build only on these.
bool isBaseKey(const QString& key)
{
    const UnitDef* d = unitDef(key);
    return d && !d->savedAs;
}

QString perPackText(const UnitDef& d) { return _fmtNum(d.perPack.value_or(0)); }

}  // namespace

Json MyUnit::toJson() const
{
    Json o = Json::object();
    o["name"] = name.toStdString();
    o["base"] = base.toStdString();
    o["inside"] = double(inside);
    return o;
}

// The selection is set before _boot because _boot opens the group that contains it. The default
// keys "plate" and "bag" must exist in the unit table, as the lookup is dereferenced directly.
// Nothing is reported, since onChanged cannot be set yet.
UnitPickerModel::UnitPickerModel(bool restaurant, qint64 ownerId) : restaurant(restaurant), ownerId(ownerId)
{
    selectedKey = baseKey = _defaultKey();
    count = perPackText(*unitDef(selectedKey));
    _boot();
}

QString UnitPickerModel::_defaultKey() const { return restaurant ? QStringLiteral("plate") : QStringLiteral("bag"); }

// Needs ownerId and selectedKey to be set. The shop type is settled before _groups is called,
// because the groups of a retail shop depend on it.
void UnitPickerModel::_boot()
{
    const std::optional<QString> store = StockSettings::unitShop(ownerId);
    if (!store) {
        storeKey = restaurant ? QStringLiteral("all") : QStringLiteral("kiryana");
    } else {
        // A stored shop key counts only if it is still in unitStores; an unknown one falls back to
        // "kiryana".
        storeKey = QStringLiteral("kiryana");
        for (const UnitStore& s : unitStores())
            if (s.key == *store)
                storeKey = s.key;
    }
    std::vector<MyUnit> units;
    for (const Json& o : StockSettings::ownUnits(ownerId)) {
        // An entry that is not an object discards the whole list, including units already read. An
        // entry with an unusable base costs only that unit.
        if (!o.is_object()) {
            units.clear();
            break;
        }
        MyUnit u{json::textOf(json::member(o, "name")), json::textOf(json::member(o, "base")),
                 toD(json::member(o, "inside"))};
        if (isBaseKey(u.base))
            units.push_back(u);
    }
    myUnits = units;
    const auto groups = _groups();
    for (const UnitGroup& g : groups)
        if (g.units.contains(selectedKey)) {
            openGroups[g.key] = true;
            return;
        }
    // When no group lists the selected unit, the first group is opened so that the panel does not
    // start fully folded.
    if (!groups.empty())
        openGroups[groups.front().key] = true;
}

// The definition of the unit as clicked, for its label, emoji and usual count. The fallbacks to
// the base and then to "bag" keep the returned reference valid for an unknown key, provided "bag"
// is in the table.
const UnitDef& UnitPickerModel::_cur() const
{
    if (const UnitDef* d = unitDef(selectedKey))
        return *d;
    if (const UnitDef* d = unitDef(baseKey))
        return *d;
    return *unitDef(QStringLiteral("bag"));
}

// The definition of the unit as stored, which decides kind, stock unit and sub-unit. For a unit
// saved as another it differs from _cur.
const UnitDef& UnitPickerModel::_meta() const
{
    if (const UnitDef* d = unitDef(baseKey))
        return *d;
    return *unitDef(QStringLiteral("bag"));
}

// Packs and plates have contents to count; for other kinds choice reports "1", whatever the count
// text holds.
bool UnitPickerModel::_needsInside() const
{
    const QString& k = _meta().kind;
    return k == QLatin1String("pack") || k == QLatin1String("plate");
}

QString UnitPickerModel::shownName() const { return selectedMine ? selectedMine->name : _short(_cur().label); }

QString UnitPickerModel::_insideLabel() const
{
    if (_meta().kind == QLatin1String("plate"))
        return QStringLiteral("Half plates in one ") + shownName();
    return QStringLiteral("How many ") + _meta().stockUnit + QStringLiteral(" in one ") + shownName();
}

QString UnitPickerModel::countHint() const
{
    // The example number is the clicked unit's own pack size, else that of its base, else 50.
    std::optional<double> n = _cur().perPack;
    if (!n)
        if (const UnitDef* d = unitDef(baseOf(selectedKey)))
            n = d->perPack;
    return QStringLiteral("e.g. ") + _fmtNum(n.value_or(50));
}

QString UnitPickerModel::triggerEmoji() const { return selectedMine ? QStringLiteral("\u2B50") : _cur().emoji; }

QString UnitPickerModel::triggerTitle() const
{
    return selectedMine ? selectedMine->name + QStringLiteral(" \u00B7 ") + _nameOf(baseKey) : _cur().label;
}

QString UnitPickerModel::_hint() const
{
    const UnitDef& m = _meta();
    const UnitDef* sel = unitDef(selectedKey);
    // An own unit gets no suffix here, since triggerTitle already names its base.
    const QString suffix =
        !selectedMine && sel && sel->savedAs ? QStringLiteral(" \u00B7 saved as ") + m.label : QString();
    if (m.kind == QLatin1String("measure"))
        return QStringLiteral("Stock & price per ") + m.stockUnit +
            (m.subUnit ? QStringLiteral(" \u00B7 sold down to ") + *m.subUnit : QString()) + suffix;
    if (m.kind == QLatin1String("plate"))
        return QStringLiteral("Stock in plates \u00B7 half plate sold loose") + suffix;
    return QStringLiteral("Loose in ") + m.stockUnit +
        (m.subUnit ? QStringLiteral(" \u203A ") + *m.subUnit : QString()) + suffix;
}

RichText UnitPickerModel::_summary() const
{
    // Built as spans, not markup: an own unit's name is the manager's text.
    const UnitDef& m = _meta();
    const QString U = m.stockUnit;
    // Unreadable or blank text counts as 0, which leaves out the sentences that need a number.
    const double V = json::toDouble(count).value_or(0);
    const QString N = shownName();
    RichText out;
    // Text following a plain span is joined to it, so the result has no two plain spans in a row;
    // bold pieces stay separate.
    auto plain = [&](const QString& t) {
        if (!out.empty() && !out.back().bold)
            out.back().text += t;
        else
            out.push_back({t, false});
    };
    auto bold = [&](const QString& t) { out.push_back({t, true}); };
    const UnitDef* sel = unitDef(selectedKey);
    const bool saved = selectedMine || (sel && sel->savedAs);
    if (m.kind == QLatin1String("measure")) {
        plain(QStringLiteral("Enter "));
        bold(QStringLiteral("Initial Qty"));
        plain(QStringLiteral(" and "));
        bold(QStringLiteral("prices per ") + U);
        plain(QStringLiteral("."));
        if (m.subUnit)
            plain(QStringLiteral(" The POS sells it down to ") + *m.subUnit + QStringLiteral(" (e.g. 0.25 ") + U +
                  QStringLiteral(" = 250 ") + *m.subUnit + QStringLiteral(")."));
    } else if (m.kind == QLatin1String("plate")) {
        plain(QStringLiteral("Stock counts "));
        bold(QStringLiteral("plates"));
        plain(QStringLiteral(". "));
        if (V > 0) {
            // The share of a plate taken by one half plate, to two decimals: a count of 2 gives
            // 0.5, a count of 3 gives 0.33.
            const double x = std::round(100.0 / V) / 100.0;
            plain(QStringLiteral("Selling a half plate takes "));
            bold(json::doubleText(x));
            plain(QStringLiteral(" of a plate from stock."));
        } else {
            plain(QStringLiteral("Usually 2 half plates make one plate."));
        }
    } else {
        plain(QStringLiteral("Stock counts "));
        bold(N);
        plain(QStringLiteral(". Selling price is "));
        bold(QStringLiteral("per ") + N);
        if (V > 0)
            plain(QStringLiteral(" (= ") + _fmtNum(V) + QLatin1Char(' ') + U + QLatin1Char(')'));
        plain(QStringLiteral("; "));
        bold(QStringLiteral("Loose Price"));
        plain(QStringLiteral(" is per ") + U);
        if (m.subUnit)
            plain(QStringLiteral(", and the POS also sells in ") + *m.subUnit);
        plain(QStringLiteral("."));
    }
    // Own units and units saved as another appear in the POS under the base's label, so the
    // summary tells the manager which name to expect there.
    if (saved) {
        plain(QStringLiteral(" It is saved and shown in the POS as "));
        bold(m.label);
        plain(QStringLiteral("."));
    }
    return out;
}

QStringList UnitPickerModel::_packOptions()
{
    QStringList out;
    // Units saved as another are left out because _boot would drop an own unit built on one of
    // them.
    for (const auto& [key, def] : kUnits())
        if (!def.savedAs && def.kind == QLatin1String("pack"))
            out << key;
    return out;
}

QString UnitPickerModel::_looseOf(const QString& key)
{
    const UnitDef* d = unitDef(baseOf(key));
    return d ? d->stockUnit : QStringLiteral("Pcs");
}

QString UnitPickerModel::_nameOf(const QString& key)
{
    const UnitDef* d = unitDef(baseOf(key));
    return d ? d->label : key;
}

QString UnitPickerModel::chipText(const MyUnit& unit)
{
    return unit.name + QStringLiteral(" = ") + _fmtNum(unit.inside) + QLatin1Char(' ') + _looseOf(unit.base);
}

QString UnitPickerModel::packOptionText(const QString& key)
{
    const UnitDef* d = unitDef(key);
    if (!d)
        return key;
    return d->label + QStringLiteral(" (smaller: ") + d->stockUnit +
        (d->subUnit ? QStringLiteral(" \u203A ") + *d->subUnit : QString()) + QLatin1Char(')');
}

// Expects the query in lower case, as query() returns it: only the label is lowered here, while
// key, note and alias words are compared as they stand.
bool UnitPickerModel::hit(const QString& key, const QString& q)
{
    if (key.contains(q))
        return true;
    const UnitDef* d = unitDef(key);
    if (d && (d->label.toLower().contains(q) || d->note.contains(q)))
        return true;
    for (const auto& [word, target] : unitAliases())
        if (target == key && word.contains(q))
            return true;
    return false;
}

std::vector<MyUnit> UnitPickerModel::_myFiltered() const
{
    const QString q = query();
    std::vector<MyUnit> out;
    for (const MyUnit& u : myUnits)
        if (q.isEmpty() || u.name.toLower().contains(q))
            out.push_back(u);
    return out;
}

std::vector<UnitGroup> UnitPickerModel::_groups() const
{
    std::vector<UnitGroup> groups;
    if (restaurant) {
        groups = restaurantUnitGroups();
    } else {
        const UnitStore& store = unitStore(storeKey);
        if (!store.units) {
            groups = retailUnitGroups();
        } else {
            groups.push_back(
                {QStringLiteral("store_") + store.key, store.emoji + QLatin1Char(' ') + store.title, *store.units});
            // The full retail groups follow the shop's own group, so a unit can be listed twice
            // while nothing is searched. The added "(all)" tells the two kinds of group apart.
            for (UnitGroup g : retailUnitGroups()) {
                g.title += QStringLiteral(" (all)");
                groups.push_back(g);
            }
        }
    }
    const QString q = query();
    if (q.isEmpty())
        return groups;
    std::vector<UnitGroup> out;
    // Under a search a key is shown once, in the first group that has it, so the shop's own group
    // wins over the full ones. Groups left empty are dropped, which is what noMatch relies on.
    QSet<QString> seen;
    for (UnitGroup g : groups) {
        QStringList kept;
        for (const QString& key : g.units)
            if (unitDef(key) && !seen.contains(key) && hit(key, q)) {
                kept << key;
                seen.insert(key);
            }
        if (kept.isEmpty())
            continue;
        g.units = kept;
        out.push_back(g);
    }
    return out;
}

bool UnitPickerModel::noMatch() const { return !search.isEmpty() && _groups().empty() && _myFiltered().empty(); }

UnitChoice UnitPickerModel::choice() const { return {baseKey, _needsInside() ? count.trimmed() : QStringLiteral("1")}; }

// Called last by the methods that change the choice, so a listener reading the model sees the
// finished state.
void UnitPickerModel::_emit()
{
    if (onChanged)
        onChanged(choice());
}

void UnitPickerModel::_pick(const QString& key)
{
    const UnitDef* d = unitDef(key);
    const UnitDef* b = unitDef(baseOf(key));
    // The clicked unit's own pack size comes first, then its base's; 0 means neither has one and
    // leaves the count field empty for the manager to fill.
    const double n = d && d->perPack ? *d->perPack : b && b->perPack ? *b->perPack : 0.0;
    selectedMine.reset();
    if (key != selectedKey)
        count = n != 0 ? _fmtNum(n) : QString();
    selectedKey = key;
    baseKey = baseOf(key);
    panelOpen = false;
    search.clear();
    _emit();
}

void UnitPickerModel::_pickMine(const MyUnit& unit)
{
    // Both keys become the base, so the kind rules and the stored type follow it, while
    // selectedMine supplies the name shown. With "Peti" = 12 on "bundle", choice gives "bundle"
    // and "12".
    selectedMine = unit;
    selectedKey = baseKey = unit.base;
    count = _fmtNum(unit.inside);
    panelOpen = false;
    search.clear();
    _emit();
}

// Returns to the constructor's default unit and count, but reports it. Shop type, own units and
// the panel stay as they are.
void UnitPickerModel::reset()
{
    selectedMine.reset();
    selectedKey = baseKey = _defaultKey();
    count = perPackText(*unitDef(selectedKey));
    _emit();
}

void UnitPickerModel::_setStore(const QString& key)
{
    storeKey = key;
    // Read after storeKey has changed, so the group opened belongs to the new shop. The unit
    // choice is untouched, hence no _emit.
    const auto groups = _groups();
    if (!groups.empty())
        openGroups[groups.front().key] = true;
    StockSettings::setUnitShop(ownerId, key);
}

void UnitPickerModel::setCount(const QString& text)
{
    count = text;
    _emit();
}

void UnitPickerModel::openForm()
{
    formOpen = true;
    // A new own unit starts on the selected pack; measures and plates are no pack base, so
    // "bundle" stands in for them.
    formBase = _meta().kind == QLatin1String("pack") ? baseKey : QStringLiteral("bundle");
}

// The name is tested before the number because the second message quotes it. Nothing changes until
// both tests pass, so after an error the form stays open with the list as it was.
QString UnitPickerModel::_saveMine(const QString& nameText, const QString& countText)
{
    const QString name = nameText.trimmed();
    const double n = json::toDouble(countText.trimmed()).value_or(0);
    if (name.isEmpty())
        return QStringLiteral("Please give your unit a name, e.g. Peti.");
    if (!std::isfinite(n) || n <= 0)
        return QStringLiteral("Please enter how many ") + _looseOf(formBase) + QStringLiteral(" are in one ") + name +
            QLatin1Char('.');
    const QString lower = name.toLower();
    // Saving a name again replaces the old unit, ignoring case: "peti" with 24 removes "Peti" with
    // 12, and the new one goes to the end of the list.
    std::erase_if(myUnits, [&](const MyUnit& u) { return u.name.toLower() == lower; });
    const MyUnit unit{name, formBase, n};
    myUnits.push_back(unit);
    formOpen = false;
    _saveMyUnits();
    _pickMine(unit);
    return QString();
}

void UnitPickerModel::_removeMine(int index)
{
    if (index < 0 || index >= int(myUnits.size()))
        return;
    // Compared before the erase, while the index still points at this unit. Keys and count stay,
    // so the choice is the same as before and is not reported; only the own name disappears from
    // the texts.
    if (selectedMine && *selectedMine == myUnits[size_t(index)])
        selectedMine.reset();
    myUnits.erase(myUnits.begin() + index);
    _saveMyUnits();
}

void UnitPickerModel::_saveMyUnits() const
{
    Json list = Json::array();
    for (const MyUnit& u : myUnits)
        list.push_back(u.toJson());
    StockSettings::setOwnUnits(ownerId, list);
}
