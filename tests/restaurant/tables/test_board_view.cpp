/*
 * Drives the real board screen inside a navigator and checks what it shows, what taps and drags
 * make it emit, and how little it repaints. A test first hands scripted tables and orders to
 * live(), then calls open(), which waits for the first load. After that it reads card positions
 * from the canvas, sends mouse events, or changes the script or the clock and runs a poll or tick
 * by hand. Doing those steps by hand lets a test tell exactly which step caused a signal or a
 * paint.
 */
#include "board_fixture.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/tap_burst.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/tables/board_canvas.h"
#include "restaurant/tables/marquee_text.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>

using namespace boardtest;

#ifndef Q_MOC_RUN
namespace {
// The board screen in a navigator, against the fixture's scripted back office.
struct ViewFixture : BoardFixture {
    Navigator nav;
    ResTableManagementScreen* screen = nullptr;
    void open(int width = 1280, int height = 800)
    {
        // With animations off, no page transition is running when a test reads card positions or
        // clicks.
        Navigator::setAnimationsEnabled(false);
        nav.resize(width, height);
        screen = new ResTableManagementScreen(session.tickets());
        nav.push(screen, QStringLiteral("board"));
        nav.show();
        QVERIFY(ui::waitUntil([&] { return !screen->state()._isLoading; }));
        // Handles the events still queued once loading ends, so tests start from a settled board.
        QCoreApplication::processEvents();
    }
    ~ViewFixture()
    {
        // This body runs before nav and the BoardFixture base are destroyed, so the screen is
        // taken off the navigator while everything it was built on still exists.
        nav.replaceAll(new QWidget);
        QCoreApplication::processEvents();
    }
    BoardCanvas* canvas() { return screen->canvas(); }
    // Returns the index of the first card with that name, or -1. Callers index cards() with it
    // directly, so the card has to exist. An index or rect holds only until the cards change, so
    // look it up again after a poll.
    int cardNamed(const QString& name)
    {
        const auto& cards = canvas()->cards();
        for (int i = 0; i < int(cards.size()); ++i)
            if (cards[size_t(i)].facts.name == name)
                return i;
        return -1;
    }
};
}  // namespace
#endif

// Each test builds its own ViewFixture, so no widget passes from one test to the next. PrefsStore
// and Clock are reached through static calls instead, so a test that depends on them sets its own
// values first.
class BoardViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsAndOrder();
    void emptyBoard();
    void tapOpensTheRecord();
    void burstOnMarkCompletedOpensNothing();
    void tickRepaintsOnlyChangedBadges();
    void pollThatChangesNothingRepaintsNothing();
    void addressLineStepsAlone();
    void firstSeenRecordedWhenApplied();
    void heldOrders();
    void narrowHeader_data();
    void narrowHeader();
    void pullDownReloads_data();
    void pullDownReloads();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void BoardViewTest::sectionsAndOrder()
{
    ViewFixture f;
    f.live(Json::array({table("T10", Json::array()), table("T2", Json::array({line(1, 2, 0)})),
                        table("B1", Json::array(), "available"), table("T1", Json::array(), "available")}),
           Json::array({order(9, "Delivery #9", "Delivery")}));
    f.open();
    // The script gives T10, T2, B1, T1. The board sorts names by their number, so T2 comes before
    // T10, which plain text order would reverse. rows() lists the headings first, then the special
    // orders, then the tables.
    QCOMPARE(f.screen->rows(), (QStringList{"DINE-IN · T", "DINE-IN · B", "Delivery #9", "T1", "T2", "T10", "B1"}));
    QCOMPARE(f.canvas()->specialColumns(), 8);
    QCOMPARE(f.canvas()->emptyNote(), QString());
}

void BoardViewTest::emptyBoard()
{
    ViewFixture f;
    f.live(Json::array());
    f.open(900, 700);
    // With no tables there is no group to name, so one general heading stands in, and each of the
    // two empty areas carries its own note.
    QCOMPARE(f.canvas()->headings(), QStringList{"DINE-IN TABLES"});
    QCOMPARE(f.canvas()->emptyNote(), QStringLiteral("No tables configured."));
    QCOMPARE(f.canvas()->specialNote(), QStringLiteral("No active delivery or pickup orders."));
    QCOMPARE(f.canvas()->specialColumns(), 5);
}

void BoardViewTest::tapOpensTheRecord()
{
    ViewFixture f;
    f.live(Json::array({table("T1", Json::array({line(1, 2, 2)})), table("T2", Json::array(), "available")}),
           Json::array({order(9, "Pickup 9", "Pickup")}));
    f.open();
    QSignalSpy opened(f.screen, &ResTableManagementScreen::recordActivated);
    QSignalSpy kot(f.screen, &ResTableManagementScreen::kotRequested);
    QSignalSpy done(f.screen, &ResTableManagementScreen::completePickupRequested);
    const int t2 = f.cardNamed(QStringLiteral("T2"));
    const QRect r = f.canvas()->cards()[size_t(t2)].rect;
    // The event goes straight to the canvas, so the card's rect, which is in canvas coordinates,
    // needs no mapping.
    QTest::mouseClick(f.canvas(), Qt::LeftButton, {}, r.center());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(LiveTable::nameOf(opened[0][0].value<Json>()), QStringLiteral("T2"));
    QCOMPARE(opened[0][1].toBool(), false);
    // Everything of T1 went to the kitchen: its print button ignores taps.
    f.canvas()->tapCard(f.cardNamed(QStringLiteral("T1")), BoardCanvas::Action::Kot);
    QCOMPARE(kot.size(), 0);
    const int pickup = f.cardNamed(QStringLiteral("Pickup 9"));
    // A click inside completeRect asks for completion, while a click on the middle of a card, as
    // for T2 above, opens its record.
    QTest::mouseClick(f.canvas(), Qt::LeftButton, {}, f.canvas()->cards()[size_t(pickup)].completeRect.center());
    QCOMPARE(done.size(), 1);
    // The same print action that T1 ignored goes through for the pickup, so the earlier zero came
    // from T1's state and not from a dead button.
    f.canvas()->tapCard(pickup, BoardCanvas::Action::Kot);
    QCOMPARE(kot.size(), 1);
    QCOMPARE(opened[0].size(), 2);
}

// Fast taps on MARK COMPLETED complete the pickup once; the later taps of
// the burst reach nothing, not the card that slides in under the finger. A
// tap after a pause goes through.
void BoardViewTest::burstOnMarkCompletedOpensNothing()
{
    ViewFixture f;
    const Json both = Json::array({order(9, "Pickup 9", "Pickup"), order(10, "Pickup 10", "Pickup")});
    f.live(Json::array({table("T1", Json::array(), "available")}), both);
    f.open();
    TapBurst burst{f.screen};
    QSignalSpy opened(f.screen, &ResTableManagementScreen::recordActivated);
    QSignalSpy done(f.screen, &ResTableManagementScreen::completePickupRequested);
    // These taps enter at the window, so Qt picks the widget that receives them, as it does for a
    // real tap. Positions must therefore be in the navigator's coordinates, hence the mapTo()
    // below.
    QWindow* window = f.nav.windowHandle();
    const auto at = [&](const char* name) {
        const auto& card = f.canvas()->cards()[size_t(f.cardNamed(QString::fromLatin1(name)))];
        return f.canvas()->mapTo(&f.nav, card.completeRect.center());
    };
    const auto tap = [&](QPoint where, int gapMs) {
        // QTest moves its timestamp on by the double-click interval after each release, to keep
        // clicks from pairing up. Taking that back keeps taps meant to be 90 ms apart that close
        // in the events' own time.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(window, Qt::LeftButton, {}, where, gapMs - 2);
        QTest::mouseRelease(window, Qt::LeftButton, {}, where, 1);
    };
    // Taken once, before the board changes, so that later taps land on the same spot whatever card
    // is there.
    const QPoint finger = at("Pickup 9");
    tap(finger, 1000);
    QCOMPARE(done.size(), 1);
    // The completed pickup goes; the other takes its place under the finger.
    f.live(Json::array({table("T1", Json::array(), "available")}), Json::array({order(10, "Pickup 10", "Pickup")}));
    QCoro::waitFor(f.screen->state()._silentPollTables());
    QCoreApplication::processEvents();
    QCOMPARE(f.cardNamed(QStringLiteral("Pickup 9")), -1);
    // The test rests on this: if the second button were not exactly under the finger, the taps
    // below would miss it and prove nothing.
    QCOMPARE(at("Pickup 10"), finger);
    for (int i = 0; i < 4; ++i)
        tap(finger, 90);
    QCOMPARE(done.size(), 1);
    QCOMPARE(opened.size(), 0);
    // A full second without a tap ends the burst, so this one counts and completes the card now
    // under the finger.
    tap(finger, 1000);
    QCOMPARE(done.size(), 2);
    QCOMPARE(LiveTable::nameOf(done[1][0].value<Json>()), QStringLiteral("Pickup 10"));
}

void BoardViewTest::tickRepaintsOnlyChangedBadges()
{
    ViewFixture f;
    Json a = table("T1", Json::array({line(1, 1)}));
    a["created_at"] = "6:50 PM";
    Json b = table("T2", Json::array({line(1, 1)}));
    b["created_at"] = "6:55 PM";
    Json c = table("T3", Json::array({line(1, 1)}));
    c["created_at"] = "6:55 PM";
    f.live(Json::array({a, b, c}));
    // Set before open() so that the first badges are worked out from a known time: 6:50 PM to
    // 19:00:10 is ten whole minutes.
    Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0, 10)));
    f.open();
    const auto badge = [&](const char* name) { return f.canvas()->cards()[size_t(f.cardNamed(name))].badgeText; };
    QCOMPARE(badge("T1"), QStringLiteral("10 MIN"));
    const int before = f.canvas()->badgeRepaints();
    Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0, 40)));
    f.canvas()->tick();
    // At 19:00:40 the ages are still 10, 5 and 5 whole minutes, so no badge text differs and
    // nothing is repainted.
    QCOMPARE(f.canvas()->badgeRepaints(), before);
    Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 1, 0)));
    f.canvas()->tick();
    // At 19:01:00 the ages become 11, 6 and 6, so each of the three badges is repainted once.
    QCOMPARE(f.canvas()->badgeRepaints(), before + 3);
    QCOMPARE(badge("T2"), QStringLiteral("6 MIN"));
}

// The idle board: a poll whose reply shows nothing new neither lays the board
// out again nor paints it; a changed reply does both.
void BoardViewTest::pollThatChangesNothingRepaintsNothing()
{
    ViewFixture f;
    const Json special = Json::array({order(9, "Delivery #9", "Delivery")});
    f.live(Json::array({table("T1", Json::array({line(1, 1)})), table("T2", Json::array(), "available")}), special);
    f.open();
    auto& state = f.screen->state();
    // One poll runs before the counters exist, and its events are drained, so that paints left
    // over from opening are not charged to the idle polls.
    QCoro::waitFor(state._silentPollTables());
    QCoreApplication::processEvents();
    QSignalSpy changed(&state, &ResTableManagementScreenState::changed);
    const ui::PaintWatch paints(f.canvas());
    for (int i = 0; i < 2; ++i)
        QCoro::waitFor(state._silentPollTables());
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(paints.count, 0);
    f.live(Json::array({table("T1", Json::array({line(1, 2)})), table("T2", Json::array(), "available")}), special);
    QCoro::waitFor(state._silentPollTables());
    QCOMPARE(changed.size(), 1);
    // The signal has come by the time the poll returns, but a paint waits for the event loop, so
    // this check has to retry.
    QTRY_VERIFY(paints.count > 0);
}

// A scrolling address line paints opaque over the piece of its card beneath
// it: its steps repaint the line, never the card or the page under it. A
// board that is not shown stops the line's beat.
void BoardViewTest::addressLineStepsAlone()
{
    ViewFixture f;
    Json delivery = order(9, "Delivery #9", "Delivery");
    // Long enough not to fit its card, which is what makes the line scroll.
    delivery["delivery_address"] = "221 Residency Road, Ashok Nagar, Bengaluru, Karnataka 560025";
    f.live(Json::array({table("T1", Json::array(), "available")}), Json::array({delivery}));
    f.open();
    auto* line = f.canvas()->findChild<MarqueeText*>(QStringLiteral("addressLine"));
    QVERIFY(line);
    QTRY_VERIFY(line->isScrolling() && line->timerRunning());
    QVERIFY(line->hasBackdrop());
    // This attribute tells Qt that the widget fills all its pixels, so Qt need not paint what lies
    // beneath first. The backdrop checked above supplies those pixels; without it the text would
    // have nothing behind it.
    QVERIFY(line->testAttribute(Qt::WA_OpaquePaintEvent));
    // The watches start only once the line is moving, so paints from opening the board are not
    // counted.
    const ui::PaintWatch canvasPaints(f.canvas());
    auto* page = f.screen->findChild<LiquidGlassBackground*>();
    QVERIFY(page);
    const ui::PaintWatch pagePaints(page);
    const ui::PaintWatch linePaints(line);
    const double from = line->offset();
    // Three paints and a larger offset show that the line really moved. Only then do the zero
    // counts below mean anything.
    QTRY_VERIFY(linePaints.count >= 3);
    QVERIFY(line->offset() > from);
    QCOMPARE(canvasPaints.count, 0);
    QCOMPARE(pagePaints.count, 0);
    f.screen->hide();
    QVERIFY(!line->timerRunning());
}

void BoardViewTest::firstSeenRecordedWhenApplied()
{
    ViewFixture f;
    f.live(Json::array({table("T1", Json::array({line(1, 2, 1)})), table("T2", Json::array(), "available")}));
    f.open();
    auto& prefs = PrefsStore::instance();
    const auto booked = json::parse(*prefs.getString(key(ResTableManagementScreenState::kBookedFallbackKey)));
    const auto received = json::parse(*prefs.getString(key(ResTableManagementScreenState::kReceivedFallbackKey)));
    // T1 holds a line and gets a booked time, while the available T2 gets none. The stored keys
    // put "D_" before the table's name.
    QVERIFY(booked->contains("D_T1") && !booked->contains("D_T2"));
    QVERIFY(received->contains("D_T1"));
    // Painting reads the times without writing them.
    const QString before = *prefs.getString(key(ResTableManagementScreenState::kBookedFallbackKey));
    Clock::set(Clock::now().addSecs(120));
    // grab() forces a full paint and tick() refreshes the badges, the two paths that read the
    // stored times.
    f.canvas()->grab();
    f.canvas()->tick();
    QCOMPARE(*prefs.getString(key(ResTableManagementScreenState::kBookedFallbackKey)), before);
    // The clock moved 120 seconds, so the badge reads 2 MIN. It would stay at zero if painting had
    // stored a new first-seen time.
    QCOMPARE(f.canvas()->cards()[size_t(f.cardNamed("T1"))].badgeText, QStringLiteral("2 MIN"));
}

void BoardViewTest::heldOrders()
{
    ViewFixture f;
    // Stored before open(), so the held orders are there when the screen is built. T8 has an empty
    // cart and must get no card.
    PrefsStore::instance().setValue(
        QString::fromLatin1(HeldCarts::kKey),
        *json::parse(std::string_view(R"([{"table":"T9","customer":{"name":"Asha","mobile":"98"},"total":250.4,
                          "cart":[{"qty":2,"name":"Tea"},{"qty":"x","name":"Bun"}]},
                         {"table":"T8","cart":[]}])")));
    f.live(Json::array());
    f.open();
    QWidget* strip = f.canvas()->heldStrip();
    QVERIFY(strip && strip->isVisible());
    const auto cards = strip->findChildren<QPushButton*>(QStringLiteral("heldCard"));
    QCOMPARE(cards.size(), 1);
    // The count adds quantities, and one that is not a number counts as 1: 2 + 1 gives 3 items.
    // The total of 250.4 is shown without decimals.
    QCOMPARE(cards[0]->text(), QStringLiteral("T9\nAsha\n98\n3 items  ₹250"));
    cards[0]->click();
    QWidget* dialog = f.nav.top();
    QCOMPARE(dialog->objectName(), QStringLiteral("heldOrder"));
    QVERIFY(ui::showsText(dialog, QStringLiteral("Customer: Asha • 98")));
    QVERIFY(ui::showsText(dialog, QStringLiteral("3 items  •  ₹250")));
    QVERIFY(ui::showsText(dialog, QStringLiteral("2x  Tea")));
    QVERIFY(ui::showsText(dialog, QStringLiteral("1x  Bun")));  // counted as the card counts it
    QVERIFY(ui::click(dialog, QStringLiteral("CLOSE")));
    // CLOSE must take only the dialog off the navigator and leave the board on top.
    QCOMPARE(f.nav.top(), f.screen);
}

void BoardViewTest::narrowHeader_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("label");
    // The two widths sit on either side of the switch: at 419 the edit button has no text, and at
    // 420 it has its full label.
    QTest::newRow("419") << 419 << "";
    QTest::newRow("420") << 420 << "EDIT TABLES";
}

void BoardViewTest::narrowHeader()
{
    QFETCH(int, width);
    QFETCH(QString, label);
    ViewFixture f;
    f.live(Json::array());
    f.open(width, 700);
    QCOMPARE(f.screen->findChild<QPushButton*>(QStringLiteral("editTables"))->text(), label);
    // The column counts are the same at both widths, so only the header reacts to that one pixel.
    QCOMPARE(f.canvas()->specialColumns(), 3);
    QCOMPARE(f.canvas()->dineInColumns(), 4);
}

void BoardViewTest::pullDownReloads_data()
{
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<int>("down");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("down at the top") << false << 150 << true;
    QTest::newRow("down, scrolled") << true << 150 << false;
    QTest::newRow("up") << false << -150 << false;
}

// A drag down from a card at the top of the page reloads the board (the
// loader shows) and opens no card; anywhere lower down it does neither.
void BoardViewTest::pullDownReloads()
{
    QFETCH(bool, scrolled);
    QFETCH(int, down);
    QFETCH(bool, reloads);
    ViewFixture f;
    Json tables = Json::array();
    // Forty tables overflow a page 500 high. Without a scroll range the scrolled row would be no
    // different from the one at the top.
    for (int i = 1; i <= 40; ++i)
        tables.push_back(table(("T" + std::to_string(i)).c_str(), Json::array(), "available"));
    f.live(tables);
    f.open(900, 500);
    auto* scroll = f.screen->findChild<QScrollArea*>(QStringLiteral("boardScroll"));
    QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
    if (scrolled)
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int card = f.cardNamed(scrolled ? QStringLiteral("T30") : QStringLiteral("T2"));
    const QPoint from = f.canvas()->cards()[size_t(card)].rect.center();
    bool loaderShown = false;
    QObject watching;
    // The loader may come and go before the test looks, so each change is sampled. The watching
    // object is destroyed before loaderShown and the fixture, which cuts the connection before the
    // captured flag goes.
    connect(&f.screen->state(), &ResTableManagementScreenState::changed, &watching,
            [&] { loaderShown = loaderShown || f.screen->state()._isLoading; });
    QSignalSpy opened(f.screen, &ResTableManagementScreen::recordActivated);
    QTest::mousePress(f.canvas(), Qt::LeftButton, {}, from);
    // The drag arrives in five steps, for 150 at 30, 60, 90, 120 and 150 pixels, as a moving
    // finger would send it, and the release comes at the last point.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(f.canvas(), from + QPoint(0, down * i / 5));
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, from + QPoint(0, down));
    // A full reload starts at once: it puts the loader up before its request.
    QCOMPARE(loaderShown, reloads);
    QCOMPARE(opened.size(), 0);
    // Lets a reload that was started finish before the fixture is torn down. Where none started,
    // this passes at once.
    QVERIFY(ui::waitUntil([&] { return !f.screen->state()._isLoading; }));
}

#endif

POS_TEST_CLASS(BoardViewTest)
#include "test_board_view.moc"
