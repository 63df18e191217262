/*
 * Drives the two retail picker fields through simulated clicks and keys inside a real navigator
 * window, then compares the texts on screen and the values handed to their callbacks. Each test
 * builds a Fixture, which fills in the field's settings, records what the callback reports, and
 * puts the field on a page through Window. The dropdown opens its own panel, while the customer
 * picker pushes a sheet onto the navigator, so its tests follow the navigator's depth. Data
 * functions feed rows to the test of the same name. The recording lists live in the Fixture and
 * have to outlast the window whose field writes to them.
 */
#include "look/glass_dialog_shell.h"
#include "look/navigator.h"
#include "look/retail_customer_picker.h"
#include "look/retail_font.h"
#include "look/retail_search_dropdown.h"
#include "look/shadow.h"
#include "look/ui_scale.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// A window with a navigator whose page holds one field at a given height.
struct Window {
    // Laying the field out in the page makes the page its parent, so a caller passes a bare new
    // widget and does not delete it. QVERIFY returns from the function it stands in, which a
    // constructor allows because it yields no value.
    explicit Window(QWidget* field, int topSpace = 20, QSize size = QSize(900, 700))
    {
        nav = std::make_unique<Navigator>();
        nav->resize(size);
        page = new QWidget();
        auto* col = new QVBoxLayout(page);
        // The top margin sets the y of the field's upper edge, which panelHeight relies on to work
        // out the room left below.
        col->setContentsMargins(20, topSpace, 20, 0);
        col->addWidget(field);
        // The stretch takes up the spare height, so the field stays at the top instead of drifting
        // to the middle.
        col->addStretch(1);
        nav->push(page, QStringLiteral("page"));
        nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
    }
    std::unique_ptr<Navigator> nav;
    QWidget* page = nullptr;
};

// Clearing first makes the text a replacement, not an addition. The keys arrive one by one, so a
// list that filters on each change passes through every prefix. With empty text only the clear
// happens.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace

class RetailSearchDropdownTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // An entry of nullopt means "all" was reported, which is different from an empty list,
        // where nothing was reported.
        QList<std::optional<QString>> picks;
        RetailSearchDropdown* field = nullptr;
        // Declared last so that it is destroyed first: the field goes while picks, which its
        // callback writes to, still exists.
        std::unique_ptr<Window> window;

        explicit Fixture(const QStringList& options, int topSpace = 20, QSize size = QSize(900, 700))
        {
            RetailSearchDropdown::Settings s;
            s.options = options;
            s.label = QStringLiteral("SKU");
            s.allLabel = QStringLiteral("All SKU codes");
            s.searchHint = QStringLiteral("Search SKU code…");
            s.icon = QStringLiteral("qr_code");
            // The callback holds this, so a Fixture has to stay where it was built; moving it
            // would leave the field writing to the old place.
            s.onChanged = [this](std::optional<QString> v) { picks << v; };
            // Using the code's length as its count gives each row a number that can be checked by
            // eye: "A-1" gives 3 and "XAB-1" gives 5.
            s.countOf = [](const QString& code) { return int(code.size()); };
            field = new RetailSearchDropdown(s);
            window = std::make_unique<Window>(field, topSpace, size);
        }
        // Call it only while the panel is closed, because a click on an open field closes it. The
        // search box is checked here since the tests use it straight afterwards.
        void open()
        {
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
            QVERIFY(field->isOpen());
            QVERIFY(field->searchBox());
        }
    };

    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row too, so rows do not share a directory.
    // The Fixture is local to the test function and is gone before cleanup drops the directory.
    void init() { _dir = std::make_unique<TempAppDir>(); }
    void cleanup() { _dir.reset(); }

    void rows_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Chosen so that "Ab" tells a search anywhere from a search at the start: "XAB-1" holds it
        // in the middle, "ab-2" in another case, and "A-1" not at all.
        const QStringList codes{"A-1", "XAB-1", "ab-2"};
        QTest::newRow("blank lists all with counts")
            << codes << "" << QStringList{"All SKU codes", "A-1", "3", "XAB-1", "5", "ab-2", "4"};
        QTest::newRow("spaces keep the all-row")
            << codes << "   " << QStringList{"All SKU codes", "A-1", "3", "XAB-1", "5", "ab-2", "4"};
        QTest::newRow("anywhere, any case, in order") << codes << "Ab" << QStringList{"XAB-1", "5", "ab-2", "4"};
        QTest::newRow("no match quotes the trimmed text")
            << codes << " zz " << QStringList{"No SKU matches \u201Czz\u201D"};
        // The all-row belongs to a blank search, not to having codes, so it stays even above the
        // no-match message, which then quotes nothing.
        QTest::newRow("no options") << QStringList{} << ""
                                    << QStringList{"All SKU codes", "No SKU matches \u201C\u201D"};
    }
    void rows()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        Fixture f(options);
        f.open();
        typeInto(f.field->searchBox(), search);
        QStringList shown = ui::texts(f.field->panel());
        // This removes each text exactly equal to the search, so a data row whose search is a
        // whole code would lose that code's row as well. The message for " zz " stays because it
        // is a longer text.
        shown.removeAll(search);  // the search box's own text
        QCOMPARE(shown, expected);
    }

    void enter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("picked");  // null: nothing picked
        QTest::newRow("empty search takes the first code, not all") << ""
                                                                    << "A-1";
        QTest::newRow("first match") << "ab"
                                     << "XAB-1";
        QTest::newRow("no match picks nothing") << "zz" << QString();
    }
    void enter()
    {
        QFETCH(QString, search);
        QFETCH(QString, picked);
        Fixture f({"A-1", "XAB-1", "ab-2"});
        f.open();
        typeInto(f.field->searchBox(), search);
        // The pick is checked right after this key without waiting, so the field has to report it
        // before the key event returns.
        QTest::keyClick(f.field->searchBox(), Qt::Key_Return);
        // A null string, not merely an empty one, marks the rows where nothing is picked; there
        // the panel must also stay open so the search can be corrected.
        if (picked.isNull()) {
            QVERIFY(f.picks.isEmpty());
            QVERIFY(f.field->isOpen());
        } else {
            QCOMPARE(f.picks.size(), 1);
            QCOMPARE(f.picks.first(), std::optional<QString>(picked));
            QVERIFY(!f.field->isOpen());
        }
    }

    void pickClearAndClose()
    {
        Fixture f({"A-1", "B-2"});
        f.open();
        // A tapped row reports once and closes; the field shows the pick only when passed back.
        QVERIFY(ui::click(f.field->panel(), QStringLiteral("B-2")));
        QCOMPARE(f.picks, (QList<std::optional<QString>>{QStringLiteral("B-2")}));
        QVERIFY(!f.field->isOpen());
        QVERIFY(ui::showsText(f.field, QStringLiteral("All SKU codes")));
        // Stands in for the owner passing the pick back. It must not count as a new pick, which
        // the size check after the clear button confirms.
        f.field->setValue(QStringLiteral("B-2"));
        QVERIFY(ui::showsText(f.field, QStringLiteral("B-2")));

        // The clear button reports none and leaves the panel closed.
        QWidget* clear = f.field->findChild<QWidget*>(QStringLiteral("clear"));
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        // Two entries are B-2 and the clear, so setValue added none of its own.
        QCOMPARE(f.picks.size(), 2);
        QCOMPARE(f.picks.last(), std::nullopt);
        QVERIFY(!f.field->isOpen());

        // Escape closes; reopening starts with an empty search and every code.
        f.open();
        // A search without a match is left behind on purpose: if it survived the closing, A-1
        // would be absent when the panel opens again.
        typeInto(f.field->searchBox(), QStringLiteral("zz"));
        QTest::keyClick(f.field->searchBox(), Qt::Key_Escape);
        QVERIFY(!f.field->isOpen());
        f.open();
        QCOMPARE(f.field->searchBox()->text(), QString());
        QVERIFY(ui::showsText(f.field->panel(), QStringLiteral("A-1")));

        // A tap outside closes without a pick; a tap on the field toggles.
        QTest::mouseClick(f.window->page, Qt::LeftButton, {}, QPoint(5, f.window->page->height() - 5));
        QVERIFY(!f.field->isOpen());
        f.open();
        QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!f.field->isOpen());
        // Still the two picks from before: Escape, the outside tap and the toggling tap each
        // closed the panel without reporting.
        QCOMPARE(f.picks.size(), 2);
    }

    // With motion on: a tap while the panel closes does not open it again,
    // and the panel leaves at the end of its closing animation.
    void tapWhileClosingKeepsItClosing()
    {
        // The switch is static and so shared with other tests, which is why its earlier value is
        // kept for the end.
        const bool was = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(true);
        Fixture f({"A-1", "B-2"});
        f.open();
        // Waiting past the 260 ms makes the close start from a fully open panel, not from one
        // still on its way in.
        QTest::qWait(300);  // fully open (260 ms)
        const QPoint centre(f.field->width() / 2, f.field->height() / 2);
        QTest::mouseClick(f.field, Qt::LeftButton, {}, centre);  // starts closing
        // With motion on, isOpen() stays true and the panel stays alive until the closing
        // animation ends, so an immediate check for closed, as in the other tests, would fail
        // here.
        QVERIFY(f.field->isOpen());
        QVERIFY(f.field->panel());
        // Long enough for the closing to be under way, short enough that the second tap still
        // falls inside it.
        QTest::qWait(40);
        QTest::mouseClick(f.field, Qt::LeftButton, {}, centre);  // still closing
        QTRY_VERIFY_WITH_TIMEOUT(!f.field->isOpen(), 1000);
        // Checked apart from isOpen(), since the panel widget might outlive the change of state.
        QTRY_VERIFY(!f.field->panel());
        // Gives a wrongly started reopening time to show itself before the final checks.
        QTest::qWait(300);
        QVERIFY(!f.field->isOpen());
        QVERIFY(f.picks.isEmpty());
        Navigator::setAnimationsEnabled(was);
    }

    void panelHeight_data()
    {
        QTest::addColumn<int>("topSpace");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<double>("expected");
        // The field is 52 high: its bottom edge is at topSpace + 52.
        QTest::newRow("tall window caps at 360") << 20 << 900 << 360.0;
        // The field ends at 20 + 52 = 72, and a further 24 is held back: 400 - 72 - 24 = 304,
        // which lies between the limits of 150 and 360. In the 900-high window the same sum gives
        // 804, so the cap of 360 applies.
        QTest::newRow("room below decides") << 20 << 400 << 400.0 - 72 - 24;
        // The field ends at 500 + 52 = 552, leaving 600 - 552 - 24 = 24, so the floor of 150 takes
        // over.
        QTest::newRow("little room keeps 150") << 500 << 600 << 150.0;
    }
    void panelHeight()
    {
        QFETCH(int, topSpace);
        QFETCH(int, windowHeight);
        QFETCH(double, expected);
        Fixture f({"A-1"}, topSpace, QSize(900, windowHeight));
        f.open();
        QCOMPARE(f.field->panelMaxHeight(), expected);
        // The box stays within the maximum; the panel keeps room below it for the shadow.
        const BoxShadow shadow{Qt::black, QPointF(0, 16), 34, 0};
        // An upper bound, not an equality, because a list with a single code may need less than
        // the maximum. Rounding the shadow's room up keeps a fraction of a pixel from failing the
        // check.
        QVERIFY(f.field->panel()->height() <= qRound(expected) + std::ceil(shadow::reach(shadow) + 16));
    }
};

// Tests the customer field in its closed state and the sheet it opens: texts, search, reported ids
// and layout. Several expectations depend on the order and number of the records in customers().
class RetailCustomerPickerTest : public QObject {
    Q_OBJECT

    static Json customers()
    {
        // The records differ in shape on purpose. Ids come as numbers and as text, Bala has a
        // numeric phone and a village instead of a mobile and an address, and balances are a
        // number, numeric text, "abc" and absent. The parse result is dereferenced unchecked, so
        // the text must stay valid JSON.
        return *json::parse(std::string_view(R"([
            {"id":1,"name":"Asha Devi","mobile":"9876500001","address":"Rampur","ledger_balance":250},
            {"id":2,"name":"Bala","phone":9812345678,"village":"Kheri","ledger_balance":"-120.5"},
            {"id":"3","name":"Chand","ledger_balance":"abc"},
            {"id":4,"name":"Devi Lal"}
        ])"));
    }

    struct Fixture {
        // Holds one entry per report, with nullopt for the walk-in choice, so tests can tell
        // "walk-in chosen" from "nothing chosen".
        QList<std::optional<QString>> changes;
        int addNewCalls = 0;
        CustomerPickerField* field = nullptr;
        std::unique_ptr<Window> window;

        Fixture(std::optional<QString> selected, bool walkIn, bool addNew = false, QSize size = QSize(900, 700))
        {
            CustomerPickerField::Settings s;
            s.customers = customers();
            s.selectedId = std::move(selected);
            s.placeholder = QStringLiteral("Choose a Customer…");
            s.allowWalkIn = walkIn;
            s.walkInLabel = QStringLiteral("Walk-in Customer");
            s.onChanged = [this](std::optional<QString> id) { changes << id; };
            // The callback is set only on request, so the other tests run with a picker that has
            // no handler for new customers.
            if (addNew)
                s.onAddNew = [this] { ++addNewCalls; };
            field = new CustomerPickerField(s);
            window = std::make_unique<Window>(field, 20, size);
        }
        // The page alone gives a depth of 1, so anything above that is taken to be the sheet. The
        // pointer goes stale once the sheet closes; ask again after each open.
        QWidget* sheet() const { return window->nav->depth() > 1 ? window->nav->top() : nullptr; }
        void open()
        {
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
            QVERIFY(ui::waitUntil([this] { return sheet() != nullptr; }));
        }
        // Despite its name this waits for the sheet to leave the navigator, and gives false only
        // when the wait runs out.
        bool closed() const
        {
            return ui::waitUntil([this] { return sheet() == nullptr; });
        }
    };

    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    void init() { _dir = std::make_unique<TempAppDir>(); }
    void cleanup() { _dir.reset(); }

    void fieldTexts_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("walkIn");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("owes") << "1" << false << QStringList{"Asha Devi", "9876500001  ·  Rampur", "Bal ₹250.00"};
        // The field prints the balance with its sign, ₹-120.50, whereas the sheet shows the same
        // customer as ₹120.50 with the word "advance".
        QTest::newRow("advance keeps its sign")
            << "2" << false << QStringList{"Bala", "9812345678  ·  Kheri", "Bal ₹-120.50"};
        // "abc" counts as zero, and with neither phone nor place on file the contact line is left
        // out altogether.
        QTest::newRow("not a number is settled") << "3" << false << QStringList{"Chand", "Bal ₹0.00"};
        // Walk-in is allowed here, yet an id that matches nobody gives the placeholder: the
        // walk-in label is for no selection, not for a failed lookup.
        QTest::newRow("unknown id shows the placeholder") << "99" << true << QStringList{"Choose a Customer…"};
        QTest::newRow("none with walk-in") << QString() << true << QStringList{"Walk-in Customer"};
        QTest::newRow("none without walk-in") << QString() << false << QStringList{"Choose a Customer…"};
    }
    void fieldTexts()
    {
        QFETCH(QString, selected);
        QFETCH(bool, walkIn);
        QFETCH(QStringList, expected);
        // Only a null string becomes nullopt, so the data rows write "none" as QString() and not
        // as "".
        Fixture f(selected.isNull() ? std::nullopt : std::optional(selected), walkIn);
        QCOMPARE(ui::texts(f.field), expected);
    }

    void sheetRows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList walkIn{"Walk-in Customer", "No khata — cash counter sale"};
        // A customer row gives four texts: name, contact line, amount without sign, and state.
        // Later checks count on these four.
        const QStringList asha{"Asha Devi", "9876500001  ·  Rampur", "₹250.00", "due"};
        const QStringList bala{"Bala", "9812345678  ·  Kheri", "₹120.50", "advance"};
        const QStringList chand{"Chand", "No mobile / village on file", "₹0.00", "settled"};
        const QStringList devi{"Devi Lal", "No mobile / village on file", "₹0.00", "settled"};
        QTest::newRow("all, balances as due, advance or settled") << "" << walkIn + asha + bala + chand + devi;
        QTest::newRow("spaces list everyone") << "  " << walkIn + asha + bala + chand + devi;
        QTest::newRow("name, any case") << "DEVI" << walkIn + asha + devi;
        // Bala's 9812345678 contains 98123, while Asha's 9876500001 parts from it at the third
        // digit.
        QTest::newRow("phone when no mobile") << "98123" << walkIn + bala;
        QTest::newRow("village") << "kher" << walkIn + bala;
        QTest::newRow("walk-in stays on top of no match")
            << " zz " << walkIn + QStringList{"No customer matches \"zz\""};
    }
    void sheetRows()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f(std::nullopt, true);
        f.open();
        auto* search = f.sheet()->findChild<QLineEdit*>();
        QVERIFY(search);
        typeInto(search, query);
        QStringList shown = ui::texts(f.sheet());
        // Heading, then the search box's own text; the list follows.
        QCOMPARE(shown.takeFirst(), QStringLiteral("SELECT CUSTOMER"));
        // An empty search box adds no text to the list, so removing one anyway would eat the first
        // row. Spaces do count as text and are compared as typed.
        if (!query.isEmpty())
            QCOMPARE(shown.takeFirst(), query);
        QCOMPARE(shown, expected);
    }

    // A search that narrows reads only the last matches, one that widens reads
    // everyone again, and the rows kept show their new customers in full.
    void searchNarrowsAndWidens()
    {
        // Walk-in is off, so the lists compared below hold customers or the no-match message and
        // nothing else.
        Fixture f(std::nullopt, false);
        f.open();
        auto* search = f.sheet()->findChild<QLineEdit*>();
        QVERIFY(search);
        const QStringList asha{"Asha Devi", "9876500001  ·  Rampur", "₹250.00", "due"};
        const QStringList bala{"Bala", "9812345678  ·  Kheri", "₹120.50", "advance"};
        auto rows = [&] {
            QStringList shown = ui::texts(f.sheet());
            shown.removeFirst();  // the heading
            if (!search->text().isEmpty())
                shown.removeFirst();  // the search box's text
            return shown;
        };
        // Both phone numbers start with 98; the next digit, 7 for Asha and 1 for Bala, is what
        // separates them in the steps that follow.
        typeInto(search, QStringLiteral("98"));
        QCOMPARE(rows(), asha + bala);
        QTest::keyClicks(search, QStringLiteral("7"));
        QCOMPARE(rows(), asha);
        // Back to "98": Bala has to return, although the narrower search had just dropped him.
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(rows(), asha + bala);
        QTest::keyClicks(search, QStringLiteral("12"));
        QCOMPARE(rows(), bala);
        QTest::keyClicks(search, QStringLiteral("x"));
        QCOMPARE(rows(), QStringList{"No customer matches \"9812x\""});
        // A change made by code, not by a key, must refresh the list as well; four customers of
        // four texts each make 16.
        search->clear();
        QCOMPARE(rows().size(), 4 * 4);
        // The row that now shows Bala reports Bala's id.
        typeInto(search, QStringLiteral("kheri"));
        QVERIFY(ui::click(f.sheet(), QStringLiteral("Bala")));
        QVERIFY(f.closed());
        // Waited for separately, as the report may come after the sheet has gone.
        QVERIFY(ui::waitUntil([&] { return f.changes.size() == 1; }));
        QCOMPARE(f.changes.last(), std::optional<QString>(QStringLiteral("2")));
    }

    void emptyList()
    {
        // Customers and callbacks keep their defaults. Nothing is chosen in this test, so no
        // callback is needed.
        CustomerPickerField::Settings s;
        s.allowWalkIn = true;
        auto* field = new CustomerPickerField(s);
        Window w(field);
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QVERIFY(ui::waitUntil([&] { return w.nav->depth() > 1; }));
        QStringList shown = ui::texts(w.nav->top());
        // Skips the heading. The untouched search box adds no text, and the message differs from
        // the one for a search without a match.
        QCOMPARE(shown.mid(1),
                 (QStringList{"Walk-in Customer", "No khata — cash counter sale", "No customers on file yet"}));
    }

    void choices()
    {
        // A customer row reports its id as text.
        Fixture f(std::nullopt, true, true);
        f.open();
        QVERIFY(ui::click(f.sheet(), QStringLiteral("Bala")));
        QVERIFY(f.closed());
        QVERIFY(ui::waitUntil([&] { return f.changes.size() == 1; }));
        QCOMPARE(f.changes.last(), std::optional<QString>(QStringLiteral("2")));

        // The walk-in row reports none.
        f.open();
        QVERIFY(ui::click(f.sheet(), QStringLiteral("Walk-in Customer")));
        // Waits for a second entry; looking only at the last one could pass before the report has
        // arrived.
        QVERIFY(ui::waitUntil([&] { return f.changes.size() == 2; }));
        QCOMPARE(f.changes.last(), std::nullopt);

        // The close icon and the barrier report nothing.
        f.open();
        auto* close = f.sheet()->findChild<QWidget*>(QStringLiteral("closeSheet"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QVERIFY(f.closed());
        f.open();
        Route* route = f.window->nav->topRoute();
        // The route spans the window and the sheet's box does not reach this corner, so the click
        // meets the barrier.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(f.closed());

        // NEW closes the sheet first, then asks for a new customer.
        f.open();
        QWidget* sheet = f.sheet();
        QVERIFY(ui::click(sheet, QStringLiteral("NEW")));
        QVERIFY(f.closed());
        QCOMPARE(f.addNewCalls, 1);
        // Lets a late report arrive, so the count after it covers the close icon, the barrier and
        // NEW together.
        QTest::qWait(20);
        QCOMPARE(f.changes.size(), 2);
    }

    void shortListFitsWithoutScrolling_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("scale");
        QTest::newRow("Inter") << "Inter" << 1.0;
        QTest::newRow("Poppins") << "Poppins" << 1.0;
        QTest::newRow("Mukta") << "Mukta" << 1.0;
        QTest::newRow("Mukta, large") << "Mukta" << 1.4;
        QTest::newRow("Source Sans, small") << "Source Sans 3" << 0.6;
    }
    void shortListFitsWithoutScrolling()
    {
        // Every row fits in a tall window, so the list has nothing to scroll,
        // whatever the font and the display size.
        QFETCH(QString, family);
        QFETCH(double, scale);
        // Font and scale are shared settings, so each change is waited for before the widgets that
        // use it are built.
        QCoro::waitFor(RetailFont::set(family));
        QCoro::waitFor(UiScale::set(scale, false));
        // The guard also runs when a failed check returns early. It is declared before the
        // Fixture, so the widgets are destroyed before the settings are put back.
        const auto restore = qScopeGuard([] {
            RetailFont::resetForTest();
            QCoro::waitFor(UiScale::set(1.0, false));
        });
        Fixture f(std::nullopt, false, false, QSize(900, 900));
        // As over the retail home, whose type scope re-fonts the sheet once it shows.
        RetailTypeScope::adopt(f.window->nav.get());
        f.open();
        auto* scroll = f.sheet()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Leaves time for the sheet to appear and be laid out again in the new font; measured
        // sooner, the range might belong to the old layout.
        QTest::qWait(450);
        // A maximum of 0 means the rows are no taller than the area that shows them.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    void sheetWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("fills");
        // The limit is inclusive: at 700 the box spans the window less 14 on each side, 700 - 28 =
        // 672, and one pixel more gives the fixed 460.
        QTest::newRow("700 is narrow") << 700 << true;
        QTest::newRow("701 is wide") << 701 << false;
    }
    void sheetWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, fills);
        Fixture f(std::nullopt, false, false, QSize(windowWidth, 700));
        f.open();
        // The width is taken from the box the shell draws, not from the shell widget, whose own
        // size is a different matter.
        auto* shell = qobject_cast<GlassDialogShell*>(f.sheet());
        QVERIFY(shell);
        const int w = qRound(shell->boxRect().width());
        if (fills)
            QCOMPARE(w, windowWidth - 2 * 14);
        else
            QCOMPARE(w, 460);
    }
};

POS_TEST_CLASS(RetailSearchDropdownTest)
POS_TEST_CLASS(RetailCustomerPickerTest)
#include "test_retail_pickers.moc"
