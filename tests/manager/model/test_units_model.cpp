/*
 * Checks the unit catalogue functions and the UnitPickerModel built on them. The first tests look
 * at the tables, lookups, number format and bold-text parsing without a model. The later ones
 * build a model for an account kind and an owner number, drive it with picks, typed counts,
 * searches and own units, and compare the emitted choice and the texts shown. Stored preferences
 * have to be written before the model is built, because it loads its shop and own units at
 * construction. Steps inside one test build on each other, so their order matters.
 */
#include "core/prefs_store.h"
#include "manager/model/mgr_units.h"
#include "manager/model/unit_picker_model.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>
#include <memory>

namespace {
// Turns spans back into <b> notation so a whole summary can be compared as one string. Nothing is
// escaped, so a plain span containing "<b>" looks the same as a bold one; where that matters,
// compare the spans themselves.
QString markup(const RichText& spans)
{
    QString out;
    for (const RichSpan& s : spans)
        out += s.bold ? QStringLiteral("<b>") + s.text + QStringLiteral("</b>") : s.text;
    return out;
}
// Gives "bundle/12" for 12 in a bundle. The value is text, so a cleared count shows as "bag/".
QString choiceText(const UnitChoice& c) { return c.unitType + QLatin1Char('/') + c.unitValue; }
}  // namespace

// The unit catalogue and the unit picker's rules: the table and its
// functions, the picker's defaults per account kind, its search, picks and
// own units kept per owner.
class UnitsModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so each row works with its
    // own TempAppDir.
    void init() { _dir = std::make_unique<TempAppDir>(); }
    // Without this, the assignment in init would build the next directory object while the old one
    // is still alive, because the old one is released only after the new one exists.
    void cleanup() { _dir.reset(); }

    // The fixed counts notice a unit added or dropped by accident, and the loop checks the rules
    // the lookups lean on. A deliberate change to the catalogue has to update the numbers here.
    void catalogueShape()
    {
        const auto& u = kUnits();
        QCOMPARE(int(u.size()), 101);
        QCOMPARE(u.front().first, QStringLiteral("kg"));
        QCOMPARE(u.back().first, QStringLiteral("p_access"));
        int base = 0;
        for (const auto& [key, def] : u) {
            // A unit with savedAs points straight at a base unit, so one step resolves it and no
            // chain or loop can form. It leaves kind, stock unit and sub unit empty, because those
            // come from the base. Base units must fill in kind and stock unit and carry no note.
            if (def.savedAs) {
                const UnitDef* b = unitDef(*def.savedAs);
                QVERIFY2(b && !b->savedAs, qPrintable(key));
                QVERIFY(def.kind.isEmpty() && def.stockUnit.isEmpty() && !def.subUnit);
            } else {
                ++base;
                QVERIFY(!def.kind.isEmpty() && !def.stockUnit.isEmpty() && def.note.isEmpty());
            }
        }
        // With 101 entries in total, this leaves 72 that are saved as one of the base units.
        QCOMPARE(base, 29);
        // Joining the options makes their order part of the check, not just their presence.
        QCOMPARE(UnitPickerModel::_packOptions().join(QLatin1Char(',')),
                 QStringLiteral("bag,sack,quintal,ton,box,bottles,can,jar,drum,roll,wire,cable,sheet,strip,tablets,"
                                "tube,packet,bundle,dozen,pair,set"));
        QCOMPARE(int(unitStores().size()), 10);
        // An unknown shop key gives the "all" entry here, while the picker treats an unknown
        // stored shop differently, see pickerDefaults_data.
        QCOMPARE(unitStore(QStringLiteral("nope")).key, QStringLiteral("all"));
        QCOMPARE(int(unitAliases().size()), 50);
        // Groups refer to units by key only, so a misspelt key would compile and then find no
        // definition.
        for (const auto& groups : {restaurantUnitGroups(), retailUnitGroups()})
            for (const UnitGroup& g : groups)
                for (const QString& k : g.units)
                    QVERIFY2(unitDef(k), qPrintable(k));
    }

    // The chain runs from the stock unit down to the smallest unit sold. For g_katta the base is
    // sack, which gives "Sack › Kg › Gm", and " · saved as Sack" is added because the key differs
    // from its base.
    void lookups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("metaLabel");
        QTest::addColumn<QString>("chain");
        QTest::newRow("g_katta") << "g_katta"
                                 << "sack"
                                 << "Sack" << QString::fromUtf8("Sack \u203A Kg \u203A Gm \u00B7 saved as Sack");
        QTest::newRow("g_peti") << "g_peti"
                                << "bundle"
                                << "Bundle" << QString::fromUtf8("Bundle \u203A Pcs \u00B7 saved as Bundle");
        QTest::newRow("kg") << "kg"
                            << "kg"
                            << "Kilogram (Kg)" << QString::fromUtf8("Kg \u203A Gm");
        // With no smaller unit the chain is a single name, and it is the stock unit "Pcs", not the
        // label "Piece".
        QTest::newRow("piece") << "piece"
                               << "piece"
                               << "Piece"
                               << "Pcs";
        QTest::newRow("plate") << "plate"
                               << "plate"
                               << "Plate" << QString::fromUtf8("Plate \u203A Half Plate");
        QTest::newRow("roll") << "roll"
                              << "roll"
                              << "Roll" << QString::fromUtf8("Roll \u203A Meter");
        QTest::newRow("r_cup") << "r_cup"
                               << "piece"
                               << "Piece" << QString::fromUtf8("Pcs \u00B7 saved as Piece");
        QTest::newRow("r_momo") << "r_momo"
                                << "plate"
                                << "Plate" << QString::fromUtf8("Plate \u203A Half Plate \u00B7 saved as Plate");
        // The base here is half plate, a base unit of its own, so the result does not go on to
        // plate.
        QTest::newRow("r_quarter") << "r_quarter"
                                   << "half plate"
                                   << "Half Plate" << QString::fromUtf8("Half Plate \u00B7 saved as Half Plate");
        QTest::newRow("e_sqft") << "e_sqft"
                                << "sheet"
                                << "Sheet" << QString::fromUtf8("Sheet \u203A Sq.Ft \u00B7 saved as Sheet");
        // The label keeps its bracket, but the "saved as" part drops it, the same cut _short
        // makes.
        QTest::newRow("r_cake_kg") << "r_cake_kg"
                                   << "kg"
                                   << "Kilogram (Kg)" << QString::fromUtf8("Kg \u203A Gm \u00B7 saved as Kilogram");
        // Aliases do not resolve as keys. For an unknown key baseOf returns it unchanged, unitMeta
        // falls back to Bag and the chain is empty, so a Bag label alone does not prove that the
        // key exists.
        QTest::newRow("alias is no key") << "kilo"
                                         << "kilo"
                                         << "Bag" << QString();
        QTest::newRow("unknown") << "zz"
                                 << "zz"
                                 << "Bag" << QString();
        QTest::newRow("empty") << ""
                               << ""
                               << "Bag" << QString();
    }
    void lookups()
    {
        QFETCH(QString, key);
        QFETCH(QString, base);
        QFETCH(QString, metaLabel);
        QFETCH(QString, chain);
        QCOMPARE(baseOf(key), base);
        QCOMPARE(unitMeta(key).label, metaLabel);
        QCOMPARE(unitChain(key), chain);
    }

    void shortAndNumbers()
    {
        // Everything from the opening bracket on goes, including the space before it.
        QCOMPARE(_short(QStringLiteral("Kilogram (Kg)")), QStringLiteral("Kilogram"));
        QCOMPARE(_short(QStringLiteral("Liquor bottle (750 ml, sold by peg)")), QStringLiteral("Liquor bottle"));
        QCOMPARE(_short(QStringLiteral("Bag")), QStringLiteral("Bag"));
        // Whole numbers have no decimal point and keep their zeros: trimming zeros from "1000" as
        // if they were decimals would leave "1".
        QCOMPARE(_fmtNum(2), QStringLiteral("2"));
        QCOMPARE(_fmtNum(0), QStringLiteral("0"));
        QCOMPARE(_fmtNum(1000), QStringLiteral("1000"));
        QCOMPARE(_fmtNum(0.75), QStringLiteral("0.75"));
        QCOMPARE(_fmtNum(0.01), QStringLiteral("0.01"));
        QCOMPARE(_fmtNum(3.785), QStringLiteral("3.785"));
    }

    void richText()
    {
        QCOMPARE(richB(QStringLiteral("Stock counts <b>Bag</b>.")),
                 (RichText{{QStringLiteral("Stock counts "), false},
                           {QStringLiteral("Bag"), true},
                           {QStringLiteral("."), false}}));
        // Neighbouring bold parts stay two spans, with no empty span between them.
        QCOMPARE(richB(QStringLiteral("<b>A</b><b>B</b>")),
                 (RichText{{QStringLiteral("A"), true}, {QStringLiteral("B"), true}}));
        // Only a closed pair on one line counts as bold. An open tag, or a pair with a line break
        // inside, stays as one plain span with its tags as text.
        QCOMPARE(richB(QStringLiteral("open <b>never")), (RichText{{QStringLiteral("open <b>never"), false}}));
        QCOMPARE(richB(QStringLiteral("<b>a\nb</b>")), (RichText{{QStringLiteral("<b>a\nb</b>"), false}}));
        // Text, bold or not, is escaped on its way into rich text.
        QCOMPARE(richHtml({{QStringLiteral("a<i>&"), false}, {QStringLiteral("<b>x</b>"), true}}),
                 QStringLiteral("a&lt;i&gt;&amp;<span style=\"font-weight:800\">&lt;b&gt;x&lt;/b&gt;</span>"));
    }

    // openGroup names one group that must be open; the test says nothing about the others.
    void pickerDefaults_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<QString>("storedStore");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("openGroup");
        QTest::addColumn<QString>("first");
        QTest::newRow("retail, nothing stored") << false << QString() << "kiryana"
                                                << "store_kiryana"
                                                << "bag/50";
        // A restaurant starts on "all" with its dishes group open, and its first choice is a plate
        // with count 2 rather than a bag.
        QTest::newRow("restaurant") << true << QString() << "all"
                                    << "dishes"
                                    << "plate/2";
        // A stored shop that is not in the table gives the retail default, kiryana, and not the
        // "all" that unitStore returns.
        QTest::newRow("unknown store") << false << "xyz"
                                       << "kiryana"
                                       << "store_kiryana"
                                       << "bag/50";
        QTest::newRow("all units") << false << "all"
                                   << "all"
                                   << "weightpack"
                                   << "bag/50";
    }
    void pickerDefaults()
    {
        QFETCH(bool, restaurant);
        QFETCH(QString, storedStore);
        QFETCH(QString, store);
        QFETCH(QString, openGroup);
        QFETCH(QString, first);
        // This must come before the model is built, since storeKey is checked straight after
        // construction. An empty column writes nothing, so the key is really missing in those
        // rows.
        if (!storedStore.isEmpty())
            PrefsStore::instance().setString(QStringLiteral("spm.units.store.9"), storedStore);
        UnitPickerModel m(restaurant, 9);
        QCOMPARE(m.storeKey, store);
        QVERIFY2(m.openGroups.value(openGroup), qPrintable(openGroup));
        QCOMPARE(choiceText(m.choice()), first);
        // With all units chosen no shop group comes first, so the list starts with the first
        // retail group under its plain title.
        if (storedStore == QLatin1String("all"))
            QCOMPARE(m._groups().front().title, retailUnitGroups().front().title);  // no " (all)"
    }

    // One model is carried through a series of picks. Each pick and typed count reports through
    // onChanged before the call returns, so emitted.last() is the result of the step just made.
    void picks()
    {
        UnitPickerModel m(false, 1);
        QList<QString> emitted;
        m.onChanged = [&](const UnitChoice& c) { emitted << choiceText(c); };
        m._pick(QStringLiteral("g_peti"));
        // The friendly unit brings its own count of 12, but the choice is emitted under its base,
        // bundle.
        QCOMPARE(emitted.last(), QStringLiteral("bundle/12"));
        QCOMPARE(m.triggerTitle(), QStringLiteral("Peti (pieces)"));
        QCOMPARE(m._hint(), QString::fromUtf8("Loose in Pcs \u00B7 saved as Bundle"));
        // The summary speaks of the unit by its short friendly name and mentions the base only in
        // the last sentence.
        QCOMPARE(
            markup(m._summary()),
            QStringLiteral(
                "Stock counts <b>Peti</b>. Selling price is <b>per Peti</b> (= 12 Pcs); <b>Loose Price</b> is per Pcs. "
                "It is saved and shown in the POS as <b>Bundle</b>."));
        m._pick(QStringLiteral("r_thali"));
        QCOMPARE(emitted.last(), QStringLiteral("piece/1"));
        QVERIFY(!m._needsInside());
        // The count box is empty for this unit, yet the emitted value is 1, so count and the
        // emitted value are not interchangeable.
        m._pick(QStringLiteral("r_quarter"));
        QCOMPARE(m.count, QString());
        QCOMPARE(emitted.last(), QStringLiteral("half plate/1"));
        m._pick(QStringLiteral("bag"));
        m.setCount(QStringLiteral("40"));
        m._pick(QStringLiteral("bag"));  // the same key keeps a typed count
        QCOMPARE(emitted.last(), QStringLiteral("bag/40"));
        QCOMPARE(m._insideLabel(), QStringLiteral("How many Kg in one Bag"));
        // A cleared box is passed on as empty. Neither 1 nor the default 50 takes its place.
        m.setCount(QString());
        QCOMPARE(emitted.last(), QStringLiteral("bag/"));
        m._pick(QStringLiteral("g_katta"));
        QCOMPARE(m._hint(), QString::fromUtf8("Loose in Kg \u203A Gm \u00B7 saved as Sack"));
        m._pick(QStringLiteral("kg"));
        // Kg is stocked and priced directly, so the hint talks about price and selling down
        // instead of loose units.
        QCOMPARE(m._hint(), QString::fromUtf8("Stock & price per Kg \u00B7 sold down to Gm"));
        QCOMPARE(markup(m._summary()),
                 QStringLiteral("Enter <b>Initial Qty</b> and <b>prices per Kg</b>. The POS sells it down to Gm (e.g. "
                                "0.25 Kg = 250 Gm)."));
        // The share taken is one divided by the count: 1/3 gives 0.33, and a count of 1 gives
        // "1.0". This text keeps a decimal, unlike _fmtNum, which writes whole numbers bare.
        m._pick(QStringLiteral("plate"));
        m.setCount(QStringLiteral("3"));
        QCOMPARE(markup(m._summary()),
                 QStringLiteral(
                     "Stock counts <b>plates</b>. Selling a half plate takes <b>0.33</b> of a plate from stock."));
        m.setCount(QStringLiteral("1"));
        QVERIFY(markup(m._summary()).contains(QStringLiteral("<b>1.0</b>")));
        // Reset goes back to the starting choice and also emits it; the typed count does not
        // survive.
        m.reset();
        QCOMPARE(emitted.last(), QStringLiteral("bag/50"));
    }

    void search_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("groups");  // "key:unit,unit"
        // Units already listed in the shop's group are left out of the later groups, so weightpack
        // shows only its remaining matches.
        QTest::newRow("kg once, in the store group")
            << false << "kg" << QStringList{"store_kiryana:kg,g_katta,g_dabba", "weightpack:f_urea,v_feed,e_cement"};
        QTest::newRow("chai") << true << "chai" << QStringList{"drinks:r_cup"};
        // The key is spelt "liter", so the typed "litre" does not match it directly and has to be
        // found through the alias table.
        QTest::newRow("litre only by its alias") << true << "litre" << QStringList{"weight:liter,ml"};
        QTest::newRow("nothing") << false << "zzz" << QStringList{};
    }
    void search()
    {
        QFETCH(bool, restaurant);
        QFETCH(QString, query);
        QFETCH(QStringList, groups);
        UnitPickerModel m(restaurant, 2);
        // Setting the field is enough, because _groups works out the matches from it when called.
        m.search = query;
        QStringList got;
        for (const UnitGroup& g : m._groups())
            got << g.key + QLatin1Char(':') + g.units.join(QLatin1Char(','));
        QCOMPARE(got, groups);
        QCOMPARE(m.noMatch(), groups.isEmpty());
        // Nothing is stored for owner 2, so retail starts on a shop and the general groups after
        // the shop's own carry the suffix. Restaurants have no shop group and are left out.
        if (!restaurant && !groups.isEmpty())
            QVERIFY(m._groups().back().title.endsWith(QStringLiteral(" (all)")));
    }

    // Follows one owner's units through loading, refused and accepted saves, selection and
    // removal. Later steps rely on the list left by earlier ones, down to the index given to
    // _removeMine.
    void ownUnits()
    {
        // Of the four entries, K has a friendly base and Z an unknown one, so Peti and Jar remain.
        // Jar has its count as the text "2", which is accepted and written back as the number 2.0
        // on the next save.
        PrefsStore::instance().setString(
            QStringLiteral("spm.units.mine.5"),
            QStringLiteral(R"([{"name":"Peti","base":"bundle","inside":12},{"name":"K","base":"g_katta","inside":1},)"
                           R"({"name":"Z","base":"zz","inside":1},{"name":"Jar","base":"jar","inside":"2"}])"));
        UnitPickerModel m(false, 5);
        QCOMPARE(int(m.myUnits.size()), 2);  // friendly and unknown bases dropped
        QCOMPARE(UnitPickerModel::chipText(m.myUnits[0]), QStringLiteral("Peti = 12 Pcs"));
        QList<QString> emitted;
        m.onChanged = [&](const UnitChoice& c) { emitted << choiceText(c); };

        m.openForm();
        QCOMPARE(m.formBase, QStringLiteral("bag"));  // the selection is a pack
        m.formBase = QStringLiteral("bundle");
        // _saveMine returns the message to show, and an empty string means the unit was saved. A
        // name of spaces only counts as missing.
        QCOMPARE(m._saveMine(QStringLiteral("  "), QStringLiteral("12")),
                 QStringLiteral("Please give your unit a name, e.g. Peti."));
        QCOMPARE(m._saveMine(QStringLiteral("Peti"), QStringLiteral("0")),
                 QStringLiteral("Please enter how many Pcs are in one Peti."));
        QCOMPARE(m._saveMine(QStringLiteral("Peti"), QStringLiteral("inf")),
                 QStringLiteral("Please enter how many Pcs are in one Peti."));
        // A refused save keeps the form open for correction and does not touch the selection.
        QVERIFY(m.formOpen && emitted.isEmpty());

        // Names are compared without regard to case, so "peti" takes out the loaded "Peti" and is
        // added at the end. The list is then Jar, peti.
        QCOMPARE(m._saveMine(QStringLiteral("peti"), QStringLiteral("10")), QString());
        QCOMPARE(int(m.myUnits.size()), 2);  // "Peti" replaced once, the new one at the end
        QCOMPARE(m.myUnits.back().name, QStringLiteral("peti"));
        QCOMPARE(m.myUnits.front().name, QStringLiteral("Jar"));
        // Saving also selects the new unit, so the choice is emitted without a separate pick.
        QCOMPARE(emitted.last(), QStringLiteral("bundle/10"));
        QCOMPARE(m.triggerTitle(), QString::fromUtf8("peti \u00B7 Bundle"));
        QVERIFY(!m.formOpen);
        // The preference holds JSON as text, so it is parsed before comparing. Counts are kept as
        // doubles, which is why 10 is written as 10.0.
        const Json stored = json::parse(*PrefsStore::instance().getString(QStringLiteral("spm.units.mine.5"))).value();
        QCOMPARE(QString::fromStdString(json::dump(stored)),
                 QStringLiteral(
                     R"([{"name":"Jar","base":"jar","inside":2.0},{"name":"peti","base":"bundle","inside":10.0}])"));

        // The own unit already sits on bundle, so picking bundle itself keeps 10 and does not load
        // a default count.
        m._pick(QStringLiteral("bundle"));  // the same base keeps the count
        QCOMPARE(emitted.last(), QStringLiteral("bundle/10"));
        m._pickMine(m.myUnits.back());
        // Taken after _pickMine, so that whatever that call emits is not counted against the
        // removal.
        const int before = emitted.size();
        // Index 1 is peti, after Jar. Removing it drops the own name, so the title goes from "peti
        // · Bundle" to "Bundle".
        m._removeMine(1);  // the selected one: the choice stays, nothing emitted
        QVERIFY(!m.selectedMine);
        QCOMPARE(emitted.size(), before);
        QCOMPARE(m.triggerTitle(), QStringLiteral("Bundle"));
        QCOMPARE(int(m.myUnits.size()), 1);

        // A name typed by the manager stays text in the summary.
        m.formBase = QStringLiteral("bundle");
        QCOMPARE(m._saveMine(QStringLiteral("<b>X</b>"), QStringLiteral("3")), QString());
        const RichText s = m._summary();
        // Span 1 is the name that follows "Stock counts ". The span is compared directly because
        // markup() would not show whether the tags are text or formatting.
        QCOMPARE(s[1], (RichSpan{QStringLiteral("<b>X</b>"), true}));
        QVERIFY(richHtml(s).contains(QStringLiteral("&lt;b&gt;X&lt;/b&gt;")));
    }

    void storeAndBrokenStoredUnits()
    {
        // Damaged text must end in an empty list, and building the model must not fail on it.
        PrefsStore::instance().setString(QStringLiteral("spm.units.mine.3"), QStringLiteral("{not json"));
        UnitPickerModel m(false, 3);
        QVERIFY(m.myUnits.empty());
        // Choosing a shop opens that shop's group and stores the key under the owner straight
        // away, with no separate save step.
        m._setStore(QStringLiteral("medical"));
        QVERIFY(m.openGroups.value(QStringLiteral("store_medical")));
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.units.store.3")), QStringLiteral("medical"));
        // The text in the second bracket is the unit's chain without its first step, so a box
        // lists Kg and Gm, and a roll only Meter.
        QCOMPARE(UnitPickerModel::packOptionText(QStringLiteral("box")),
                 QString::fromUtf8("Box (by weight) (smaller: Kg \u203A Gm)"));
        QCOMPARE(UnitPickerModel::packOptionText(QStringLiteral("roll")), QStringLiteral("Roll (smaller: Meter)"));
    }
};

POS_TEST_CLASS(UnitsModelTest)
#include "test_units_model.moc"
