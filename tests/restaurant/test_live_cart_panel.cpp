/*
 * Puts the order screen in a Navigator window and checks the live cart beside the menu and the
 * cart sheet that opens over it. Apart from the chip table, the tests write lines into the shared
 * cart state, bump its version so the views follow, and then tap, type in or read widgets found by
 * their object names. Results are checked on both sides: what the widgets show, and what the cart,
 * bill or checkout holds. Several tests change the cart while rows or an editor exist, because
 * those must stay with their line and not with its index. Where a result arrives through the event
 * loop, the test waits for a condition before it checks.
 */
#include "core/shown_text.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "order_fixture.h"
#include "platform/printer_service.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/add_to_cart_flight.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/cart_sheet.h"
#include "restaurant/order/line_editor_views.h"
#include "restaurant/order/live_cart_panel.h"
#include "restaurant/order/product_photo.h"
#include "restaurant/order/res_pos_screen.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {
const QString LiveCartPanelT1 = QStringLiteral("T-1");

// A loaded order screen in a window of the given size. The order fixture is declared first, so it
// is built before the navigator and destroyed after it. The screen pointer is not deleted here, as
// the screen is handed over to the navigator by push().
struct Screen {
    OrderFixture f;
    Navigator nav;
    ResPosScreen* screen;
    explicit Screen(int w = 1280, int h = 800)
    {
        f.okPush();
        // With animations off, a pushed page is in place at once and tests need not wait for a
        // transition.
        Navigator::setAnimationsEnabled(false);
        nav.resize(w, h);
        screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        // Loading ends through the event loop. A test that set its lines earlier would be writing
        // to the state while the load is still at work on it.
        ui::waitUntil([&] { return !screen->state().isLoading; });
    }
    // The printer state is reached through a static call and is not part of this object, so it
    // would carry over into the next test.
    ~Screen() { Printers::resetForTest(); }
    ResPosScreenState& s() { return screen->state(); }
    // The cast is unchecked: it holds only as long as the screen's panel really is a
    // LiveCartPanel.
    LiveCartPanel* panel() { return static_cast<LiveCartPanel*>(screen->liveCartPanel()); }
    // Selects the ticket first, so that the lines given are also those of currentCart(). The
    // version bump tells the views of the change, and the round of events lets the rows follow
    // before the caller looks at them.
    void setLines(const Json& lines, const QString& ticket = LiveCartPanelT1)
    {
        s().selectedTable.select(ticket);
        s().masterCarts.set(ticket, lines);
        s().bumpCartVersion();
        QCoreApplication::processEvents();
    }
    // Reads the accessible names in the order findChildren meets the chips, which for siblings is
    // the order they were added in. The comparisons in the tests therefore check the order as well
    // as the texts.
    QStringList chips(int row)
    {
        QStringList out;
        for (QWidget* w : panel()->row(row)->findChildren<QWidget*>(QStringLiteral("cart-chip")))
            out << w->accessibleName();
        return out;
    }
    // Whether `w` lies wholly inside the window and inside `scroll`'s viewport.
    bool wholeInView(QWidget* w, QScrollArea* scroll)
    {
        // Both rectangles are mapped to the window, since each widget knows only its own
        // coordinates. isVisible() alone is not enough: it stays true for a row that is scrolled
        // out of the viewport.
        const QRect inWindow(w->mapTo(&nav, QPoint()), w->size());
        const QRect port(scroll->viewport()->mapTo(&nav, QPoint()), scroll->viewport()->size());
        return w->isVisible() && nav.rect().contains(inWindow) && port.contains(inWindow);
    }
};

// Without a note the key is left out altogether, not set to an empty text. The notes editor test
// relies on this to show that a neighbouring line was never written to.
Json line(qint64 id, const char* name, double price, qint64 qty, qint64 sent = 0, const char* notes = nullptr)
{
    Json l{{"id", id}, {"name", name}, {"price", price}, {"qty", qty}, {"sent_qty", sent}};
    if (notes)
        l["notes"] = notes;
    return l;
}
}  // namespace

// The live cart beside the menu and the cart sheet over it.
class LiveCartPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A line's chips: variant, kitchen, then the note parts, in order.
    void chipsOfALine_data()
    {
        // Texts and colours are matched by position, so each row fixes the order of the chips too.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<quint32>>("colours");
        const quint32 red = livecart::kAccent, green = livecart::kGreen, amber = livecart::kAmber;
        // A "no" piece becomes a red chip and an "extra" piece a green one, both without the
        // prefix; what is left over is amber and keeps its full text.
        QTest::newRow("notes") << R"({"qty":1,"notes":"No onion, extra cheese, less spicy"})"
                               << QStringList{"onion", "cheese", "less spicy"} << QList<quint32>{red, green, amber};
        // Blank pieces between commas give no chip. The prefix is found in capitals and with two
        // spaces after it, and the spaces do not reach the chip.
        QTest::newRow("empty parts skipped")
            << R"({"qty":1,"notes":" , NO  garlic ,,"})" << QStringList{"garlic"} << QList<quint32>{red};
        // With 2 of 3 units sent the chip shows the fraction. When the sent quantity reaches the
        // ordered one it changes to "KOT SENT".
        QTest::newRow("part sent") << R"({"qty":3,"sent_qty":2})" << QStringList{"KOT 2/3"} << QList<quint32>{green};
        QTest::newRow("all sent") << R"({"qty":3,"sent_qty":3})" << QStringList{"KOT SENT"} << QList<quint32>{green};
        QTest::newRow("variant first") << R"({"qty":2,"sent_qty":2,"variant":"Half","notes":"well done"})"
                                       << QStringList{"Half", "KOT SENT", "well done"}
                                       << QList<quint32>{red, green, amber};
        // The size is shown when the line has no variant. This line has no sent quantity either,
        // so there is no kitchen chip.
        QTest::newRow("size stands in") << R"({"size":"Large"})" << QStringList{"Large"} << QList<quint32>{red};
        QTest::newRow("Base hidden") << R"({"variant":"Base"})" << QStringList{} << QList<quint32>{};
        // The unreadable sent quantity counts as nothing sent, so neither a variant chip nor a
        // kitchen chip is left.
        QTest::newRow("Combo Deal hidden")
            << R"({"variant":"Combo Deal","sent_qty":"x"})" << QStringList{} << QList<quint32>{};
    }
    void chipsOfALine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, texts);
        QFETCH(QList<quint32>, colours);
        const auto chips = livecart::chipsOf(J(line.toStdString()));
        QStringList gotTexts;
        QList<quint32> gotColours;
        for (const auto& c : chips) {
            gotTexts << c.text;
            gotColours << c.colour;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotColours, colours);
    }

    // Names and notes from anywhere read as typed in the cart row, bounded,
    // with no directional control; the amount keeps its place.
    void oddTextInTheCart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QStringList>("shownChips");
        const QString ell(QChar(0x2026));
        // U+202E makes the text after it run from right to left. It is taken out of the name, and
        // in the note the "no" prefix is still recognised, so the chip reads "oinon" without it.
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("\u202EEVIL") << QString::fromUtf8("no \u202Eoinon") << "EVIL" << QStringList{"oinon"};
        // The isolate marks come in pairs around the text, and both the opening and the closing
        // one must go.
        QTest::newRow("isolates") << QString::fromUtf8("\u2067Dal\u2069") << QString::fromUtf8("\u2066less oil\u2069")
                                  << "Dal" << QStringList{"less oil"};
        // Plain text in another script has to pass unchanged, so the cleaning may not remove more
        // than the control characters.
        QTest::newRow("Devanagari") << QString::fromUtf8("पनीर टिक्का") << QString::fromUtf8("कम तीखा")
                                    << QString::fromUtf8("पनीर टिक्का") << QStringList{QString::fromUtf8("कम तीखा")};
        // The limit includes the ellipsis: a cut note keeps kMaxNoteChars - 1 characters and then
        // one for the mark. The name below follows the same rule with its own limit.
        QTest::newRow("pasted note")
            << "Dal" << QString(11088, QLatin1Char('x')) << "Dal"
            << QStringList{QString(shown_text::kMaxNoteChars - 1, QLatin1Char('x')) + ell};
        QTest::newRow("pasted name") << QString(11088, QLatin1Char('n')) << ""
                                     << QString(shown_text::kMaxNameChars - 1, QLatin1Char('n')) + ell
                                     << QStringList{};
    }
    void oddTextInTheCart()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QString, shownName);
        QFETCH(QStringList, shownChips);
        Screen sc;
        Json l = line(1, "", 120, 1);
        l["name"] = json::toStd(name);
        l["notes"] = json::toStd(notes);
        sc.setLines(Json::array({l}));
        QCOMPARE(sc.panel()->rowCount(), 1);
        auto* nameLabel = sc.panel()->row(0)->findChild<QLabel*>(QStringLiteral("cart-line-name"));
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->text(), shownName);
        QCOMPARE(sc.chips(0), shownChips);
        auto* amount = sc.panel()->row(0)->findChild<QLabel*>(QStringLiteral("cart-line-amount"));
        QVERIFY(amount);
        QCOMPARE(amount->text(), QStringLiteral("₹120"));
        // The amount must lie wholly inside its row, so a long name or note may not push it over
        // the edge.
        const QRect row = sc.panel()->row(0)->rect();
        QVERIFY(row.contains(QRect(amount->mapTo(sc.panel()->row(0), QPoint()), amount->size())));
    }

    // The rows show the chips, the amount and the unit price; unreadable values still draw.
    void rowsShowChipsAndPrices()
    {
        Screen sc;
        // The third line has no name, an unreadable price and an unreadable quantity. It must
        // still draw, as "Item" at ₹0, with the quantity taken as 1.
        sc.setLines(Json::array({line(1, "Dal", 49.5, 2, 0, "No onion, extra cheese, less spicy"),
                                 line(2, "Tea", 20, 3, 2), Json{{"id", 3}, {"price", "abc"}, {"qty", "?"}}}));
        QCOMPARE(sc.panel()->rowCount(), 3);
        QCOMPARE(sc.chips(0), (QStringList{"onion", "cheese", "less spicy"}));
        QCOMPARE(sc.chips(1), QStringList{"KOT 2/3"});
        // A missing label gives a null QString, which compares equal to an empty one. The check
        // for no unit price therefore passes whether the label is absent or blank.
        auto text = [&](int row, const char* name) {
            auto* l = sc.panel()->row(row)->findChild<QLabel*>(QLatin1String(name));
            return l ? l->text() : QString();
        };
        // 49.50 times 2 is 99, shown without decimals, while the unit price keeps its two.
        QCOMPARE(text(0, "cart-line-amount"), QStringLiteral("₹99"));
        QCOMPARE(text(0, "cart-line-each"), QStringLiteral("₹49.50 ea"));
        QCOMPARE(text(1, "cart-line-each"), QStringLiteral("₹20 ea"));
        QCOMPARE(text(2, "cart-line-name"), QStringLiteral("Item"));
        QCOMPARE(text(2, "cart-line-amount"), QStringLiteral("₹0"));
        QCOMPARE(text(2, "cart-line-each"), QString());  // qty 1: no second line
        QCOMPARE(sc.panel()->row(0)->findChildren<CartItemThumb*>().size(), 1);
        // Minus on qty 3 / sent 2 needs no passcode and leaves the chip "KOT SENT".
        sc.panel()->row(1)->findChild<QToolButton*>(QStringLiteral("cart-minus"))->click();
        QVERIFY(ui::waitUntil([&] { return sc.panel()->rowCount() == 3 && sc.chips(1) == QStringList{"KOT SENT"}; }));
        QCOMPARE(sc.s().currentCart()[1]["qty"], Json(2));
    }

    // Rows keep their line when another terminal puts a line before it or
    // takes one away; each row's buttons then act on its own line.
    void rowsStayWithTheirLines()
    {
        Screen sc;
        const Json dal = line(1, "Dal", 100, 1), tea = line(2, "Tea", 20, 1), soup = line(7, "Soup", 90, 1);
        sc.setLines(Json::array({dal, tea}));
        // The widgets themselves are remembered, because the checks below compare identity. A
        // panel that threw its rows away and made new ones with the right texts would fail here.
        QWidget* dalRow = sc.panel()->row(0);
        QWidget* teaRow = sc.panel()->row(1);
        sc.setLines(Json::array({soup, dal, tea}));
        QCOMPARE(sc.panel()->rowCount(), 3);
        QCOMPARE(sc.panel()->row(1), dalRow);
        QCOMPARE(sc.panel()->row(2), teaRow);
        // Counts the row widgets in the tree and not the panel's own tally, so a stale row left
        // behind would show.
        QCOMPARE(sc.panel()->findChildren<QWidget*>(QStringLiteral("cart-row")).size(), 3);
        // Tea has moved from index 1 to 2 since its row was made. The click must raise the
        // quantity at index 2 and leave Dal, now at index 1, at one.
        teaRow->findChild<QToolButton*>(QStringLiteral("cart-plus"))->click();
        QVERIFY(ui::waitUntil([&] { return sc.s().currentCart()[2]["qty"] == Json(2); }));
        QCOMPARE(sc.panel()->row(2), teaRow);
        QCOMPARE(teaRow->findChild<QLabel*>(QStringLiteral("cart-qty"))->text(), QStringLiteral("2"));
        QCOMPARE(teaRow->findChild<QLabel*>(QStringLiteral("cart-line-each"))->text(), QStringLiteral("₹20 ea"));
        QCOMPARE(sc.s().currentCart()[1]["qty"], Json(1));
        // Takes Dal away and passes Tea as the cart now holds it, so its raised quantity of 2 is
        // kept.
        sc.setLines(Json::array({soup, sc.s().currentCart()[2]}));
        QCOMPARE(sc.panel()->rowCount(), 2);
        QCOMPARE(sc.panel()->row(1), teaRow);
        // The row taken out can stay in the widget tree for a moment after the panel has dropped
        // it, so the count is waited for.
        QVERIFY(
            ui::waitUntil([&] { return sc.panel()->findChildren<QWidget*>(QStringLiteral("cart-row")).size() == 2; }));
        teaRow->findChild<QToolButton*>(QStringLiteral("cart-delete"))->click();
        QVERIFY(ui::waitUntil([&] { return sc.s().currentCart().size() == 1; }));
        // Soup being the one left proves that the delete button acted on Tea, although Tea's index
        // had changed twice.
        QCOMPARE(sc.s().currentCart()[0]["id"], Json(7));
    }

    // The header: ticket colour and glyph, the title, swap only with lines, the count.
    void headerFollowsTheTicket()
    {
        Screen sc;
        auto* panel = sc.panel();
        // With no ticket there is nothing to swap, so that button is hidden, while Next order
        // stays on offer as the way to a ticket.
        sc.s().selectedTable.clear();
        sc.s().rebuild();
        QCOMPARE(panel->title()->text(), QStringLiteral("Select a ticket"));
        QVERIFY(!panel->swapButton()->isVisible());
        QVERIFY(panel->nextButton()->isVisible());
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("cart-empty"))->isVisible());
        QVERIFY(ui::showsText(panel, QStringLiteral("Cart is empty")));

        sc.setLines(Json::array({line(1, "Dal", 100, 2), line(2, "Tea", 20, 3)}));
        QCOMPARE(panel->title()->text(), LiveCartPanelT1);
        QVERIFY(panel->swapButton()->isVisible());
        // The pill counts units and not lines: 2 Dal and 3 Tea make 5.
        QCOMPARE(panel->countPill()->text(), QStringLiteral("5"));
        QCOMPARE(panel->swapButton()->toolTip(), QStringLiteral("Swap this order to another ticket"));
        QCOMPARE(panel->countPill()->fill(), QColor(Qt::white));
        // Glyph and colour depend on the ticket's name alone, so other kinds of ticket can be
        // checked without selecting them.
        QCOMPARE(livecart::headerGlyph(LiveCartPanelT1), QStringLiteral("table_restaurant"));
        QCOMPARE(livecart::headerGlyph(QStringLiteral("Delivery #2")), QStringLiteral("two_wheeler"));
        QCOMPARE(livecart::headerGlyph(QStringLiteral("Pickup #1")), QStringLiteral("shopping_bag"));
        QCOMPARE(livecart::headerColour(LiveCartPanelT1), livecart::kAccent);
        QCOMPARE(livecart::headerColour(QStringLiteral("Swiggy #1")), 0xFFFC8019u);
        QCOMPARE(livecart::headerGlyph(QStringLiteral("Swiggy #1")), QStringLiteral("delivery_dining"));
    }

    // The content is cut to the face's round left corners, not the right ones.
    void contentClippedToTheLeftCorners()
    {
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        QWidget* body = sc.panel()->body();
        // The mask is set on the body, so the header and the footer have to be inside it or their
        // corners would not be cut.
        QVERIFY(body->isAncestorOf(sc.panel()->header()) && body->isAncestorOf(sc.panel()->footer()));
        const QRegion mask = body->mask();
        const int w = body->width(), h = body->height();
        // A point outside the mask is not drawn. These two lie one pixel in from the left corners,
        // where the rounding has to remove them.
        for (const QPoint& corner : {QPoint(1, 1), QPoint(1, h - 2)})
            QVERIFY(!mask.contains(corner));
        // The right corners are tested at their outermost pixels, so even slight rounding there
        // would fail. The middle of the left edge must stay, which shows that the corners are cut
        // and not a whole strip.
        for (const QPoint& inside : {QPoint(w / 2, h / 2), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h / 2)})
            QVERIFY(mask.contains(inside));
    }

    // Next order: the next free ticket with its customer; the old one keeps its lines, nothing is sent.
    void nextOrderLeavesTheTicket()
    {
        Screen sc;
        // T-1 is in use once it has lines, which leaves T-2 as the next free table. Its customer
        // is stored beforehand, so that the move has one to pick up.
        sc.s().shopData.setTablesForTest(J(R"([{"name":"T-1"},{"name":"T-2"}])"));
        sc.s().tableCustomers = J(R"({"T-2":{"id":5,"name":"Meera"}})");
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        QTest::qWait(700);  // the edit's push goes out
        // Counted after the wait, since the push for setLines would otherwise be taken for one
        // caused by Next order.
        const int pushes = sc.f.pushes();
        sc.panel()->nextButton()->click();
        QCOMPARE(sc.s().selectedTable.name(), QStringLiteral("T-2"));
        QCOMPARE(sc.s().selectedCustomer["name"], Json("Meera"));
        QCOMPARE(sc.s().masterCarts.linesOf(LiveCartPanelT1).size(), size_t(1));
        QCOMPARE(sc.panel()->title()->text(), QStringLiteral("T-2"));
        // Waits as long again as for the first push, so a delayed one would have had time to go
        // out and be counted.
        QTest::qWait(700);
        QCOMPARE(sc.f.pushes(), pushes);
    }

    // However short the screen, PLACE ORDER stays whole below the footer's
    // scrolling part; from 1024x600 up several lines stay in sight above it,
    // and on a yet shorter one at least the first.
    void footerFitsAShortScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("linesInSight");
        QTest::newRow("1024x600") << 1024 << 600 << 3;
        QTest::newRow("1920x1080") << 1920 << 1080 << 3;
        QTest::newRow("1024x420") << 1024 << 420 << 1;
    }
    void footerFitsAShortScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, linesInSight);
        Screen sc(width, height);
        Json lines = Json::array();
        // Twelve lines are far more than the 1 or 3 asked for in sight, so the list itself has to
        // scroll and competes with the footer for height.
        for (int i = 1; i <= 12; ++i)
            lines.push_back(line(i, "Paneer Butter Masala", 240, 1, 0, "extra butter"));
        // The customer with a balance, the two tax rates and the open bill details each add to the
        // footer, which makes it tall enough to test how the panel shares its height.
        sc.s().selectedCustomer = J(R"({"id":9,"name":"Arjun","ledger_balance":250})");
        sc.s().shopData.setTaxRatesForTest(J(R"({"cgst":2.5,"sgst":2.5})"));
        sc.s().showBillDetails = true;
        sc.setLines(lines);
        // Geometry is read right after this, so the layout gets a moment of event handling to
        // settle first.
        QTest::qWait(50);
        auto* panel = sc.panel();
        QVERIFY(panel->isVisible());
        auto* place = panel->footer()->placeOrderButton();
        const QRect placeRect(place->mapTo(panel, QPoint()), place->size());
        QVERIFY2(place->isVisible() && panel->rect().contains(placeRect), "PLACE ORDER cut off");
        // The position alone would prove little, as a button inside the scroll area could happen
        // to be in view at the present offset. Being outside it is what keeps the button in place.
        QVERIFY(!panel->footerScroll()->isAncestorOf(place));
        // What PLACE ORDER books stays in sight beside it, never scrolled away.
        CartFooterView* f = panel->footer();
        // The casts bring the different widget types to one pointer type, which the braced list
        // needs for its elements.
        for (QWidget* w : {static_cast<QWidget*>(f->totalLabel()), static_cast<QWidget*>(f->paidField()),
                           static_cast<QWidget*>(f->payButton(QStringLiteral("CASH"))),
                           static_cast<QWidget*>(f->payButton(QStringLiteral("UPI"))),
                           static_cast<QWidget*>(f->payButton(QStringLiteral("CARD")))}) {
            QVERIFY(!panel->footerScroll()->isAncestorOf(w));
            const QRect r(w->mapTo(panel, QPoint()), w->size());
            // bottom() is the last pixel row that belongs to the rectangle, so a value less than
            // the button's top means that the two do not overlap.
            QVERIFY2(w->isVisible() && panel->rect().contains(r) && r.bottom() < placeRect.top(),
                     qPrintable(w->objectName()));
        }
        for (int i = 0; i < linesInSight; ++i)
            QVERIFY2(sc.wholeInView(panel->row(i), panel->lineScroll()),
                     qPrintable(QStringLiteral("line %1 hidden").arg(i)));
        // What does not fit of the footer scrolls, never lower than its customer row.
        const QRect footer(panel->footerScroll()->mapTo(panel, QPoint()), panel->footerScroll()->size());
        QVERIFY(footer.bottom() < placeRect.top());
        // The lower bound is the height of the customer row, or that of the whole content if this
        // is smaller still. Without it the lines could squeeze the scrolling part down to nothing.
        QVERIFY(panel->footerScroll()->height() >= std::min(panel->footerScroll()->widget()->sizeHint().height(),
                                                            f->customerButton()->height()));
    }

    // A tap on a line's name opens the notes editor; it writes to that line even
    // after another terminal put a line before it.
    void notesEditorFromTheNameWritesByIdentity()
    {
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 1), line(2, "Tea", 20, 1, 0, "less sugar")}));
        auto* main = sc.panel()->row(1)->findChild<QWidget*>(QStringLiteral("cart-line-main"));
        QVERIFY(main);
        // The click goes near the top left corner of the name block and has to open the editor
        // from there, not just from the text itself.
        QTest::mouseClick(main, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("notes_editor"); }));
        auto* editor = qobject_cast<NotesEditor*>(sc.nav.top());
        QVERIFY(editor);
        QCOMPARE(editor->freeText()->toPlainText(), QStringLiteral("less sugar"));
        editor->freeText()->setPlainText(QStringLiteral("no sugar"));
        // While the editor is open, Soup goes in front and Tea moves from index 1 to 2. A save by
        // the old index would put the note on Dal.
        Json moved =
            Json::array({line(7, "Soup", 90, 1), line(1, "Dal", 100, 1), line(2, "Tea", 20, 1, 0, "less sugar")});
        sc.s().masterCarts.set(LiveCartPanelT1, moved);
        sc.s().bumpCartVersion();
        editor->saveButton()->click();
        QVERIFY(ui::waitUntil([&] { return sc.s().currentCart()[2]["notes"] == Json("no sugar"); }));
        // Dal was built without a notes key, so the mere presence of one would betray a write to
        // the wrong line.
        QVERIFY(!sc.s().currentCart()[1].contains("notes"));
        // The chip row follows the save: "no sugar" is shown as a removal, with the prefix cut
        // off.
        QVERIFY(ui::waitUntil([&] { return sc.chips(2) == QStringList{"sugar"}; }));
    }

    // Enter in "Edit bill total" saves there only: the screen's own Enter
    // (the cart sheet) stays shut while the dialog is open or closing.
    void enterInADialogActsThereOnly_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("closes at once") << false;
        QTest::newRow("closing transition") << true;
    }
    void enterInADialogActsThereOnly()
    {
        QFETCH(bool, animated);
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        // Focus and key handling need an active window, so the test stops here if the window does
        // not become active.
        sc.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sc.nav));
        int sheets = 0;
        connect(sc.screen, &ResPosScreen::cartSheetRequested, this, [&] { ++sheets; });
        // This has to come after the Screen is built, because its constructor turns animations
        // off.
        Navigator::setAnimationsEnabled(animated);
        auto* total = sc.screen->findChild<QLabel*>(QStringLiteral("footer-total"));
        QVERIFY(total && total->isVisible());
        QTest::mouseClick(total, Qt::LeftButton);
        // The dialog is already the top page while its opening transition runs, so the wait also
        // asks for the navigator to be at rest before anything is typed.
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("amount_dialog") && sc.nav.isAtRest(); }));
        auto* field = sc.nav.top()->findChild<QLineEdit*>(QStringLiteral("amount-field"));
        QVERIFY(field);
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == field; }));
        field->selectAll();
        // Keys as the keyboard sends them: to the window, which hands them to the focused field.
        ui::typeAsAPerson(sc.nav.windowHandle(), QStringLiteral("100"));
        QCOMPARE(field->text(), QStringLiteral("100"));
        QTest::keyClick(sc.nav.windowHandle(), Qt::Key_Return);
        // The dialog gives up its place as top page at once on Enter, even when its closing is
        // still being animated.
        QVERIFY(sc.nav.topName() != QLatin1String("amount_dialog"));
        if (animated) {
            // Makes sure that the closing transition is really under way. Without that, the second
            // Enter would reach an uncovered screen, which is allowed to open the sheet.
            QVERIFY(!sc.nav.isAtRest());
            QTest::keyClick(sc.nav.windowHandle(), Qt::Key_Return);  // a second Enter while it closes
        }
        QVERIFY(ui::waitUntil([&] { return sc.nav.isAtRest(); }));
        // Runs what is still queued before counting, so a sheet request that came late would be
        // seen.
        QCoreApplication::processEvents();
        QCOMPARE(sheets, 0);
        QCOMPARE(sc.nav.topName(), QStringLiteral("pos"));
        // Two Dal at 100 made 200. The total of 100 shows that the typed figure was saved, and so
        // that Enter did its work in the dialog.
        QCOMPARE(sc.screen->model().checkout().total(), 100.0);
        // With nothing over the screen, Enter opens the sheet with the new figures.
        QTest::keyClick(sc.nav.windowHandle(), Qt::Key_Return);
        QCOMPARE(sheets, 1);
        // The switch is static and outlives this navigator. The Screen constructor sets it as
        // well, which covers the case where a failed check returns before this point.
        Navigator::setAnimationsEnabled(false);
    }

    // Quick taps on the steppers of the cart and of the sheet all count.
    void everyFastTapOnAStepperCounts_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("plus");
        QTest::newRow("cart plus") << false << true;
        QTest::newRow("cart minus") << false << false;
        QTest::newRow("sheet plus") << true << true;
        QTest::newRow("sheet minus") << true << false;
    }
    void everyFastTapOnAStepperCounts()
    {
        QFETCH(bool, sheet);
        QFETCH(bool, plus);
        Screen sc;
        // Starting from 6, five taps give 11 or 1, so the minus case never reaches zero, where the
        // line itself would be at stake. Nothing is sent, so no tap has to wait for a passcode.
        sc.setLines(Json::array({line(1, "Dal", 100, 6)}));
        QWidget* button = nullptr;
        if (sheet) {
            // Raises the same signal that the screen's Enter key leads to, without depending on
            // keyboard focus.
            Q_EMIT sc.screen->cartSheetRequested();
            QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
            // The sheet's steppers are found by their text, so the minus here has to be the same
            // character as on the button, which is not the hyphen of the keyboard.
            button = ui::findByText(sc.nav.top(), plus ? QStringLiteral("+") : QStringLiteral("−"));
        } else {
            button = sc.panel()->row(0)->findChild<QToolButton*>(plus ? QStringLiteral("cart-plus")
                                                                      : QStringLiteral("cart-minus"));
        }
        QVERIFY(button && button->isVisible());
        // One button pointer serves for the five taps, so the button has to stay alive while the
        // cart changes under it.
        ui::fingerTaps(button, button->rect().center(), 5);
        // Checked without a wait: the five taps must have reached the cart by the time fingerTaps
        // returns.
        QCOMPARE(ResCartLine::qtyOf(sc.s().currentCart()[0]), plus ? qint64(11) : qint64(1));
    }

    // A tap into a paid field and the figure typed replaces what it held (the
    // total), wherever the finger lands; a second tap places the cursor.
    void tapIntoPaidFieldReplacesTheFigure_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("footer") << "footer-paid";
        QTest::newRow("cart sheet") << "sheet-paid";
    }
    void tapIntoPaidFieldReplacesTheFigure()
    {
        QFETCH(QString, field);
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        sc.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sc.nav));
        if (field == QLatin1String("sheet-paid")) {
            Q_EMIT sc.screen->cartSheetRequested();
            QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
        }
        auto* paid = sc.nav.top()->findChild<QLineEdit*>(field);
        QVERIFY(paid && paid->isVisible());
        // Two at 100 with no discount make 200, so the paid field starts out holding the full
        // total.
        QCOMPARE(paid->text(), QStringLiteral("200"));
        // Left of the right-aligned figure: the press alone would put the cursor before it.
        ui::fingerTaps(paid, QPoint(paid->width() / 2, paid->height() / 2), 1);
        // The whole figure must be selected after the tap, since that is what makes the typed 150
        // replace it. With just a cursor in the field, the digits would be added to the 200.
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == paid && paid->hasSelectedText(); }));
        QTest::keyClicks(paid, QStringLiteral("150"));
        QCOMPARE(paid->text(), QStringLiteral("150"));
        ui::fingerTaps(paid, QPoint(paid->width() / 2, paid->height() / 2), 1);
        QCoreApplication::processEvents();
        // In a field that already has the focus, a tap must not select everything again, or a
        // single digit could never be corrected by touch.
        QVERIFY(!paid->hasSelectedText());
    }

    // A minus typed into a discount is no discount: "-50" never becomes 50 %.
    void discountKeepsItsMinus_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("footer") << "footer-discount";
        QTest::newRow("cart sheet") << "sheet-discount";
    }
    void discountKeepsItsMinus()
    {
        QFETCH(QString, field);
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        sc.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sc.nav));
        if (field == QLatin1String("sheet-discount")) {
            Q_EMIT sc.screen->cartSheetRequested();
            QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
        }
        auto* disc = sc.nav.top()->findChild<QLineEdit*>(field);
        QVERIFY(disc && disc->isVisible());
        QTest::mouseClick(disc, Qt::LeftButton);
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == disc; }));
        // The keys go one by one with events handled in between, so whatever the views do after
        // each key has happened before the next. If the minus were dropped at the first step, the
        // field would end up as 50.
        for (const QChar c : QStringLiteral("-50")) {
            QTest::keyClick(sc.nav.windowHandle(), c.toLatin1());
            QCoreApplication::processEvents();
        }
        QCOMPARE(disc->text(), QStringLiteral("-50"));
        // The text stays as typed, but neither kind of discount takes effect. The flat one is
        // optional, so unset and zero both count as none.
        QCOMPARE(sc.s().bill.percentDiscount(), 0.0);
        QVERIFY(!sc.s().bill.flatDiscount() || *sc.s().bill.flatDiscount() == 0.0);
    }

    // The sheet's discount field keeps its focus while typed in: 1 then 5 gives 15 %.
    void sheetDiscountTakesEveryKey()
    {
        Screen sc;
        sc.setLines(Json::array({line(1, "Dal", 100, 2)}));
        sc.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sc.nav));
        Q_EMIT sc.screen->cartSheetRequested();
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
        auto* disc = sc.nav.top()->findChild<QLineEdit*>(QStringLiteral("sheet-discount"));
        QVERIFY(disc && disc->isVisible());
        QTest::mouseClick(disc, Qt::LeftButton);
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == disc; }));
        // The 1 is a valid discount in itself, so the sheet already takes on 1 % before the 5
        // arrives. Losing the focus or the text at that point would leave a wrong discount.
        for (const QChar c : QStringLiteral("15")) {
            QTest::keyClick(sc.nav.windowHandle(), c.toLatin1());
            QCoreApplication::processEvents();  // the sheet rebuilds between keys
        }
        QCOMPARE(disc->text(), QStringLiteral("15"));
        // Compares with the pointer found before typing, so a rebuild that replaced the field by a
        // new one would fail even if the new one had the focus.
        QCOMPARE(QApplication::focusWidget(), disc);
        QCOMPARE(sc.s().bill.percentDiscount(), 15.0);
        auto* sheet = sc.nav.top()->findChild<CartSheet*>();
        // 15 % of 200 is 30, and the paid field follows the new total: 200 - 30 = 170.
        QVERIFY(ui::showsText(sheet, QStringLiteral("Discount  -₹30")));
        QCOMPARE(sheet->findChild<QLineEdit*>(QStringLiteral("sheet-paid"))->text(), QStringLiteral("170"));
    }

    // The sheet: over a blurred backdrop, with thumbnails, the name block's
    // editor and the header chips; two panes when wide; a tap outside closes it.
    void cartSheetShowsTheWholeOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoPanes");
        // The window's width decides the layout: 1000 gives two panes side by side and 800 gives
        // one column.
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("one column") << 800 << false;
    }
    void cartSheetShowsTheWholeOrder()
    {
        QFETCH(int, width);
        QFETCH(bool, twoPanes);
        Screen sc(width, 700);
        sc.s().selectedCustomer = J(R"({"id":9,"name":"Arjun","ledger_balance":0})");
        // The order comes to 2 x 150 + 40 = 340, the figure the settle chips work with further
        // down.
        sc.setLines(Json::array(
            {J(R"({"id":1,"name":"Pizza","price":150,"qty":2,"variant":"Half","sku":"PZ-1","notes":"well done"})"),
             J(R"({"id":2,"name":"Cola","price":40,"qty":1,"variant":"base"})")}));
        Q_EMIT sc.screen->cartSheetRequested();
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
        auto* sheet = sc.nav.top()->findChild<CartSheet*>();
        QVERIFY(sheet);
        // 980 or 700 wide, 24 clear of the window's edges.
        QCOMPARE(sheet->width(), std::min(twoPanes ? look::dpi(980) : look::dpi(700), width - look::dpi(48)));
        QCOMPARE(sc.nav.top()->size(), sc.nav.size());  // the backdrop covers the screen
        QVERIFY(ui::showsText(sheet, QStringLiteral("CURRENT ORDER")));
        QVERIFY(ui::showsText(sheet, LiveCartPanelT1));
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("sheet-swap"))->isVisible());
        QVERIFY(
            sheet->findChild<QLabel*>(QStringLiteral("sheet-customer-chip"))->text().contains(QStringLiteral("Arjun")));
        QCOMPARE(sheet->findChildren<CartItemThumb*>().size(), 2);
        QStringList names;
        for (auto* n : sheet->findChildren<QLabel*>(QStringLiteral("sheet-line-name")))
            names << n->text();
        // Pizza shows its variant in round brackets and its code in square ones. Cola has the base
        // variant and no code, so its name must stand alone.
        QVERIFY2(names.size() == 2 && names[0].startsWith(QStringLiteral("Pizza (Half)")) &&
                     names[0].contains(QStringLiteral("[PZ-1]")) && names[1] == QStringLiteral("Cola"),
                 qPrintable(names.join('|')));
        auto* right = sheet->findChild<QWidget*>(QStringLiteral("sheet-right"));
        auto* header = sheet->findChild<QWidget*>(QStringLiteral("sheet-header"));
        // With two panes the right part starts at the end of the header, and 2 pixels are allowed
        // for overlap. In one column it starts further left, so the comparison has to come out
        // false.
        QCOMPARE(right->x() > header->x() + header->width() - 2, twoPanes);

        // The settle chips: on account puts 0 in the paid field, PAID the total back.
        auto settle = [&](const QString& label) {
            // The settle chips share one object name, so they are told apart by their exact label.
            // The result is null when no chip carries it.
            for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("ledger-type-btn")))
                if (b->text() == label)
                    return b;
            return static_cast<QPushButton*>(nullptr);
        };
        auto* paid = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-paid"));
        QCOMPARE(paid->text(), QStringLiteral("340"));
        // Nothing paid now means that the whole 340 goes on the customer's account, which the
        // sheet has to say in words.
        settle(QStringLiteral("UNPAID (on account)"))->click();
        QCOMPARE(paid->text(), QStringLiteral("0"));
        QVERIFY(ui::waitUntil(
            [&] { return ui::showsText(sheet, QStringLiteral("₹340 will be added as due on Arjun's account")); }));
        settle(QStringLiteral("PAID"))->click();
        QCOMPARE(paid->text(), QStringLiteral("340"));

        // value(0) gives null for an empty list, where an index operator would read out of range.
        auto* block = sheet->findChildren<QWidget*>(QStringLiteral("sheet-name-block")).value(0);
        QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("notes_editor"); }));
        // The editor was opened on top of the sheet, so closing it must bring back the sheet and
        // not the order screen.
        sc.nav.pop();
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("cart_sheet"); }));
        // The top page covers the whole window, while the sheet on it keeps clear of the edges. A
        // point 3 pixels in from the corner therefore hits the backdrop, which closes the sheet.
        QTest::mouseClick(sc.nav.top(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("pos"); }));
    }
};

POS_TEST_CLASS(LiveCartPanelTest)
#include "test_live_cart_panel.moc"
