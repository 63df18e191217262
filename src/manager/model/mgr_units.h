#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The built-in unit catalogue of the new-product form: 29 base units (the
// unit words the sale screen understands) and 72 friendly entries saved as
// one of them, the shop types and sections that order them in the unit
// picker, and the picker's search words. Constant data, pure functions.

struct UnitDef {
    QString label;
    QString emoji;
    QString kind;       // "measure", "plate", "pack"; "" for friendly entries
    QString stockUnit;  // "" for friendly entries
    std::optional<QString> subUnit;
    std::optional<double> perPack;
    std::optional<QString> savedAs;  // friendly entries only
    QString note;
};

// The catalogue in its order: base entries first ("kg" … "set"), then the
// friendly ones ("r_quarter" … "p_access").
using UnitEntry = std::pair<QString, UnitDef>;
const std::vector<UnitEntry>& kUnits();
// The entry of `key`, or nothing.
const UnitDef* unitDef(const QString& key);

struct UnitStore {
    QString key, title, emoji;
    std::optional<QStringList> units;  // none for "all"
};
struct UnitGroup {
    QString key, title;
    QStringList units;
};
const std::vector<UnitStore>& unitStores();
// The store of `key`, else the "all" store.
const UnitStore& unitStore(const QString& key);
const std::vector<UnitGroup>& restaurantUnitGroups();
const std::vector<UnitGroup>& retailUnitGroups();
// Everyday words of the picker's search, in order: word -> catalogue key.
const std::vector<std::pair<QString, QString>>& unitAliases();

// The saved-as key of a friendly entry; any other key unchanged.
QString baseOf(const QString& key);
// The entry of baseOf(key); the "bag" entry when there is none.
const UnitDef& unitMeta(const QString& key);
// "Sack › Kg › Gm · saved as Sack"; "" when baseOf(key) is not in the catalogue.
QString unitChain(const QString& key);
// The label without its parenthesised remark ("Kilogram (Kg)" -> "Kilogram").
QString _short(const QString& label);
// A count as text: "50", "0.33", "3.785".
QString _fmtNum(double x);

// Text with parts in bold. `richB` splits "<b>…</b>" markers (shortest match,
// not across a line break) into spans; richHtml writes spans as escaped rich
// text, so nothing typed by a user is ever read as markup.
struct RichSpan {
    QString text;
    bool bold = false;
    bool operator==(const RichSpan& o) const { return text == o.text && bold == o.bold; }
};
using RichText = std::vector<RichSpan>;
RichText richB(const QString& text);
QString richHtml(const RichText& spans);
QString plainOf(const RichText& spans);
