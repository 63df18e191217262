/*
 * Drives the add-on lookups, the note parser and the price and notes editors of a cart line
 * against a scripted server. The lookup and parser cases are table tests on plain values; the
 * others open an editor on a cart with one line, save through it and read the line back from the
 * current cart. Price and notes are tied: a line's price is its base price plus the extras named
 * in its notes, so saving one must keep the other in step. When part of a line is already sent, a
 * lower price first raises a passcode request and is written once that request is confirmed. The
 * last test changes the cart between opening and saving, so the save has to look its line up
 * again.
 */
#include "order_fixture.h"
#include "restaurant/model/line_addons.h"
#include "restaurant/model/line_editors.h"
#include "restaurant/model/passcode_guard.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString LineEditorsT1 = QStringLiteral("T-1");

// The add-on prices come as a number, as a string and as zero, so one product covers the three
// forms. The sums in the editor tests count on Cheese adding 30, Olives adding 20 and Onion adding
// nothing.
const char* kPizza = R"({"id":5,"name":"Pizza","addons":["Onion","Cheese","Olives"],
    "addon_prices":{"Cheese":30,"Olives":"20","Onion":0}})";

// Gives each editor test a model with T-1 selected and the passed line as the only one in its
// cart.
struct EditorFixture : OrderFixture {
    ResPosScreenModel& m;
    EditorFixture(Json line) : m(make())
    {
        okPush();
        // The reply does not depend on the digits sent, so the tests can confirm with any
        // passcode. What they check is whether one was asked for and what was written before and
        // after.
        server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        // The lines in these tests carry id 5 and the name Pizza to match this product. A line
        // holds no add-on prices of its own, so the editors need the product to work out the share
        // of the extras.
        s().shopData.setProductsForTest(Json::array({J(kPizza)}));
        s().selectedTable.select(LineEditorsT1);
        s().masterCarts.set(LineEditorsT1, Json::array({std::move(line)}));
    }
    // Reads the current cart on each call, so a check after a save sees the stored line and not
    // the copy the editor was opened with. Index 0 must exist, so this is not for carts that were
    // emptied.
    const Json& line() { return s().currentCart()[0]; }
};
}  // namespace

class LineEditorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookups_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("prices");
        // The large_bowl prices mix a numeric string, a zero and unreadable text, and just L=12.5
        // is expected back: zero and unparsable prices are left out of the map. The value under
        // half is a string where a list belongs.
        const char* byVariant = R"({"addons":["A"],"addons_by_variant":{"large_bowl":["L"],"base":["B"],"half":"x"},
            "addon_prices":{"A":5},"addon_prices_by_variant":{"large_bowl":{"L":"12.5","Z":0,"Y":"abc"}}})";
        // The variant label is turned into a key by trimming, lower-casing and joining the words
        // with an underscore, so " Large Bowl " finds large_bowl.
        QTest::newRow("size key") << byVariant << " Large Bowl "
                                  << "L"
                                  << "L=12.5";
        // Full resolves to the base key, so the options come from the base list. The price map has
        // no base entry, so prices fall back to the product-wide ones and give A=5, although A is
        // not among the options.
        QTest::newRow("base key") << byVariant << "Full"
                                  << "B"
                                  << "A=5";
        QTest::newRow("standalone is base") << byVariant << "Standalone"
                                            << "B"
                                            << "A=5";
        // A key that is present wins even when its value is unusable: the options come back empty
        // and do not fall back to A. The prices have no half key, so those do fall back.
        QTest::newRow("present key, not a list: no fallback") << byVariant << "half"
                                                              << ""
                                                              << "A=5";
        // Without by-variant maps the plain list serves the variant Half too. The blank option is
        // dropped, the number 7 is read as text, and a negative price is left out just as a zero
        // is.
        QTest::newRow("no by-variant map") << R"({"addons":["A","",7],"addon_prices":{"A":"-1"}})"
                                           << "Half"
                                           << "A,7"
                                           << "";
        // A product that is an array and not an object must give empty results from both lookups
        // instead of throwing.
        QTest::newRow("not a record") << "[1]"
                                      << "base"
                                      << ""
                                      << "";
    }
    void lookups()
    {
        QFETCH(QString, product);
        QFETCH(QString, variant);
        QFETCH(QString, options);
        QFETCH(QString, prices);
        const Json p = J(product.toStdString());
        QCOMPARE(lineaddons::_addonOptionsOf(p, variant).join(QLatin1Char(',')), options);
        const auto map = lineaddons::_addonPricesOf(p, variant);
        QStringList out;
        for (auto it = map.begin(); it != map.end(); ++it)
            out << it.key() + QLatin1Char('=') + QString::number(it.value());
        // Sorted so that the expected text does not depend on the order in which the map is
        // walked.
        out.sort();
        QCOMPARE(out.join(QLatin1Char(',')), prices);
    }

    // Whole amounts print without decimals and others with two, so 20 stays 20 and 12.5 becomes
    // 12.50. A missing variant and Combo Deal both resolve to the base key.
    void formats()
    {
        QCOMPARE(lineaddons::_fmtAddonPrice(20), QStringLiteral("20"));
        QCOMPARE(lineaddons::_fmtAddonPrice(12.5), QStringLiteral("12.50"));
        QCOMPARE(lineaddons::_variantRecipeKey(QString()), QStringLiteral("base"));
        QCOMPARE(lineaddons::_variantRecipeKey(QStringLiteral("Combo Deal")), QStringLiteral("base"));
    }

    void notesRoundTrip_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("extras");
        QTest::addColumn<QString>("free");
        QTest::addColumn<QString>("saved");
        // Prefix and add-on match without regard to case, but the saved text uses the add-on's own
        // spelling: "no onion" comes back as "No Onion". Pieces are trimmed, so the double space
        // before "less spicy" is gone after saving.
        QTest::newRow("pieces") << "no onion, Extra cheese,  less spicy"
                                << "Onion"
                                << "Cheese"
                                << "less spicy"
                                << "No Onion, Extra Cheese, less spicy";
        // Free pieces are joined again with a comma and a space, so a note typed without spaces
        // changes its form once when saved.
        QTest::newRow("bare commas") << "a,b"
                                     << ""
                                     << ""
                                     << "a, b"
                                     << "a, b";
        // The second mention is neither kept as a second pick nor passed on to the free text, so a
        // repeated save cannot make the note grow.
        QTest::newRow("same add-on twice") << "No Onion, no onion"
                                           << "Onion"
                                           << ""
                                           << ""
                                           << "No Onion";
        QTest::newRow("unknown add-on stays free text") << "Extra Mayo"
                                                        << ""
                                                        << ""
                                                        << "Extra Mayo"
                                                        << "Extra Mayo";
    }
    void notesRoundTrip()
    {
        QFETCH(QString, notes);
        QFETCH(QString, removed);
        QFETCH(QString, extras);
        QFETCH(QString, free);
        QFETCH(QString, saved);
        // Mayo is not in this list, which is why "Extra Mayo" stays free text although it has the
        // right prefix.
        const auto p = lineaddons::parseNotes(notes, {"Onion", "Cheese"});
        QCOMPARE(p.picks.removed.join(QLatin1Char(',')), removed);
        QCOMPARE(p.picks.extras.join(QLatin1Char(',')), extras);
        QCOMPARE(p.freeText, free);
        QCOMPARE(p.picks.notes(p.freeText), saved);
        // Free text made of spaces counts as none: the result is the note built from the picks
        // alone, and an empty one when there are no picks.
        QCOMPARE(p.picks.notes(QStringLiteral("   ")),
                 removed.isEmpty() && extras.isEmpty() ? QString() : p.picks.notes(QString()));
    }

    // The line starts at 150 with a base of 120, so 30 is the share of Cheese. Setting the price
    // to 200 moves the base to 200 - 30 = 170 and keeps that share. Taking Cheese off afterwards
    // brings the price down to the base, 170.
    void priceThenNotesKeepTheExtrasShare()
    {
        EditorFixture f(J(
            R"({"id":5,"name":"Pizza","price":150,"base_price":120,"qty":4,"sent_qty":0,"variant":"base","notes":"Extra Cheese"})"));
        auto& ed = f.m.editors();
        const auto e = ed.openPrice(0);
        QVERIFY(e);
        QCOMPARE(e->initialText(), QStringLiteral("150"));
        QCOMPARE(e->note(), QStringLiteral("Price for ONE — the line has 4"));
        ed.savePrice(*e, 200);
        QCOMPARE(f.line()["price"], Json(200.0));
        QCOMPARE(f.line()["base_price"], Json(170.0));
        auto n = ed.openNotes(0);
        QVERIFY(n);
        // A chip carries its price when the add-on has one. Onion costs 0, so its chip shows the
        // name alone.
        QCOMPARE(n->extraChipText(QStringLiteral("Cheese")), QStringLiteral("Extra Cheese  +₹30"));
        QCOMPARE(n->extraChipText(QStringLiteral("Onion")), QStringLiteral("Extra Onion"));
        n->picks.pickExtra(QStringLiteral("Cheese"));  // unpicked
        // This lowers the price from 200 to 170, but with sent_qty 0 the save goes through without
        // a passcode.
        ed.saveNotes(*n);
        QCOMPARE(f.line()["price"], Json(170.0));
        QCOMPARE(f.line()["notes"], Json(""));
        // An index past the last line or below zero opens no editor, so callers have to test the
        // result before using it.
        QVERIFY(!ed.openPrice(1));
        QVERIFY(!ed.openNotes(-1));
    }

    // With no base_price on the line, the save derives it by taking the extras already in the note
    // off the price: 150 - 30 = 120. Saving without a change stores that base and must leave the
    // price at 150.
    void notesWithoutBasePrice()
    {
        EditorFixture f(J(R"({"id":5,"name":"Pizza","price":150,"qty":1,"variant":"base","notes":"Extra Cheese"})"));
        auto& ed = f.m.editors();
        auto n = ed.openNotes(0);
        ed.saveNotes(*n);
        QCOMPARE(f.line()["base_price"], Json(120.0));
        QCOMPARE(f.line()["price"], Json(150.0));
        n = ed.openNotes(0);
        // Cheese is still picked from the note, so this adds to it: 120 + 30 + 20 = 170.
        n->picks.pickExtra(QStringLiteral("Olives"));
        ed.saveNotes(*n);
        QCOMPARE(f.line()["price"], Json(170.0));
        QCOMPARE(f.line()["notes"], Json("Extra Cheese, Extra Olives"));
    }

    // A price that cannot be read opens the editor with no initial text. A negative figure is
    // dropped and leaves "abc" in place, while zero is a valid price and is written.
    void zeroAcceptedNegativeIgnored()
    {
        EditorFixture f(J(R"({"id":5,"name":"Pizza","price":"abc","qty":1,"variant":"base","notes":""})"));
        auto& ed = f.m.editors();
        const auto e = ed.openPrice(0);
        QCOMPARE(e->initialText(), QString());
        QCOMPARE(e->note(), QString());
        ed.savePrice(*e, -1);
        QCOMPARE(f.line()["price"], Json("abc"));
        ed.savePrice(*e, 0);
        QCOMPARE(f.line()["price"], Json(0.0));
    }

    // One of the two units is sent, and that is enough to guard the cut from 150 to 90. savePrice
    // returns with the price still at 150; the write follows the confirmed request.
    void sentLinePriceAsksFirst()
    {
        EditorFixture f(J(
            R"({"id":5,"name":"Pizza","price":150,"base_price":150,"qty":2,"sent_qty":1,"variant":"base","notes":""})"));
        QSignalSpy asked(&f.m.guard(), &PasscodeGuard::passcodeRequested);
        f.m.editors().savePrice(*f.m.editors().openPrice(0), 90);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(f.line()["price"], Json(150));
        // The request travels as the signal's first argument. confirm() gives back a coroutine
        // task, and waitFor runs the event loop until it has finished, so the next check sees the
        // result of the write.
        QVERIFY(QCoro::waitFor(asked.at(0).at(0).value<PasscodeRequest*>()->confirm(QStringLiteral("2468"))));
        QCOMPARE(f.line()["price"], Json(90.0));
    }

    // Removing a paid extra lowers the price of a line the kitchen already
    // has: that goes through the passcode like any price cut of a sent line.
    void sentLineNotesPriceCut_data()
    {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<double>("price");
        // The starting price of 150 is 120 plus 30 for Cheese. Taking Cheese off gives 120, which
        // is a cut; adding Olives gives 170, which is not.
        QTest::newRow("extra removed: asks") << "Cheese" << true << 120.0;
        QTest::newRow("extra added: no passcode") << "Olives" << false << 170.0;
        QTest::newRow("no change: no passcode") << "" << false << 150.0;
    }
    void sentLineNotesPriceCut()
    {
        QFETCH(QString, toggle);
        QFETCH(bool, asks);
        QFETCH(double, price);
        EditorFixture f(J(
            R"({"id":5,"name":"Pizza","price":150,"base_price":120,"qty":1,"sent_qty":1,"variant":"base","notes":"Extra Cheese"})"));
        QSignalSpy asked(&f.m.guard(), &PasscodeGuard::passcodeRequested);
        auto n = f.m.editors().openNotes(0);
        // Without a toggle the editor is saved just as it was opened, and working the price out
        // again must not look like a cut.
        if (!toggle.isEmpty())
            n->picks.pickExtra(toggle);
        f.m.editors().saveNotes(*n);
        QCOMPARE(asked.count(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(f.line()["price"], Json(150));  // unchanged until the server takes the passcode
            QCOMPARE(f.line()["notes"], Json("Extra Cheese"));
            QVERIFY(QCoro::waitFor(asked.at(0).at(0).value<PasscodeRequest*>()->confirm(QStringLiteral("2468"))));
        }
        QCOMPARE(json::doubleOr(f.line()["price"]), price);
    }

    // A poll or another terminal replaces the lines while an editor is open:
    // the save finds its line by identity, or says so and changes nothing.
    void editorsFindTheirLineAgain_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("gone");
        // The inserted line moves the edited one from index 0 to 1, so a save that trusted the old
        // index would write to the wrong line.
        QTest::newRow("price, a line added before it") << "price"
                                                       << "insert" << false;
        QTest::newRow("price, line removed") << "price"
                                             << "remove" << true;
        QTest::newRow("notes, a line added before it") << "notes"
                                                       << "insert" << false;
        QTest::newRow("notes, line removed") << "notes"
                                             << "remove" << true;
        QTest::newRow("sent price, removed during the passcode") << "sent price"
                                                                 << "remove" << true;
    }
    void editorsFindTheirLineAgain()
    {
        QFETCH(QString, editor);
        QFETCH(QString, meanwhile);
        QFETCH(bool, gone);
        // Only a sent line makes the price cut wait for a passcode, and that wait is the gap in
        // which this case removes the line.
        const bool sentPrice = editor == QLatin1String("sent price");
        EditorFixture f(Json{{"id", 5},
                             {"name", "Pizza"},
                             {"price", 150.0},
                             {"base_price", 150.0},
                             {"qty", 1},
                             {"sent_qty", sentPrice ? 1 : 0},
                             {"variant", "base"},
                             {"notes", ""}});
        auto& s = f.s();
        auto& ed = f.m.editors();
        QSignalSpy asked(&f.m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&s, &ResPosScreenState::message);
        // Both editors are opened before the cart changes, so each still describes the line as it
        // stood at index 0.
        const auto pe = ed.openPrice(0);
        auto ne = ed.openNotes(0);
        auto change = [&] {
            Json lines = s.masterCarts.linesOf(LineEditorsT1);
            if (meanwhile == QLatin1String("insert"))
                lines.insert(lines.begin(),
                             Json{{"id", 9}, {"name", "Tea"}, {"qty", 1}, {"variant", "base"}, {"notes", ""}});
            else
                lines.erase(lines.begin());
            s.masterCarts.set(LineEditorsT1, lines);
            // Cleared after the change, so a mark found on the ticket later can only come from the
            // editor's own save.
            s.masterCarts.dirtyTickets.clear();
        };
        if (sentPrice) {
            ed.savePrice(*pe, 99);
            // The task is held and not awaited yet, so the line is removed before the confirmation
            // has been waited for. Waiting here would let the price be written first.
            auto task = asked.at(0).at(0).value<PasscodeRequest*>()->confirm(QStringLiteral("2468"));
            change();
            QVERIFY(QCoro::waitFor(std::move(task)));
        } else {
            change();
            if (editor == QLatin1String("price"))
                ed.savePrice(*pe, 99);
            else {
                ne->freeText = QStringLiteral("less oil");
                ed.saveNotes(*ne);
            }
        }
        QCOMPARE(messages.count(), gone ? 1 : 0);
        QCOMPARE(s.masterCarts.dirtyTickets.contains(LineEditorsT1),
                 !gone);  // a gone line is never saved and pushed as done
        if (gone) {
            QCOMPARE(messages.at(0).at(0).toString(), LineEditors::goneMessage());
            QVERIFY(s.currentCart().empty());
        } else {
            // When the line is still there, Tea stands at index 0 and the edited line right behind
            // it.
            const Json& l = s.currentCart()[1];
            QCOMPARE(json::textOf(s.currentCart()[0]["name"]), QStringLiteral("Tea"));  // the other line untouched
            if (editor == QLatin1String("price"))
                QCOMPARE(l["price"], Json(99.0));
            else
                QCOMPARE(l["notes"], Json("less oil"));
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class is complete.
POS_TEST_CLASS(LineEditorsTest)
#include "test_line_editors.moc"
