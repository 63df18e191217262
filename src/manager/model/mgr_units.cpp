/*
 * Holds the tables of selling units and the lookups over them, plus a small converter for text
 * with bold marks. A unit is either a base unit with its own kind and stock unit, or a named
 * variant that points to a base through savedAs; baseOf follows that pointer and unitMeta and
 * unitChain describe the base it leads to. Stores, groups and aliases refer to units by key only,
 * so a key has to be spelled the same in every table. The tables are built on first use and not
 * changed afterwards, which lets the lookups hand out pointers and references into them.
 */
#include "manager/model/mgr_units.h"

#include "core/json.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

// Builds a variant: an entry with its own label, emoji and pack size that is stored under the base
// key in savedAs. Kind, stock unit and smaller unit stay empty and have to be read from the base,
// which unitMeta does. For "f_urea" the variant itself holds 45 per pack and the base "bag", while
// Kg and Gm come from "bag". A missing perPack means that the variant sets no pack size, which is
// different from a given 0.
UnitDef _n(const QString& label, const QString& emoji, const QString& savedAs,
           std::optional<double> perPack = std::nullopt, const QString& note = QString())
{
    return UnitDef{label, emoji, QString(), QString(), std::nullopt, perPack, savedAs, note};
}

}  // namespace

// The table that the other lookups rest on. Base units come first and carry no savedAs; the
// variants after them each name one of those base units, so a single step always reaches a base. A
// new variant has to keep to this, because baseOf does not follow a second step. Keep the "bag"
// entry as well: unitMeta falls back to it without a null check.
const std::vector<UnitEntry>& kUnits()
{
    // Base entries are filled by position: label, emoji, kind, stock unit, smaller unit, amount
    // per pack, base key, note. Several neighbours are plain strings, so two swapped values still
    // compile. The kind is "measure" for units counted directly, "plate" for the two plates and
    // "pack" for units holding an amount of the stock unit: a quintal has 100 with Kg, a dozen 12
    // with Pcs. The measures have no amount per pack.
    static const std::vector<UnitEntry> units{
        {QStringLiteral("kg"),
         {QStringLiteral("Kilogram (Kg)"), QStringLiteral("⚖️"), QStringLiteral("measure"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("gm"),
         {QStringLiteral("Gram (Gm)"), QStringLiteral("🧂"), QStringLiteral("measure"), QStringLiteral("Gm"),
          std::nullopt, std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("liter"),
         {QStringLiteral("Liter"), QStringLiteral("🧴"), QStringLiteral("measure"), QStringLiteral("Liter"),
          QStringLiteral("Ml"), std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("ml"),
         {QStringLiteral("Millilitre (Ml)"), QStringLiteral("💧"), QStringLiteral("measure"), QStringLiteral("Ml"),
          std::nullopt, std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("piece"),
         {QStringLiteral("Piece"), QStringLiteral("🔹"), QStringLiteral("measure"), QStringLiteral("Pcs"), std::nullopt,
          std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("half plate"),
         {QStringLiteral("Half Plate"), QStringLiteral("🥣"), QStringLiteral("measure"), QStringLiteral("Half Plate"),
          std::nullopt, std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("plate"),
         {QStringLiteral("Plate"), QStringLiteral("🍽️"), QStringLiteral("plate"), QStringLiteral("Half Plate"),
          std::nullopt, 2, std::nullopt, QString()}},
        {QStringLiteral("full plate"),
         {QStringLiteral("Full Plate"), QStringLiteral("🍛"), QStringLiteral("plate"), QStringLiteral("Half Plate"),
          std::nullopt, 2, std::nullopt, QString()}},
        {QStringLiteral("bag"),
         {QStringLiteral("Bag"), QStringLiteral("🛍️"), QStringLiteral("pack"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), 50, std::nullopt, QString()}},
        {QStringLiteral("sack"),
         {QStringLiteral("Sack"), QStringLiteral("🌾"), QStringLiteral("pack"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), 50, std::nullopt, QString()}},
        {QStringLiteral("quintal"),
         {QStringLiteral("Quintal"), QStringLiteral("🏋️"), QStringLiteral("pack"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), 100, std::nullopt, QString()}},
        {QStringLiteral("ton"),
         {QStringLiteral("Ton"), QStringLiteral("🚛"), QStringLiteral("pack"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), 1000, std::nullopt, QString()}},
        {QStringLiteral("box"),
         {QStringLiteral("Box (by weight)"), QStringLiteral("📦"), QStringLiteral("pack"), QStringLiteral("Kg"),
          QStringLiteral("Gm"), 10, std::nullopt, QString()}},
        {QStringLiteral("bottles"),
         {QStringLiteral("Bottle"), QStringLiteral("🍾"), QStringLiteral("pack"), QStringLiteral("Liter"),
          QStringLiteral("Ml"), 1, std::nullopt, QString()}},
        {QStringLiteral("can"),
         {QStringLiteral("Can / Tin"), QStringLiteral("🥫"), QStringLiteral("pack"), QStringLiteral("Liter"),
          QStringLiteral("Ml"), 5, std::nullopt, QString()}},
        {QStringLiteral("jar"),
         {QStringLiteral("Jar"), QStringLiteral("🫙"), QStringLiteral("pack"), QStringLiteral("Liter"),
          QStringLiteral("Ml"), 1, std::nullopt, QString()}},
        {QStringLiteral("drum"),
         {QStringLiteral("Drum"), QStringLiteral("🛢️"), QStringLiteral("pack"), QStringLiteral("Liter"),
          QStringLiteral("Ml"), 200, std::nullopt, QString()}},
        {QStringLiteral("roll"),
         {QStringLiteral("Roll"), QStringLiteral("🧻"), QStringLiteral("pack"), QStringLiteral("Meter"), std::nullopt,
          90, std::nullopt, QString()}},
        {QStringLiteral("wire"),
         {QStringLiteral("Wire Coil"), QStringLiteral("🔌"), QStringLiteral("pack"), QStringLiteral("Meter"),
          std::nullopt, 90, std::nullopt, QString()}},
        {QStringLiteral("cable"),
         {QStringLiteral("Cable Drum"), QStringLiteral("🧵"), QStringLiteral("pack"), QStringLiteral("Meter"),
          std::nullopt, 100, std::nullopt, QString()}},
        {QStringLiteral("sheet"),
         {QStringLiteral("Sheet"), QStringLiteral("📄"), QStringLiteral("pack"), QStringLiteral("Sq.Ft"), std::nullopt,
          32, std::nullopt, QString()}},
        {QStringLiteral("strip"),
         {QStringLiteral("Strip"), QStringLiteral("💊"), QStringLiteral("pack"), QStringLiteral("Tablets"), std::nullopt,
          10, std::nullopt, QString()}},
        {QStringLiteral("tablets"),
         {QStringLiteral("Tablet Pack"), QStringLiteral("💊"), QStringLiteral("pack"), QStringLiteral("Tablets"),
          std::nullopt, 10, std::nullopt, QString()}},
        {QStringLiteral("tube"),
         {QStringLiteral("Tube"), QStringLiteral("🧪"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt,
          1, std::nullopt, QString()}},
        {QStringLiteral("packet"),
         {QStringLiteral("Packet"), QStringLiteral("🧃"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt,
          1, std::nullopt, QString()}},
        {QStringLiteral("bundle"),
         {QStringLiteral("Bundle"), QStringLiteral("🪢"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt,
          10, std::nullopt, QString()}},
        {QStringLiteral("dozen"),
         {QStringLiteral("Dozen"), QStringLiteral("🥚"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt,
          12, std::nullopt, QString()}},
        {QStringLiteral("pair"),
         {QStringLiteral("Pair"), QStringLiteral("🧦"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt,
          2, std::nullopt, QString()}},
        {QStringLiteral("set"),
         {QStringLiteral("Set"), QStringLiteral("🧰"), QStringLiteral("pack"), QStringLiteral("Pcs"), std::nullopt, 1,
          std::nullopt, QString()}},
        {QStringLiteral("r_quarter"),
         _n(QStringLiteral("Quarter Plate"), QStringLiteral("🥗"), QStringLiteral("half plate"), 0,
            QStringLiteral("counted as half plates"))},
        {QStringLiteral("r_thali"),
         _n(QStringLiteral("Thali / Meal"), QStringLiteral("🍱"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_combo"),
         _n(QStringLiteral("Combo / Meal Box"), QStringLiteral("🍱"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_bowl"),
         _n(QStringLiteral("Bowl"), QStringLiteral("🥣"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_platter"),
         _n(QStringLiteral("Platter"), QStringLiteral("🍢"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_bucket"),
         _n(QStringLiteral("Bucket (chicken)"), QStringLiteral("🍗"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_portion"),
         _n(QStringLiteral("Portion / Serving"), QStringLiteral("🍛"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_slice"),
         _n(QStringLiteral("Slice"), QStringLiteral("🍰"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_pizza"),
         _n(QStringLiteral("Pizza"), QStringLiteral("🍕"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_burger"),
         _n(QStringLiteral("Burger / Sandwich"), QStringLiteral("🍔"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_wrap"),
         _n(QStringLiteral("Roll / Wrap"), QStringLiteral("🌯"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_roti"),
         _n(QStringLiteral("Roti / Naan / Paratha"), QStringLiteral("🫓"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_momo"),
         _n(QStringLiteral("Momo / Dumpling plate"), QStringLiteral("🥟"), QStringLiteral("plate"), 2, QString())},
        {QStringLiteral("r_scoop"),
         _n(QStringLiteral("Scoop (ice cream)"), QStringLiteral("🍨"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_cake_kg"),
         _n(QStringLiteral("Cake (by Kg)"), QStringLiteral("🎂"), QStringLiteral("kg"), std::nullopt, QString())},
        {QStringLiteral("r_cake_pc"),
         _n(QStringLiteral("Cake / Pastry piece"), QStringLiteral("🧁"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_glass"),
         _n(QStringLiteral("Glass"), QStringLiteral("🥛"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_cup"),
         _n(QStringLiteral("Cup (tea / coffee)"), QStringLiteral("☕"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("r_mug"),
         _n(QStringLiteral("Mug / Shake"), QStringLiteral("🥤"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_kulhad"),
         _n(QStringLiteral("Kulhad"), QStringLiteral("🍵"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("r_pitcher"),
         _n(QStringLiteral("Pitcher / Jug"), QStringLiteral("🫗"), QStringLiteral("bottles"), 1.5, QString())},
        {QStringLiteral("r_softcan"),
         _n(QStringLiteral("Soft drink can"), QStringLiteral("🥫"), QStringLiteral("can"), 0.33, QString())},
        {QStringLiteral("r_softbtl"),
         _n(QStringLiteral("Soft drink bottle"), QStringLiteral("🍾"), QStringLiteral("bottles"), 0.6, QString())},
        {QStringLiteral("r_water"),
         _n(QStringLiteral("Water bottle"), QStringLiteral("💧"), QStringLiteral("bottles"), 1, QString())},
        {QStringLiteral("r_liquor"),
         _n(QStringLiteral("Liquor bottle (750 ml, sold by peg)"), QStringLiteral("🥃"), QStringLiteral("bottles"),
            0.75, QStringLiteral("pegs sold loose in Ml"))},
        {QStringLiteral("r_beer"),
         _n(QStringLiteral("Beer bottle / can"), QStringLiteral("🍺"), QStringLiteral("bottles"), 0.65, QString())},
        {QStringLiteral("r_tray"),
         _n(QStringLiteral("Tray (pieces)"), QStringLiteral("🧆"), QStringLiteral("packet"), 12, QString())},
        {QStringLiteral("r_parcel"),
         _n(QStringLiteral("Parcel box (pieces)"), QStringLiteral("🥡"), QStringLiteral("packet"), 6, QString())},
        {QStringLiteral("r_dozen"),
         _n(QStringLiteral("Dozen (eggs / pcs)"), QStringLiteral("🥚"), QStringLiteral("dozen"), 12, QString())},
        {QStringLiteral("g_pouch"),
         _n(QStringLiteral("Pouch"), QStringLiteral("🧃"), QStringLiteral("packet"), 1, QString())},
        {QStringLiteral("g_sachet"),
         _n(QStringLiteral("Sachet"), QStringLiteral("🧂"), QStringLiteral("packet"), 1, QString())},
        {QStringLiteral("g_carton"),
         _n(QStringLiteral("Carton (pieces)"), QStringLiteral("📦"), QStringLiteral("bundle"), 24, QString())},
        {QStringLiteral("g_peti"),
         _n(QStringLiteral("Peti (pieces)"), QStringLiteral("📦"), QStringLiteral("bundle"), 12, QString())},
        {QStringLiteral("g_tray"),
         _n(QStringLiteral("Egg tray (30)"), QStringLiteral("🥚"), QStringLiteral("bundle"), 30, QString())},
        {QStringLiteral("g_katta"),
         _n(QStringLiteral("Katta / Bori (Kg)"), QStringLiteral("🌾"), QStringLiteral("sack"), 50, QString())},
        {QStringLiteral("g_dabba"),
         _n(QStringLiteral("Dabba / Tin (Kg)"), QStringLiteral("🥫"), QStringLiteral("box"), 15, QString())},
        {QStringLiteral("g_oiltin"),
         _n(QStringLiteral("Oil tin (15 L)"), QStringLiteral("🛢️"), QStringLiteral("can"), 15, QString())},
        {QStringLiteral("g_gallon"),
         _n(QStringLiteral("Gallon (3.78 L)"), QStringLiteral("🧴"), QStringLiteral("can"), 3.785, QString())},
        {QStringLiteral("g_loaf"),
         _n(QStringLiteral("Loaf / Bun"), QStringLiteral("🍞"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("f_urea"),
         _n(QStringLiteral("Fertilizer bag (45 Kg)"), QStringLiteral("🌱"), QStringLiteral("bag"), 45, QString())},
        {QStringLiteral("f_seed"),
         _n(QStringLiteral("Seed packet (by weight)"), QStringLiteral("🌾"), QStringLiteral("bag"), 0.5,
            QStringLiteral("sold down to Gm"))},
        {QStringLiteral("f_pest"),
         _n(QStringLiteral("Pesticide bottle (ml)"), QStringLiteral("🧪"), QStringLiteral("bottles"), 0.25,
            QStringLiteral("sold loose in Ml"))},
        {QStringLiteral("f_jerry"),
         _n(QStringLiteral("Jerry can (L)"), QStringLiteral("🛢️"), QStringLiteral("can"), 5, QString())},
        {QStringLiteral("v_feed"),
         _n(QStringLiteral("Feed bag (40 Kg)"), QStringLiteral("🐄"), QStringLiteral("bag"), 40, QString())},
        {QStringLiteral("v_bucket"),
         _n(QStringLiteral("Bucket (by weight)"), QStringLiteral("🪣"), QStringLiteral("box"), 10, QString())},
        {QStringLiteral("v_tonic"),
         _n(QStringLiteral("Tonic / Calcium bottle"), QStringLiteral("🧴"), QStringLiteral("bottles"), 1, QString())},
        {QStringLiteral("v_brick"),
         _n(QStringLiteral("Mineral brick"), QStringLiteral("🧱"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("m_capsule"),
         _n(QStringLiteral("Capsule strip"), QStringLiteral("💊"), QStringLiteral("strip"), 10, QString())},
        {QStringLiteral("m_boxtab"),
         _n(QStringLiteral("Box (tablets inside)"), QStringLiteral("📦"), QStringLiteral("tablets"), 100, QString())},
        {QStringLiteral("m_syrup"),
         _n(QStringLiteral("Syrup bottle (100 ml)"), QStringLiteral("🧴"), QStringLiteral("bottles"), 0.1,
            QStringLiteral("sold loose in Ml"))},
        {QStringLiteral("m_drops"),
         _n(QStringLiteral("Drops / Vial (10 ml)"), QStringLiteral("💧"), QStringLiteral("bottles"), 0.01, QString())},
        {QStringLiteral("m_inject"),
         _n(QStringLiteral("Injection / Ampoule"), QStringLiteral("💉"), QStringLiteral("piece"), std::nullopt,
            QString())},
        {QStringLiteral("m_cream"),
         _n(QStringLiteral("Cream / Ointment tube"), QStringLiteral("🧪"), QStringLiteral("tube"), 1, QString())},
        {QStringLiteral("m_inhaler"),
         _n(QStringLiteral("Inhaler"), QStringLiteral("🫁"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("m_kit"),
         _n(QStringLiteral("Kit"), QStringLiteral("🧰"), QStringLiteral("set"), 1, QString())},
        {QStringLiteral("m_powder"),
         _n(QStringLiteral("Powder / Sachet"), QStringLiteral("🧂"), QStringLiteral("packet"), 1, QString())},
        {QStringLiteral("e_meter"),
         _n(QStringLiteral("Meter (cut length)"), QStringLiteral("📏"), QStringLiteral("roll"), 1,
            QStringLiteral("stock counted in meters"))},
        {QStringLiteral("e_pipe"),
         _n(QStringLiteral("Pipe (length, m)"), QStringLiteral("🪈"), QStringLiteral("roll"), 6, QString())},
        {QStringLiteral("e_boxpcs"),
         _n(QStringLiteral("Box (pieces)"), QStringLiteral("📦"), QStringLiteral("bundle"), 10, QString())},
        {QStringLiteral("e_cement"),
         _n(QStringLiteral("Cement bag (50 Kg)"), QStringLiteral("🧱"), QStringLiteral("bag"), 50, QString())},
        {QStringLiteral("e_paint"),
         _n(QStringLiteral("Paint bucket / tin (L)"), QStringLiteral("🎨"), QStringLiteral("can"), 20, QString())},
        {QStringLiteral("e_nails"),
         _n(QStringLiteral("Nails / Screws (Kg)"), QStringLiteral("🔩"), QStringLiteral("kg"), std::nullopt, QString())},
        {QStringLiteral("e_sqft"),
         _n(QStringLiteral("Tile / Board (Sq.Ft)"), QStringLiteral("🟫"), QStringLiteral("sheet"), 32, QString())},
        {QStringLiteral("s_ream"),
         _n(QStringLiteral("Ream (500 sheets)"), QStringLiteral("📄"), QStringLiteral("bundle"), 500, QString())},
        {QStringLiteral("s_notebook"),
         _n(QStringLiteral("Notebook / Book"), QStringLiteral("📒"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("s_pack"),
         _n(QStringLiteral("Pack (pens, pencils)"), QStringLiteral("🖊️"), QStringLiteral("packet"), 10,
            QString())},
        {QStringLiteral("c_cloth"),
         _n(QStringLiteral("Cloth (by meter)"), QStringLiteral("🧵"), QStringLiteral("roll"), 1,
            QStringLiteral("stock counted in meters"))},
        {QStringLiteral("c_than"),
         _n(QStringLiteral("Than / Cloth roll (m)"), QStringLiteral("🧶"), QStringLiteral("roll"), 40, QString())},
        {QStringLiteral("c_shoe"),
         _n(QStringLiteral("Shoes / Chappal (pair)"), QStringLiteral("👟"), QStringLiteral("pair"), 2, QString())},
        {QStringLiteral("c_garment"),
         _n(QStringLiteral("Garment piece"), QStringLiteral("👕"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("p_phone"),
         _n(QStringLiteral("Mobile / Device"), QStringLiteral("📱"), QStringLiteral("piece"), std::nullopt, QString())},
        {QStringLiteral("p_access"),
         _n(QStringLiteral("Accessory set"), QStringLiteral("🎧"), QStringLiteral("set"), 1, QString())},
    };
    return units;
}

// Gives the entry exactly as listed, so for a variant the kind and stock unit are empty. Use it to
// read a variant's own label, note or pack size, and unitMeta for the properties of its base. The
// key must match exactly, including case, and aliases are not looked up: "kilo" gives null
// although it is an alias of "kg". The pointer leads into the static table, so the caller must not
// free it.
const UnitDef* unitDef(const QString& key)
{
    // Built by a lambda on the first call, so later lookups cost one hash access and not a walk
    // through the table. It stores addresses of entries, which stay valid because the vector is
    // const and never grows.
    static const QHash<QString, const UnitDef*> index = [] {
        QHash<QString, const UnitDef*> h;
        // The loop binds by reference on purpose. With a copy, the address taken below would point
        // at a loop variable that is gone after each pass.
        for (const auto& [k, def] : kUnits())
            h.insert(k, &def);
        return h;
    }();
    return index.value(key, nullptr);
}

// The kinds of shop, each with the keys of the units it offers, in a chosen order that mixes base
// units and variants. The same unit may stand in several shops; "piece", for example, is in most
// of them. The last entry, "all", has no list at all, which is not the same as an empty one, so
// test the optional before reading it.
const std::vector<UnitStore>& unitStores()
{
    // The lists are written out by hand and not derived from kUnits. A unit added there joins a
    // shop only when its key is added here too, and a misspelled key would go unnoticed until
    // unitDef returns null for it.
    static const std::vector<UnitStore> stores{
        {QStringLiteral("kiryana"), QStringLiteral("Kiryana / Grocery"), QStringLiteral("🛒"),
         QStringList{QStringLiteral("kg"),       QStringLiteral("gm"),      QStringLiteral("liter"),
                     QStringLiteral("ml"),       QStringLiteral("packet"),  QStringLiteral("g_pouch"),
                     QStringLiteral("g_sachet"), QStringLiteral("bag"),     QStringLiteral("g_katta"),
                     QStringLiteral("box"),      QStringLiteral("g_dabba"), QStringLiteral("bottles"),
                     QStringLiteral("jar"),      QStringLiteral("can"),     QStringLiteral("g_oiltin"),
                     QStringLiteral("g_carton"), QStringLiteral("g_peti"),  QStringLiteral("dozen"),
                     QStringLiteral("g_tray"),   QStringLiteral("piece"),   QStringLiteral("g_loaf")}},
        {QStringLiteral("fertilizer"), QStringLiteral("Fertilizer & Seeds"), QStringLiteral("🌱"),
         QStringList{QStringLiteral("bag"), QStringLiteral("f_urea"), QStringLiteral("sack"), QStringLiteral("g_katta"),
                     QStringLiteral("kg"), QStringLiteral("gm"), QStringLiteral("quintal"), QStringLiteral("ton"),
                     QStringLiteral("f_seed"), QStringLiteral("packet"), QStringLiteral("liter"), QStringLiteral("ml"),
                     QStringLiteral("bottles"), QStringLiteral("f_pest"), QStringLiteral("can"),
                     QStringLiteral("f_jerry"), QStringLiteral("drum")}},
        {QStringLiteral("feed"), QStringLiteral("Cattle Feed"), QStringLiteral("🐄"),
         QStringList{QStringLiteral("bag"), QStringLiteral("v_feed"), QStringLiteral("sack"), QStringLiteral("g_katta"),
                     QStringLiteral("quintal"), QStringLiteral("ton"), QStringLiteral("kg"), QStringLiteral("gm"),
                     QStringLiteral("v_bucket"), QStringLiteral("packet"), QStringLiteral("bottles"),
                     QStringLiteral("v_tonic"), QStringLiteral("liter"), QStringLiteral("can"),
                     QStringLiteral("v_brick")}},
        {QStringLiteral("medical"), QStringLiteral("Medical / Pharmacy"), QStringLiteral("💊"),
         QStringList{QStringLiteral("strip"), QStringLiteral("m_capsule"), QStringLiteral("tablets"),
                     QStringLiteral("m_boxtab"), QStringLiteral("bottles"), QStringLiteral("m_syrup"),
                     QStringLiteral("m_drops"), QStringLiteral("ml"), QStringLiteral("tube"), QStringLiteral("m_cream"),
                     QStringLiteral("m_inject"), QStringLiteral("m_inhaler"), QStringLiteral("packet"),
                     QStringLiteral("m_powder"), QStringLiteral("m_kit"), QStringLiteral("piece"),
                     QStringLiteral("box")}},
        {QStringLiteral("electrical"), QStringLiteral("Electrical / Hardware"), QStringLiteral("🔌"),
         QStringList{QStringLiteral("roll"), QStringLiteral("wire"), QStringLiteral("cable"), QStringLiteral("e_meter"),
                     QStringLiteral("e_pipe"), QStringLiteral("piece"), QStringLiteral("e_boxpcs"),
                     QStringLiteral("set"), QStringLiteral("pair"), QStringLiteral("packet"), QStringLiteral("bundle"),
                     QStringLiteral("sheet"), QStringLiteral("e_sqft"), QStringLiteral("kg"), QStringLiteral("e_nails"),
                     QStringLiteral("e_cement"), QStringLiteral("e_paint"), QStringLiteral("can"),
                     QStringLiteral("liter")}},
        {QStringLiteral("dairy"), QStringLiteral("Dairy & Sweets"), QStringLiteral("🍬"),
         QStringList{QStringLiteral("kg"), QStringLiteral("gm"), QStringLiteral("liter"), QStringLiteral("ml"),
                     QStringLiteral("box"), QStringLiteral("piece"), QStringLiteral("packet"),
                     QStringLiteral("bottles"), QStringLiteral("g_pouch"), QStringLiteral("jar")}},
        {QStringLiteral("stationery"), QStringLiteral("Stationery & Books"), QStringLiteral("📚"),
         QStringList{QStringLiteral("piece"), QStringLiteral("s_notebook"), QStringLiteral("s_pack"),
                     QStringLiteral("packet"), QStringLiteral("dozen"), QStringLiteral("s_ream"),
                     QStringLiteral("bundle"), QStringLiteral("set"), QStringLiteral("box"), QStringLiteral("sheet")}},
        {QStringLiteral("clothing"), QStringLiteral("Clothing & Footwear"), QStringLiteral("👕"),
         QStringList{QStringLiteral("piece"), QStringLiteral("c_garment"), QStringLiteral("c_cloth"),
                     QStringLiteral("c_than"), QStringLiteral("pair"), QStringLiteral("c_shoe"), QStringLiteral("set"),
                     QStringLiteral("dozen"), QStringLiteral("bundle")}},
        {QStringLiteral("mobile"), QStringLiteral("Mobile & Electronics"), QStringLiteral("📱"),
         QStringList{QStringLiteral("piece"), QStringLiteral("p_phone"), QStringLiteral("p_access"),
                     QStringLiteral("set"), QStringLiteral("e_boxpcs"), QStringLiteral("packet"),
                     QStringLiteral("pair")}},
        {QStringLiteral("all"), QStringLiteral("All units"), QStringLiteral("🗂️"), std::nullopt},
    };
    return stores;
}

// Always returns an entry, so callers need no null check. The comparison is exact, and a plain
// scan is enough for so short a table.
const UnitStore& unitStore(const QString& key)
{
    for (const UnitStore& s : unitStores())
        if (s.key == key)
            return s;
    // An unknown or empty key gets the last entry, which is "all". That entry therefore has to
    // stay at the end: a shop added after it would silently become the fallback.
    return unitStores().back();
}

// Units for restaurants, grouped by how they are served or measured. Each group holds its key, its
// heading with the emoji included, and its unit keys. A unit stands in one group only, so walking
// the groups meets no key twice. Plain retail units such as "kg" and "packet" are mixed in where a
// kitchen needs them, and they are the same entries of kUnits that the retail groups use.
const std::vector<UnitGroup>& restaurantUnitGroups()
{
    static const std::vector<UnitGroup> groups{
        {QStringLiteral("dishes"), QStringLiteral("🍽️ Dishes & portions"),
         QStringList{QStringLiteral("plate"), QStringLiteral("full plate"), QStringLiteral("half plate"),
                     QStringLiteral("r_quarter"), QStringLiteral("r_thali"), QStringLiteral("r_combo"),
                     QStringLiteral("r_bowl"), QStringLiteral("r_platter"), QStringLiteral("r_portion"),
                     QStringLiteral("r_bucket"), QStringLiteral("r_momo")}},
        {QStringLiteral("pieces"), QStringLiteral("🍕 Pieces & snacks"),
         QStringList{QStringLiteral("piece"), QStringLiteral("r_pizza"), QStringLiteral("r_burger"),
                     QStringLiteral("r_wrap"), QStringLiteral("r_roti"), QStringLiteral("r_slice"),
                     QStringLiteral("r_scoop"), QStringLiteral("r_cake_pc")}},
        {QStringLiteral("drinks"), QStringLiteral("🥤 Drinks"),
         QStringList{QStringLiteral("r_glass"), QStringLiteral("r_cup"), QStringLiteral("r_mug"),
                     QStringLiteral("r_kulhad"), QStringLiteral("r_pitcher"), QStringLiteral("r_softcan"),
                     QStringLiteral("r_softbtl"), QStringLiteral("r_water"), QStringLiteral("r_beer"),
                     QStringLiteral("r_liquor")}},
        {QStringLiteral("weight"), QStringLiteral("⚖️ By weight / volume"),
         QStringList{QStringLiteral("kg"), QStringLiteral("gm"), QStringLiteral("liter"), QStringLiteral("ml"),
                     QStringLiteral("r_cake_kg")}},
        {QStringLiteral("packed"), QStringLiteral("🥡 Packed, parcels & kitchen stock"),
         QStringList{QStringLiteral("packet"), QStringLiteral("r_parcel"), QStringLiteral("r_tray"),
                     QStringLiteral("r_dozen"), QStringLiteral("bottles"), QStringLiteral("can"), QStringLiteral("jar"),
                     QStringLiteral("box")}},
    };
    return groups;
}

// Units for other shops, grouped by what the pack is opened into. The group of a variant follows
// its base: "e_cement" is saved as "bag" and so stands with the packs sold by Kg, while "e_paint"
// is saved as "can" and stands with the liquids. When a variant's savedAs changes, its group here
// may have to change as well. As with the restaurant groups, no key occurs twice.
const std::vector<UnitGroup>& retailUnitGroups()
{
    static const std::vector<UnitGroup> groups{
        {QStringLiteral("measure"), QStringLiteral("⚖️ Weight, volume & count"),
         QStringList{QStringLiteral("kg"), QStringLiteral("gm"), QStringLiteral("liter"), QStringLiteral("ml"),
                     QStringLiteral("piece")}},
        {QStringLiteral("weightpack"), QStringLiteral("🛍️ Packs sold loose by Kg"),
         QStringList{QStringLiteral("bag"), QStringLiteral("sack"), QStringLiteral("quintal"), QStringLiteral("ton"),
                     QStringLiteral("box"), QStringLiteral("g_katta"), QStringLiteral("g_dabba"),
                     QStringLiteral("f_urea"), QStringLiteral("v_feed"), QStringLiteral("e_cement"),
                     QStringLiteral("f_seed"), QStringLiteral("v_bucket")}},
        {QStringLiteral("liquid"), QStringLiteral("🧴 Packs sold loose by Liter / Ml"),
         QStringList{QStringLiteral("bottles"), QStringLiteral("can"), QStringLiteral("jar"), QStringLiteral("drum"),
                     QStringLiteral("g_oiltin"), QStringLiteral("g_gallon"), QStringLiteral("f_jerry"),
                     QStringLiteral("f_pest"), QStringLiteral("v_tonic"), QStringLiteral("m_syrup"),
                     QStringLiteral("m_drops"), QStringLiteral("e_paint")}},
        {QStringLiteral("length"), QStringLiteral("🔌 Length & area"),
         QStringList{QStringLiteral("roll"), QStringLiteral("wire"), QStringLiteral("cable"), QStringLiteral("e_meter"),
                     QStringLiteral("e_pipe"), QStringLiteral("c_cloth"), QStringLiteral("c_than"),
                     QStringLiteral("sheet"), QStringLiteral("e_sqft")}},
        {QStringLiteral("medical"), QStringLiteral("💊 Medicines"),
         QStringList{QStringLiteral("strip"), QStringLiteral("m_capsule"), QStringLiteral("tablets"),
                     QStringLiteral("m_boxtab"), QStringLiteral("tube"), QStringLiteral("m_cream"),
                     QStringLiteral("m_inject"), QStringLiteral("m_inhaler"), QStringLiteral("m_powder"),
                     QStringLiteral("m_kit")}},
        {QStringLiteral("count"), QStringLiteral("📦 Counted packs"),
         QStringList{QStringLiteral("packet"), QStringLiteral("g_pouch"), QStringLiteral("g_sachet"),
                     QStringLiteral("bundle"), QStringLiteral("g_carton"), QStringLiteral("g_peti"),
                     QStringLiteral("e_boxpcs"), QStringLiteral("g_tray"), QStringLiteral("s_ream"),
                     QStringLiteral("s_pack"), QStringLiteral("dozen"), QStringLiteral("pair"),
                     QStringLiteral("c_shoe"), QStringLiteral("set"), QStringLiteral("p_access")}},
        {QStringLiteral("pieces"), QStringLiteral("🔹 Single items"),
         QStringList{QStringLiteral("g_loaf"), QStringLiteral("s_notebook"), QStringLiteral("c_garment"),
                     QStringLiteral("p_phone"), QStringLiteral("v_brick")}},
        {QStringLiteral("food"), QStringLiteral("🍽️ Food portions"),
         QStringList{QStringLiteral("plate"), QStringLiteral("full plate"), QStringLiteral("half plate")}},
    };
    return groups;
}

// Other words for a unit, each paired with a key of kUnits. The words are lower case, so compare
// them with lower-case input. The target may itself be a variant: "bori" leads to "g_katta", which
// baseOf then turns into "sack". Nothing in the lookups below reads this table; an alias given
// straight to baseOf comes back unchanged, so translate it first.
const std::vector<std::pair<QString, QString>>& unitAliases()
{
    // Several words may share a target, as "tea" and "coffee" do with "r_cup", but each word is
    // listed once. A word here is also never a key of kUnits, so an exact key and an alias cannot
    // disagree.
    static const std::vector<std::pair<QString, QString>> aliases{
        {QStringLiteral("kilo"), QStringLiteral("kg")},
        {QStringLiteral("kilogram"), QStringLiteral("kg")},
        {QStringLiteral("gram"), QStringLiteral("gm")},
        {QStringLiteral("grams"), QStringLiteral("gm")},
        {QStringLiteral("litre"), QStringLiteral("liter")},
        {QStringLiteral("ltr"), QStringLiteral("liter")},
        {QStringLiteral("millilitre"), QStringLiteral("ml")},
        {QStringLiteral("milliliter"), QStringLiteral("ml")},
        {QStringLiteral("bori"), QStringLiteral("g_katta")},
        {QStringLiteral("thaila"), QStringLiteral("bag")},
        {QStringLiteral("pcs"), QStringLiteral("piece")},
        {QStringLiteral("nos"), QStringLiteral("piece")},
        {QStringLiteral("unit"), QStringLiteral("piece")},
        {QStringLiteral("capsule"), QStringLiteral("m_capsule")},
        {QStringLiteral("syrup"), QStringLiteral("m_syrup")},
        {QStringLiteral("bottle"), QStringLiteral("bottles")},
        {QStringLiteral("tin"), QStringLiteral("can")},
        {QStringLiteral("coil"), QStringLiteral("wire")},
        {QStringLiteral("metre"), QStringLiteral("e_meter")},
        {QStringLiteral("peg"), QStringLiteral("r_liquor")},
        {QStringLiteral("whisky"), QStringLiteral("r_liquor")},
        {QStringLiteral("daru"), QStringLiteral("r_liquor")},
        {QStringLiteral("chai"), QStringLiteral("r_cup")},
        {QStringLiteral("tea"), QStringLiteral("r_cup")},
        {QStringLiteral("coffee"), QStringLiteral("r_cup")},
        {QStringLiteral("lassi"), QStringLiteral("r_glass")},
        {QStringLiteral("juice"), QStringLiteral("r_glass")},
        {QStringLiteral("chapati"), QStringLiteral("r_roti")},
        {QStringLiteral("naan"), QStringLiteral("r_roti")},
        {QStringLiteral("kulcha"), QStringLiteral("r_roti")},
        {QStringLiteral("egg"), QStringLiteral("r_dozen")},
        {QStringLiteral("ande"), QStringLiteral("g_tray")},
        {QStringLiteral("thali"), QStringLiteral("r_thali")},
        {QStringLiteral("meal"), QStringLiteral("r_combo")},
        {QStringLiteral("cold"), QStringLiteral("r_softbtl")},
        {QStringLiteral("pepsi"), QStringLiteral("r_softcan")},
        {QStringLiteral("coke"), QStringLiteral("r_softcan")},
        {QStringLiteral("soda"), QStringLiteral("r_softbtl")},
        {QStringLiteral("gaj"), QStringLiteral("c_cloth")},
        {QStringLiteral("kapda"), QStringLiteral("c_cloth")},
        {QStringLiteral("joota"), QStringLiteral("c_shoe")},
        {QStringLiteral("tablet"), QStringLiteral("strip")},
        {QStringLiteral("goli"), QStringLiteral("strip")},
        {QStringLiteral("dawai"), QStringLiteral("m_syrup")},
        {QStringLiteral("urea"), QStringLiteral("f_urea")},
        {QStringLiteral("dap"), QStringLiteral("f_urea")},
        {QStringLiteral("khal"), QStringLiteral("v_feed")},
        {QStringLiteral("chokar"), QStringLiteral("v_feed")},
        {QStringLiteral("cement"), QStringLiteral("e_cement")},
        {QStringLiteral("paint"), QStringLiteral("e_paint")},
    };
    return aliases;
}

// Gives the key under which a unit is stored: "g_katta" becomes "sack", and "kg" stays "kg". An
// unknown key is returned as it came and not as an empty text, so a unit that the table does not
// know keeps its name. Calling it on its own result changes nothing, since base units have no
// savedAs.
QString baseOf(const QString& key)
{
    const UnitDef* d = unitDef(key);
    return d && d->savedAs ? *d->savedAs : key;
}

// The properties of the base behind a key, with kind and stock unit filled in. For a variant this
// also means the label and pack size of the base: "v_feed" gives the entry of "bag" with 50 per
// pack, not its own 40. Read unitDef when the variant's own number is needed.
const UnitDef& unitMeta(const QString& key)
{
    if (const UnitDef* d = unitDef(baseOf(key)))
        return *d;
    // An unknown key is treated as a bag, so the caller gets a pack of 50 Kg and no sign that the
    // key was not found. Check unitDef first where that difference matters.
    return *unitDef(QStringLiteral("bag"));
}

// Cuts the bracketed remark from a label, together with the space before it: "Box (by weight)"
// becomes "Box". A label without brackets, such as "Can / Tin", is returned whole.
QString _short(const QString& label)
{
    // The match is greedy and runs from the first opening bracket that follows a space to the last
    // closing one. With two remarks in a label, the words between them would go too.
    static const QRegularExpression re(QStringLiteral(" \\(.*\\)"));
    QString out = label;
    return out.remove(re);
}

// Prints a whole number without a decimal part, so 50.0 gives "50", and leaves the rest, such as
// 3.785, to the JSON number writer.
QString _fmtNum(double x)
{
    // The size limit keeps the value well inside the range of qint64, where the conversion is
    // defined and exact. Infinities, NaN and larger values take the other path. A negative zero
    // passes as whole and prints as "0".
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    return json::doubleText(x);
}

// Describes how a unit breaks down, from the pack to the smallest part. For "bag" the words are
// Bag, Kg and Gm, joined by an angle mark. For "r_liquor" the chain is that of its base, Bottle,
// Liter and Ml, followed by the remark that it is saved as Bottle. An unknown key gives an empty
// text, unlike unitMeta, which would describe a bag.
QString unitChain(const QString& key)
{
    const UnitDef* base = unitDef(baseOf(key));
    if (!base)
        return QString();
    QStringList words;
    // A measure has no pack above it, so "kg" starts at once with its stock unit and gives Kg and
    // Gm. Both plates are called Plate here, so "full plate" and "plate" read the same: Plate,
    // then Half Plate.
    if (base->kind != QLatin1String("measure"))
        words << (base->kind == QLatin1String("plate") ? QStringLiteral("Plate") : _short(base->label));
    words << base->stockUnit;
    // Units without a smaller part end at the stock unit: "dozen" gives Dozen and Pcs, and "gm" is
    // a single word without any mark.
    if (base->subUnit)
        words << *base->subUnit;
    QString out = words.join(QStringLiteral(" \u203A "));
    // Looked up again by the original key, because base has already lost the trace of the variant.
    // Only variants get the remark; for "kg" the chain ends above, while "r_cake_kg" adds that it
    // is saved as Kilogram.
    const UnitDef* own = unitDef(key);
    if (own && own->savedAs)
        out += QStringLiteral(" \u00B7 saved as ") + _short(base->label);
    return out;
}

// Splits text into plain and bold spans at pairs of b tags. In a text with 8 plain characters, a
// tagged "Kg" and then " loose", the match covers 8 to 17, so the result is the first 8 characters
// plain, "Kg" bold and " loose" plain. The tags themselves are dropped. Text without tags gives
// one plain span, and empty text gives no span.
RichText richB(const QString& text)
{
    // The lazy match ends each bold part at the nearest closing tag; a greedy one would join two
    // bold words and the text between them. Tags in capitals, an opening tag without its partner
    // and a pair split by a line break do not match and stay in the text as written.
    static const QRegularExpression re(QStringLiteral("<b>(.*?)</b>"));
    RichText out;
    qsizetype at = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Adds the plain text between the last match and this one. The test avoids an empty span
        // when the text opens with a bold part or two of them touch.
        if (m.capturedStart() > at)
            out.push_back({text.mid(at, m.capturedStart() - at), false});
        out.push_back({m.captured(1), true});
        at = m.capturedEnd();
    }
    // The rest after the last match, or the whole text when nothing matched.
    if (at < text.size())
        out.push_back({text.mid(at), false});
    return out;
}

// The counterpart of richB for widgets that show HTML. Bold is written as an explicit weight of
// 800, since a plain b tag would leave the weight to the renderer. Plain spans are added without a
// wrapper.
QString richHtml(const RichText& spans)
{
    QString html;
    for (const RichSpan& s : spans) {
        // Escaped per span, before the wrapper goes around it. Escaping the finished string would
        // also turn the wrapper into visible text, and skipping it would let a less-than sign or
        // an ampersand in the text be read as markup.
        const QString t = s.text.toHtmlEscaped();
        html += s.bold ? QStringLiteral("<span style=\"font-weight:800\">") + t + QStringLiteral("</span>") : t;
    }
    return html;
}

// Joins the spans and ignores their weight. Applied to the result of richB it gives the original
// text without the matched tags, in the same order and with the spaces kept, since those are part
// of the spans.
QString plainOf(const RichText& spans)
{
    QString out;
    for (const RichSpan& s : spans)
        out += s.text;
    return out;
}
