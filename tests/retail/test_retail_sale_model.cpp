/*
 * Tests the model behind the retail sale screen without the screen itself: cart rules, barcode
 * bursts, catalogue loading with its search index, and the slip text. The tests call
 * PosScreenState, QuantityChoice and the scanner directly and watch signals where a view would
 * react. Time and network are replaced through Clock and Connectivity, which are shared by the
 * whole process, so whoever sets them has to reset them. Coroutines are run to their end with
 * QCoro::waitFor, while work on the background thread is waited for by polling.
 */
#include "core/background.h"
#include "core/prefs_store.h"
#include "offline/retail_cart_mode.h"
#include "offline/retail_cart_store.h"
#include "offline/cache_fallback.h"
#include "offline/retail_catalog_cache.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "retail/sale/model/catalogue_decode.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_barcode_scanner.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_slip_text.h"
#include "session/business_info.h"
#include "support/json_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <thread>

namespace {

// The numbers are chosen for easy sums: 10 bags of 50 kg in stock, 2000 for a bag and 45 for a
// loose kilogram. The loose price is not 2000 / 50 = 40, so a test can tell which of the two was
// used.
const char* kBag = R"({"id":7,"name":"Sugar 50 kg","sku":"GRAIN","unit_type":"bag","unit_weight":50,
    "selling_price":2000,"price_per_sub_unit":45,"stock_quantity":10,"allow_loose_sale":1})";

// Wraps products in the shape the cache holds, with an empty customer list beside them.
Json catalogue(std::initializer_list<const char*> products)
{
    Json list = Json::array();
    for (const char* p : products)
        list.push_back(J(p));
    return Json{{"products", list}, {"customers", Json::array()}};
}

// Gives a state its catalogue as the screen gets it at start: from the till's
// cache, with no network.
struct CachedCatalogue {
    TempAppDir dir;
    // Reporting "none" as the connection keeps _loadData to the cache. The setting lasts as long
    // as this object, so tests declare it before their state, which is then destroyed first.
    CachedCatalogue()
    {
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    }
    ~CachedCatalogue()
    {
        Connectivity::resetForTest();
    }
    void load(PosScreenState& s, const Json& catalogue)
    {
        // The cache must be written to the end before the load starts, as the load has no other
        // source.
        QCoro::waitFor(s.catalogueCache.write(catalogue));
        // The flag is raised for the length of the load and then put back, so a test that mounted
        // its state itself finds it still mounted.
        const bool wasMounted = s.mounted;
        s.mounted = true;
        QCoro::waitFor(s._loadData());
        s.mounted = wasMounted;
    }
};
}  // namespace

// Adding to the cart: quantity choice, stock check, merge or separate lines,
// the finder's summaries.
class RetailCartRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Some tests switch the cart to merging, and that mode outlives their state; without this
    // reset the outcome would depend on the order of the tests.
    void init() { RetailCartMode::resetForTest(); }

    void overStock_data()
    {
        QTest::addColumn<double>("packsInCart");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("after");
        // 10 bags in stock less 2 leaves 8.
        QTest::newRow("within stock") << 0.0 << "pack"
                                      << "2"
                                      << ""
                                      << "8 Bags";
        // 9 of the 10 bags are in the cart, so 1 is left and asking for 2 ends at -1. The warning
        // says where the rest went, which the next row, with an empty cart, must not do.
        QTest::newRow("rest in this cart") << 9.0 << "pack"
                                           << "2"
                                           << "Only 1 Bag left (rest already in this cart)."
                                           << "-1 Bag";
        QTest::newRow("nothing in cart") << 0.0 << "pack"
                                         << "11"
                                         << "Only 10 Bags left."
                                         << "-1 Bag";
        // 50,000 grams are 50 kg, exactly the one bag that is left. Reaching zero is allowed and
        // gives no warning.
        QTest::newRow("loose in grams") << 9.0 << "gm"
                                        << "50000"
                                        << ""
                                        << "0 Bags";
        // One gram over the limit is enough to warn, so the comparison must not round away small
        // loose amounts. The shortfall is shown in grams, as it is far less than a bag.
        QTest::newRow("loose by a gram too many") << 9.0 << "gm"
                                                  << "50001"
                                                  << "Only 1 Bag left (rest already in this cart)."
                                                  << "-1 Gm";
    }
    void overStock()
    {
        QFETCH(double, packsInCart);
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(QString, after);
        const Json bag = J(kBag);
        // The cart is handed over by pointer and has to outlive the choice made on it below.
        retail_cart::Cart cart;
        if (packsInCart > 0)
            cart.push_back(retail_cart::makeLine(bag, QStringLiteral("a"), QStringLiteral("unit"), packsInCart));
        QuantityChoice c(bag, &cart);
        QCOMPARE(c.mode(), SaleMode::pack);  // opens in pack mode with "1"
        QCOMPARE(c.text(), QStringLiteral("1"));
        // Grams are an entry unit of loose sale, so the mode is changed before the unit.
        if (mode == QLatin1String("gm")) {
            c.setMode(SaleMode::loose);
            c.setEntryUnit(QStringLiteral("Gm"));
        }
        c.setText(typed);
        QCOMPARE(c.warning(), warning);
        QCOMPARE(c.afterText(), after);
        if (warning.isEmpty()) {
            // Within stock a single press is enough.
            QCOMPARE(c.buttonLabel(), QStringLiteral("ADD TO CART"));
            QVERIFY(c.press());
        } else {
            // The first press only confirms; any edit takes the confirmation back.
            QCOMPARE(c.buttonLabel(), QStringLiteral("EXCEEDS STOCK — TAP TO CONFIRM"));
            QVERIFY(!c.press());
            QCOMPARE(c.buttonLabel(), QStringLiteral("ADD TO CART"));
            // Setting the same text again still counts as an edit: the confirmation is lost, and
            // two more presses are needed, the first to confirm and the second to add.
            c.setText(typed);
            QVERIFY(!c.press());
            QVERIFY(c.press());
        }
    }

    void looseEntry()
    {
        // Without a cart, nothing is counted as taken already.
        QuantityChoice c(J(kBag), nullptr);
        c.setMode(SaleMode::loose);
        c.setEntryUnit(QStringLiteral("Gm"));
        c.setText(QStringLiteral("250"));
        // The entry is in grams but the quantity is kept in kilograms, the unit that the price of
        // 45 is for: 45 × 0.25 = 11.25.
        QCOMPARE(c.quantity(), 0.25);
        QCOMPARE(c.unitPrice(), 45.0);
        QCOMPARE(c.summaryLeft(), QStringLiteral("250 Gm  ×  ₹45.00"));
        QCOMPARE(c.summaryRight(), QStringLiteral("₹11.25"));
        QStringList chips;
        for (double s : c.steps())
            chips << c.stepLabel(s);
        QCOMPARE(chips, (QStringList{"50 Gm", "100 Gm", "250 Gm", "500 Gm"}));
        // One step is the smallest chip, 50 Gm, so 250 becomes 300.
        c.plus();
        QCOMPARE(c.text(), QStringLiteral("300"));
        QCOMPARE(c.packToLooseChip(), QStringLiteral("1 Bag = 50 Kg"));
        // A barcode typed in, or more decimals than a gram needs, is no quantity.
        for (const char* bad : {"", ".", "1.2.3", "8901234500028", "1234567", "1.2345"}) {
            // Six digits are still accepted, as 999990 below shows, while the seven of 1234567 are
            // not; neither are four decimals.
            c.setText(QString::fromLatin1(bad));
            QCOMPARE(c.summaryLeft(), QStringLiteral("Enter a quantity"));
            QCOMPARE(c.buttonLabel(), QStringLiteral("ENTER QUANTITY"));
        }
        c.setText(QStringLiteral("0"));
        // Stepping down stops at zero and does not go negative.
        c.minus();
        QCOMPARE(c.text(), QStringLiteral("0"));
        // One step of 50 would give 1000040, which has seven digits.
        c.setText(QStringLiteral("999990"));
        c.plus();  // past the field's limit: stays
        QCOMPARE(c.text(), QStringLiteral("999990"));
    }

    // The dialog offers each unit once: a kilogram sold by the kilogram at one
    // price is one choice, sold in the loose unit (its grams and steps).
    void eachUnitOfferedOnce_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("modes");
        QTest::addColumn<QString>("opensAs");
        QTest::newRow("bag and kilograms") << kBag << true << "unit";
        // A pack is one kilogram and there is no separate loose price, so pack and loose would be
        // the same choice. Only one is offered, and the loose one is kept because it can be
        // entered in grams.
        QTest::newRow("kilogram by the kilogram")
            << R"({"id":9,"name":"Tomatoes","unit_type":"kg","unit_weight":1,"selling_price":40,"stock_quantity":35.5,"allow_loose_sale":1})"
            << false << "loose";
        // The loose price of 45 differs from the pack's 40, so the choice matters and both are
        // offered.
        QTest::newRow("kilogram at a loose price")
            << R"({"id":9,"name":"Tomatoes","unit_type":"kg","unit_weight":1,"selling_price":40,"price_per_sub_unit":45,"stock_quantity":35.5,"allow_loose_sale":1})"
            << true << "unit";
        // Loose sale is switched off, which leaves the pack as the single choice even though it
        // also weighs one kilogram.
        QTest::newRow("packs only")
            << R"({"id":9,"name":"Tea","unit_type":"kg","unit_weight":1,"selling_price":520,"stock_quantity":3,"allow_loose_sale":0})"
            << false << "unit";
    }
    void eachUnitOfferedOnce()
    {
        QFETCH(QString, product);
        QFETCH(bool, modes);
        QFETCH(QString, opensAs);
        QuantityChoice c(J(qPrintable(product)), nullptr);
        QCOMPARE(c.offersModes(), modes);
        QCOMPARE(c.unitMode(), opensAs);
        // Reached by the one-price kilogram, not by the product sold in packs alone. The summary
        // shows the price for a kilogram although the entry is in grams.
        if (!modes && c.allowsLoose()) {
            c.setEntryUnit(QStringLiteral("Gm"));
            c.setText(QStringLiteral("250"));
            QCOMPARE(c.summaryLeft(), QStringLiteral("250 Gm  ×  ₹40.00"));
        }
    }

    void allowsLoose_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("loose");
        // The flag counts when it is the number 1 or true. The text "1" does not, although prices
        // in text are read elsewhere.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text 1") << "\"1\"" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("missing") << "null" << false;
    }
    void allowsLoose()
    {
        // Raw JSON text, so that the rows can tell the number 1 from the text "1".
        QFETCH(QString, value);
        QFETCH(bool, loose);
        Json p = J(kBag);
        p["allow_loose_sale"] = J(qPrintable(value));
        PosScreenState s;
        // A tap has two outcomes that exclude each other: a product sold loose asks for the dialog
        // and leaves the cart alone, while the others go into the cart at once without a signal.
        QSignalSpy dialog(&s, &PosScreenState::quantityModalWanted);
        s._handleProductTap(p);
        QCOMPARE(dialog.count(), loose ? 1 : 0);
        QCOMPARE(s.cart.size(), loose ? size_t(0) : size_t(1));
    }

    void addingMergesOrSeparates()
    {
        PosScreenState s;
        const Json bag = J(kBag);
        s._addToCart(bag, QStringLiteral("unit"), 0);  // ignored
        // In the mode that holds after init, the same product added twice stays two lines, told
        // apart by their line_id.
        s._addToCart(bag, QStringLiteral("unit"), 1);
        s._addToCart(bag, QStringLiteral("unit"), 1);
        QCOMPARE(s.cart.size(), size_t(2));
        QVERIFY(json::member(s.cart[0], "line_id") != json::member(s.cart[1], "line_id"));
        s.cart.clear();
        // From here on adds of one product merge, but only within the same unit mode. The bags
        // come to 1 + 2 = 3, and the loose half kilogram gets a line of its own at the loose price
        // of 45.
        QCoro::waitFor(RetailCartMode::set(false));
        s._addToCart(bag, QStringLiteral("unit"), 1);
        s._addToCart(bag, QStringLiteral("unit"), 2);
        s._addToCart(bag, QStringLiteral("loose"), 0.5);
        QCOMPARE(s.cart.size(), size_t(2));
        QCOMPARE(json::member(s.cart[0], "quantity"), Json(3.0));
        QCOMPARE(json::member(s.cart[1], "price"), Json(45.0));
        // The line's keys in their order.
        QStringList keys;
        // Iterating gives the keys in the order they were put in, and the comparison below fixes
        // that order as well as the set of keys.
        for (auto it = s.cart[0].begin(); it != s.cart[0].end(); ++it)
            keys << json::toQ(it.key());
        QCOMPARE(keys,
                 (QStringList{"line_id", "id", "name", "price", "quantity", "stock", "discount", "unit_mode",
                              "unit_type", "unit_weight", "sku"}));
    }

    void finderBadgeAndStepDown()
    {
        PosScreenState s;
        const Json bag = J(kBag);
        s._addToCart(bag, QStringLiteral("unit"), 2);
        s._addToCart(bag, QStringLiteral("loose"), 0.5);
        QCOMPARE(s._cartSummaryFor(Json(7)), QStringLiteral("2 Bags + 500 Gm"));
        // The loose half kilogram counts as 0.5 / 50 = 0.01 of a bag, on top of the 2 bags.
        QCOMPARE(s._packsInCart(Json(7)), 2.01);
        QSignalSpy wanted(&s, &PosScreenState::stepDownWanted);
        // This does no more than ask, through the signal, for a line to be stepped down. The
        // quantity changes when stepDownLine is called with the line's index.
        s._stepDownProduct(Json(7));
        QCOMPARE(wanted.count(), 1);
        QCOMPARE(wanted.at(0).at(0).toInt(), 1);  // the later, loose line
        s.stepDownLine(1);                        // 0.5 - 0.1
        QCOMPARE(s._cartSummaryFor(Json(7)), QStringLiteral("2 Bags + 400 Gm"));
        // A product that is not in the cart raises no request.
        s._stepDownProduct(Json(99));
        QCOMPARE(wanted.count(), 1);
    }

    // What the tiles read of each product follows every change of the cart,
    // also one made behind the state's back.
    void summaryFollowsTheCart()
    {
        QCoro::waitFor(RetailCartMode::set(false));  // adds of one product merge
        PosScreenState s;
        const Json bag = J(kBag);
        // A copy with another id, so lines of both products differ in nothing but the id the
        // summaries are found by.
        Json other = bag;
        other["id"] = 8;
        s._addToCart(other, QStringLiteral("unit"), 1);
        s._addToCart(bag, QStringLiteral("unit"), 1);
        s._addToCart(bag, QStringLiteral("unit"), 1);  // merged
        QCOMPARE(s._cartSummaryFor(Json(7)), QStringLiteral("2 Bags"));
        // 7 and 7.0 are the same id, but the text "7" is a different one and finds nothing.
        QCOMPARE(s._cartSummaryFor(Json(7.0)), QStringLiteral("2 Bags"));
        QCOMPARE(s._cartSummaryFor(Json("7")), QString());
        // Removing the first line moves the bag's line from index 1 to 0. A summary that
        // remembered the old index would now miss it or read the wrong line.
        QVERIFY(s.removeLineByKey(retail_cart::lineKey(s.cart[0])));  // the lines move up
        s._addToCart(bag, QStringLiteral("loose"), 0.5);
        QCOMPARE(s._cartSummaryFor(Json(7)), QStringLiteral("2 Bags + 500 Gm"));
        QCOMPARE(s._cartSummaryFor(Json(8)), QString());
        // The cart is emptied directly, not through a method of the state, and is then filled with
        // as many lines as before. The summaries must notice this, so a check of the line count
        // alone would not do.
        s.cart.clear();
        s._addToCart(other, QStringLiteral("unit"), 3);
        QCOMPARE(s._cartSummaryFor(Json(7)), QString());
        QCOMPARE(s._packsInCart(Json(8)), 3.0);
        // A step on a pack line adds one whole pack, 3 to 4, and the merged add below brings it to
        // 5.
        s._stepUpLine(0);
        QCOMPARE(s._packsInCart(Json(8)), 4.0);
        s._addToCart(other, QStringLiteral("unit"), 1);
        QCOMPARE(s.cart.size(), size_t(1));
        QCOMPARE(s._packsInCart(Json(8)), 5.0);
    }
};

// The scanner: bursts of fast keys ended by Enter, on a real focused field.
class RetailBarcodeScannerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The clock is shared, so a time set by one row must not reach the next test.
    void cleanup() { Clock::reset(); }

    void timing_data()
    {
        // The first gap lies between the characters, the second between the last of them and
        // Enter. The field starts out as "abc" in each row.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("enterGapMs");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("20 ms apart: a scan") << "8901" << 20 << 20 << "8901"
                                             << "abc";
        QTest::newRow("45 ms apart still a scan") << "8901" << 45 << 45 << "8901"
                                                  << "abc";
        // Together with the row before, this places the limit for a burst between 45 and 50 ms. At
        // typing pace the characters stay in the field and Enter does its normal work.
        QTest::newRow("50 ms apart: typing") << "8901" << 50 << 50 << ""
                                             << "abc8901";
        // Two quick characters are too few for a code; the next row shows that three are enough.
        QTest::newRow("two characters") << "89" << 20 << 20 << ""
                                        << "abc89";
        // The code is handed over without its blank, but the field still ends in one. The callback
        // below therefore does not find the code at the end and leaves the text as it is.
        QTest::newRow("trailing blank trimmed") << "890 " << 20 << 20 << "890"
                                                << "abc890 ";
        // A slow scanner: its Enter comes as a keystroke of its own.
        QTest::newRow("Enter 120 ms after a barcode") << "8901234500028" << 5 << 120 << "8901234500028"
                                                      << "abc";
        QTest::newRow("Enter 300 ms after a barcode") << "8901234500028" << 5 << 300 << "8901234500028"
                                                      << "abc";
        // With the row above, the limit for a late Enter after a full barcode lies between 300 and
        // 350 ms.
        QTest::newRow("Enter 350 ms after a barcode: none") << "8901234500028" << 5 << 350 << ""
                                                            << "abc8901234500028";
        // The longer wait for Enter is granted to the 13-digit barcode but not to these 4
        // characters, which a person might have typed quickly.
        QTest::newRow("Enter 120 ms after a short burst: none") << "8901" << 20 << 120 << ""
                                                                << "abc8901";
        // Long enough for a code, but gaps of 140 ms break the burst however soon Enter follows.
        QTest::newRow("a person's pace, Enter at once") << "toor dal" << 140 << 20 << ""
                                                        << "abctoor dal";
        QTest::newRow("a person's pace, Enter 120 ms later") << "toor dal" << 140 << 120 << ""
                                                             << "abctoor dal";
    }
    void timing()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(int, enterGapMs);
        QFETCH(QString, scanned);
        QFETCH(QString, fieldAfter);
        // Clears the connected flag, which the last check of a row reads and which an earlier scan
        // may have set.
        RetailBarcodeScanner::resetForTest();
        QWidget window;
        auto* field = new QLineEdit(&window);
        // The keys are sent to a real field, so the window must be shown and active before the
        // field can have focus.
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        field->setText(QStringLiteral("abc"));
        QStringList codes;
        // The first function says whether the scanner is active, the second receives a finished
        // code. Both lists and fields they touch are captured by reference and must stay alive as
        // long as the scanner.
        RetailBarcodeScanner scanner([] { return true; },
                                     [&](const QString& c) {
                                         codes << c;
                                         // The screen takes the code's tail off the field.
                                         if (field->text().endsWith(c))
                                             field->setText(field->text().chopped(c.size()));
                                     });
        // This test relies on attach to bring the field's keys to the scanner; the tests below
        // pass events to handle themselves.
        scanner.attach();
        QSignalSpy enter(field, &QLineEdit::returnPressed);
        // A fixed start, so the gaps are exactly those of the row and not the speed of the
        // machine.
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (int i = 0; i < keys.size(); ++i) {
            // No gap before the first character; the one before Enter is added after the loop.
            if (i > 0)
                Clock::advance(gapMs);
            QTest::keyClick(field, keys.at(i).toLatin1());
        }
        Clock::advance(enterGapMs);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(codes, scanned.isEmpty() ? QStringList{} : QStringList{scanned});
        QCOMPARE(enter.count(), scanned.isEmpty() ? 1 : 0);  // a scan's Enter goes no further
        QCOMPARE(field->text(), fieldAfter);
        // A scan marks the scanner as connected, while plain typing leaves the mark off.
        QCOMPARE(RetailBarcodeScanner::connected().value(), !scanned.isEmpty());
    }

    // Keys carry the time they were pressed; the UI thread may handle them
    // much later, or several at once.
    void pressTimesNotHandlingTimes_data()
    {
        QTest::addColumn<int>("pressedGapMs");
        QTest::addColumn<int>("handledGapMs");
        QTest::addColumn<bool>("scan");
        // Pressed 8 ms apart but handled 120 ms apart: judged by the handling times this would be
        // typing. The next row is the reverse, slow keys that are handled in one go.
        QTest::newRow("burst handled late") << 8 << 120 << true;
        QTest::newRow("slow typist handled at once") << 120 << 0 << false;
        QTest::newRow("typist handled on time") << 120 << 120 << false;
    }
    void pressTimesNotHandlingTimes()
    {
        QFETCH(int, pressedGapMs);
        QFETCH(int, handledGapMs);
        QFETCH(bool, scan);
        QStringList codes;
        RetailBarcodeScanner scanner([] { return true; }, [&](const QString& c) { codes << c; });
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        // 46 short of 2^32, so with a gap of 8 the seventh key's stamp has wrapped round to 2. The
        // difference between two stamps must stay right across that point.
        ulong pressed = 4'294'967'250u;  // the platform's stamps wrap on the way
        bool enterTaken = false;
        for (const char* text : {"8", "9", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\r"}) {
            const QString key = QString::fromLatin1(text);
            const bool enter = key == QLatin1String("\r");
            // The digits all use the same key code, so the scanner has to take its characters from
            // the event's text.
            QKeyEvent e(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_0, {}, key);
            e.setTimestamp(pressed);
            // Overwritten with each key, so after the loop it holds the answer for Enter.
            enterTaken = scanner.handle(e);
            // Cutting the sum to 32 bits makes it wrap also where ulong has 64.
            pressed = ulong(quint32(pressed + ulong(pressedGapMs)));
            Clock::advance(handledGapMs);
        }
        QCOMPARE(enterTaken, scan);
        QCOMPARE(codes, scan ? QStringList{QStringLiteral("890123456789")} : QStringList{});
    }

    void modifiersKeepABurstOthersBreakIt()
    {
        QStringList codes;
        RetailBarcodeScanner scanner([] { return true; }, [&](const QString& c) { codes << c; });
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        // Sends one key, moves the clock on by 10 ms, well within a burst, and returns whether the
        // scanner took the key.
        auto key = [&](int k, const QString& text, Qt::KeyboardModifiers m = {}) {
            QKeyEvent e(QEvent::KeyPress, k, m, text);
            const bool taken = scanner.handle(e);
            Clock::advance(10);
            return taken;
        };
        key(Qt::Key_A, "A", Qt::ShiftModifier);
        // A press of Shift by itself has no text and must not end the burst, as scanners send it
        // for capital letters.
        key(Qt::Key_Shift, QString());
        key(Qt::Key_B, "B", Qt::ShiftModifier);
        key(Qt::Key_1, "1");
        // The keypad's Enter ends a scan just as Return does.
        QVERIFY(key(Qt::Key_Enter, "\r"));
        QCOMPARE(codes, QStringList{"AB1"});
        key(Qt::Key_A, "a");
        key(Qt::Key_B, "b");
        // Control does end the burst and drops "a" and "b".
        key(Qt::Key_Control, QString());
        key(Qt::Key_C, "c");
        QVERIFY(!key(Qt::Key_Return, "\r"));  // the burst broke: one character left
        // Not active (a dialog over the screen): dropped, the Enter passes on.
        RetailBarcodeScanner inactive([] { return false; }, [&](const QString& c) { codes << c; });
        for (const char* t : {"1", "2", "3"}) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_1, {}, QString::fromLatin1(t));
            inactive.handle(e);
            Clock::advance(10);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r"));
        QVERIFY(!inactive.handle(enter));
        // Three quick characters and Enter would have been a scan, so the unchanged count shows
        // that the inactive scanner kept nothing.
        QCOMPARE(codes.size(), 1);
    }

    void screenReaction()
    {
        CachedCatalogue cache;
        PosScreenState s;
        cache.load(s,
                   catalogue({R"({"id":1,"name":"Salt","sku":"GRAIN","barcode":"ABC123"})",
                              R"({"id":2,"name":"Rice","sku":"RICE"})", R"({"id":3,"name":"Oil A","sku":"OIL"})",
                              R"({"id":4,"name":"Oil B","sku":"oil"})", R"({"id":5,"name":"Oil C","sku":"OIL "})"}));
        // Made after the load, so it records scans alone. takeFirst removes what it returns, and
        // each check therefore sees the message of its own scan.
        QSignalSpy toast(&s, &PosScreenState::scanToast);
        // The scanner's keys also went into the search field. The code is taken off its end
        // regardless of case, and the "x" typed before it stays.
        s.setSearchText(QStringLiteral("xabc123"));
        s._onBarcode(QStringLiteral("abc123"));
        QCOMPARE(s.searchCtrl, QStringLiteral("x"));
        QCOMPARE(s.cart.size(), size_t(1));
        QCOMPARE(toast.takeFirst(), (QVariantList{"Scanned · Salt", true}));
        // No product has this barcode, so the SKU is tried, again regardless of case.
        s._onBarcode(QStringLiteral("rice"));
        QCOMPARE(toast.takeFirst(), (QVariantList{"Scanned · Rice", true}));
        // An unknown code adds nothing; the false marks the message as a failure.
        s._onBarcode(QStringLiteral("ZZ9"));
        QCOMPARE(toast.takeFirst(), (QVariantList{"No product with barcode or SKU \"ZZ9\"", false}));
        QCOMPARE(s.cart.size(), size_t(2));
        // "OIL", "oil" and "OIL " count as one SKU. With three products to choose from nothing is
        // added: the list is filtered by that SKU and the search text cleared, leaving the choice
        // to the user.
        s._onBarcode(QStringLiteral("oil"));
        QCOMPARE(toast.takeFirst(), (QVariantList{"3 products have SKU OIL — pick one", true}));
        QCOMPARE(s.skuFilter, QStringLiteral("OIL"));
        QCOMPARE(s.searchCtrl, QString());
        QCOMPARE(s.cart.size(), size_t(2));
    }
};

// Loading the catalogue, the search state and the slip text.
class PosScreenStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodeMovesToTheWorkerAbove300000()
    {
        // The last size that is decoded in place and the first that goes to the worker.
        for (const qsizetype size : {qsizetype(300000), qsizetype(300001)}) {
            QByteArray text = "{\"products\":[],\"customers\":[],\"pad\":\"";
            // Fills up to the wanted size, less the two characters that close the text.
            text += QByteArray(size - text.size() - 2, 'x');
            text += "\"}";
            QCOMPARE(catalogue_decode::characterCount(text), size);
            const auto decoded = QCoro::waitFor(catalogue_decode::decode(text));
            QVERIFY(decoded);
            QCOMPARE(catalogue_decode::lastRanOnWorker(), size > 300000);
        }
        // Counted in UTF-16 units, not in bytes: one for é and two for the emoji.
        QCOMPARE(catalogue_decode::characterCount(QByteArray("é😀")), qsizetype(3));
    }

    void damagedCacheIsSetAsideAndLoadingEnds()
    {
        TempAppDir dir;
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        // A text cut off in the middle, as JSON it cannot be parsed.
        PrefsStore::instance().setString(QString::fromLatin1(CacheFallback::kRetailCatalogue),
                                         QStringLiteral("{\"products\":[1,"));
        PosScreenState s;
        s.mounted = true;
        QCoro::waitFor(s._loadData());  // no network: the cache alone
        // A damaged cache must not leave the screen loading for ever; it ends with an empty list.
        QVERIFY(!s.loading);
        QCOMPARE(s.products->size(), size_t(0));
        // The text moves to a key of its own unchanged, so the next start does not stumble over it
        // again and its content is not lost.
        QVERIFY(!PrefsStore::instance().getString(QString::fromLatin1(CacheFallback::kRetailCatalogue)));
        QCOMPARE(PrefsStore::instance().getString(QString::fromLatin1(CacheFallback::kRetailCatalogueDamaged)),
                 std::optional<QString>(QStringLiteral("{\"products\":[1,")));
        s.mounted = false;
        Connectivity::resetForTest();
    }

    void typingPublishesResultsWithoutRebuilding()
    {
        CachedCatalogue cache;
        PosScreenState s;
        s.mounted = true;
        cache.load(s, catalogue({R"({"id":1,"name":"Salt"})", R"({"id":2,"name":"Sugar"})"}));
        // Both spies are made after the load, so its signals are not counted.
        QSignalSpy rebuilt(&s, &PosScreenState::changed);
        QSignalSpy results(&s, &PosScreenState::searchResultsChanged);
        s.setSearchText(QStringLiteral("s"));
        s.setSearchText(QStringLiteral("sa"));
        s.setSearchText(QStringLiteral("sal"));
        QCOMPARE(rebuilt.count(), 1);  // only empty -> not empty
        QCOMPARE(results.count(), 3);
        QCOMPARE(s.visibleProducts->size(), 1);
        // Kept to compare addresses, which shows whether a keystroke built a new index.
        const RetailSearchIndex* index = s.searchIndex.get();
        s.setSearchText(QStringLiteral("su"));
        QCOMPARE(s.searchIndex.get(), index);  // same list, same index
        // A new list does get an index of its own, and the index must point to the list now shown.
        cache.load(s, catalogue({R"({"id":1,"name":"Salt"})"}));
        QVERIFY(s.searchIndex->products() == s.products);
        s._recountSkus();
        s.mounted = false;
    }

    // A long list is indexed on a worker and swapped in with its list at
    // once: meanwhile every search answers from a whole index over its own
    // list, and an older build never replaces a newer list's index.
    void indexSwapsInWhole_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("stockShift");
        QTest::addColumn<bool>("newIndex");
        // The second column is added to the stock of each product. With new names the old index
        // would give wrong results, so a new one is needed.
        QTest::newRow("new names: a new index") << "pear" << 0 << true;
        // Names and SKUs stay the same and just the stock moves by 5. Nothing that is searched has
        // changed, so the existing index is kept and pointed at the new list.
        QTest::newRow("new stock: the index kept") << "apple" << 5 << false;
    }
    void indexSwapsInWhole()
    {
        QFETCH(QString, word);
        QFETCH(int, stockShift);
        QFETCH(bool, newIndex);
        // 3000 products with numbered names, so "2999" picks out one of them, and seven SKUs in
        // turn.
        auto big = [](const QString& w, int shift) {
            auto list = std::make_shared<RetailProductList>();
            for (int i = 0; i < 3000; ++i)
                list->push_back({{"id", i},
                                 {"name", w.toStdString() + " " + std::to_string(i)},
                                 {"sku", "S" + std::to_string(i % 7)},
                                 {"stock_quantity", i + shift}});
            return RetailProductListPtr(std::move(list));
        };
        PosScreenState s;
        s.mounted = true;
        s.products = big(QStringLiteral("apple"), 0);
        // The list was set directly; the search is what starts its indexing.
        s.setSearchText(QStringLiteral("apple 12"));
        QVERIFY(QTest::qWaitFor([&] { return !s.indexing(); }));
        // Holds the first index alive, so comparing with it later cannot be misled by a new index
        // at the same address.
        const auto first = s.searchIndex;
        QVERIFY(first && first->products() == s.products);
        QCOMPARE(s.searchResults->source, s.products);

        // Two new lists in a row: the first one's build is outdated at once.
        s.products = big(QStringLiteral("plum"), 0);
        s.setSearchText(QStringLiteral("apple 2"));
        const auto newest = big(word, stockShift);
        s.products = newest;
        // Searches made while builds may still be running. They may be answered from the first
        // list or the newest one, but not from the plum list in between.
        for (const char* typed : {"apple 1", "apple 2999", "pear 2999"}) {
            s.setSearchText(QString::fromLatin1(typed));
            // Whatever answers is a whole index over the list it was built for.
            QVERIFY(s.searchIndex->products() == s.searchResults->source);
            QVERIFY(s.searchResults->source == first->products() || s.searchResults->source == newest);
        }
        // Both builds back, the outdated one whenever it finished.
        QVERIFY(QTest::qWaitFor([&] { return !s.indexing(); }));
        QVERIFY(s.searchIndex->products() == newest);
        QCOMPARE(s.searchIndex != first, newIndex);
        QCOMPARE(s.searchResults->source, newest);
        s.setSearchText(word + QStringLiteral(" 2999"));
        QCOMPARE(json::textOf(json::member(s.searchResults->at(0), "name")), word + QStringLiteral(" 2999"));
        // For the restocked list this is 2999 + 5 = 3004, so the kept index must hand out the new
        // products and not those it was built from.
        QCOMPARE(json::member(s.searchResults->at(0), "stock_quantity").get<int>(), 2999 + stockShift);
        s.mounted = false;
    }

    // A catalogue prepared on the worker: indexed once, nothing at all when
    // it is the one shown, and swapped in whole.
    void preparedCatalogueSwapsInWhole()
    {
        // Catalogues that differ in their stock alone, which decides below whether a new index is
        // needed.
        auto big = [](int stock) {
            Json list = Json::array();
            for (int i = 0; i < 2500; ++i)
                list.push_back({{"id", i}, {"name", "rice " + std::to_string(i)}, {"stock_quantity", stock}});
            return Json{{"products", list}, {"customers", Json::array()}};
        };
        PosScreenState s;
        s.mounted = true;
        s._applyCatalogue(big(1));
        const auto shownIndex = s.searchIndex;
        QVERIFY(shownIndex->products() == s.products);

        // Compares a new copy of the same catalogue with what is shown. Since the content is
        // equal, there is neither an index to swap nor a text to store.
        auto same = QCoro::waitFor(catalogue_decode::prepare(big(1), s._shown(), true));
        QVERIFY(same.unchanged);
        QVERIFY(!same.index);
        QVERIFY(!same.text);  // nothing to write
        const auto list = s.products;
        s._applyPrepared(std::move(same));
        // The very same list object stays in place, so views that hold it have nothing to update.
        QVERIFY(s.products == list);

        // Started but not yet waited for, so the search below runs while the preparation is under
        // way and must be answered from the old list.
        auto task = catalogue_decode::prepare(big(2), s._shown(), true);
        s.setSearchText(QStringLiteral("rice 7"));  // typing goes on meanwhile
        QVERIFY(s.searchIndex == shownIndex && s.searchResults->source == list);
        auto restocked = QCoro::waitFor(std::move(task));
        // The stock differs, so there is a list to show and a text to store, but the searched
        // fields are the same and the index can stay.
        QVERIFY(!restocked.unchanged && restocked.sameSearch && restocked.text);
        s._applyPrepared(std::move(restocked));
        QVERIFY(s.products != list);
        // List and index belong together: the same index now names the new list as its own, and
        // the open search is answered from it too.
        QVERIFY(s.searchIndex == shownIndex && shownIndex->products() == s.products);
        QCOMPARE(s.searchResults->source, s.products);
        QCOMPARE(json::member(s.searchResults->at(0), "stock_quantity").get<int>(), 2);
        s.mounted = false;
    }

    // The cache's text made product by product is the catalogue's own text,
    // across the places where it is handed over in pieces.
    void cacheTextIsTheCataloguesText_data()
    {
        // A count of -1 stands for a missing list, as opposed to an empty one; both must be
        // written as an empty array.
        QTest::addColumn<int>("count");
        QTest::addColumn<Json>("customers");
        QTest::newRow("no list") << -1 << Json::array();
        QTest::newRow("empty") << 0 << Json::array();
        QTest::newRow("one, with customers") << 1 << Json::array({{{"id", 7}, {"name", "Asha"}, {"balance", 12.5}}});
        QTest::newRow("many pieces") << 3000 << Json::array({{{"id", 1}}, {{"id", 2}}});
    }
    void cacheTextIsTheCataloguesText()
    {
        QFETCH(int, count);
        QFETCH(Json, customers);
        Json products = Json::array();
        // Each field is a case where a second way of writing JSON could differ: text outside
        // ASCII, quotes to escape, a 2.0 that must keep its decimal, a nested object and a byte
        // that is not valid UTF-8.
        for (int i = 0; i < count; ++i)
            products.push_back({{"id", i},
                                {"name", "चावल \"basmati\" " + std::to_string(i)},
                                {"stock_quantity", 2.0},
                                {"extra", {{"kept", true}}},
                                {"note", std::string("bad \xff byte")}});
        RetailProductList list(products.begin(), products.end());
        const RetailProductListPtr shared =
            count < 0 ? nullptr : std::make_shared<const RetailProductList>(std::move(list));
        QByteArray text;
        // cacheText returns a function that passes its pieces to the sink given here. A piece is
        // just a view, so it is copied into the text at once.
        catalogue_decode::cacheText(shared, customers)(
            [&](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); });
        // Byte for byte the same as writing the catalogue in one go, so the two ways can stand in
        // for each other.
        QCOMPARE(text, json::dumpBytes(Json{{"products", products}, {"customers", customers}}));
        const auto back = json::parse(text);
        QVERIFY(back);
        QCOMPARE(json::member(*back, "products").size(), size_t(std::max(count, 0)));
    }

    // A view that shows an old result lets go of the old list on this thread,
    // maybe last: 50,000 products are then freed on the worker, not here; so
    // is an index. A worker that lets go last frees at once.
    void listsAndIndexesLetGoHereAreFreedOnTheWorker()
    {
        // The worker must be idle at the start, or leftover work from another test would pass for
        // the freeing checked below.
        QTRY_VERIFY(!background::busy());
        RetailProductList items;
        for (int i = 0; i < 3; ++i)
            items.push_back(J(kBag));
        RetailProductListPtr list = catalogue_decode::adoptList(std::move(items));
        auto index = catalogue_decode::makeIndex(list);
        RetailSearchResultPtr result = index->search(QStringLiteral("sugar"), std::nullopt);
        QCOMPARE(result->size(), 3);
        QVERIFY(result->source == list);

        // The index was held here alone, so letting go of it sends it to the worker. The list
        // lives on, held by both list and result.
        index.reset();
        QVERIFY(background::busy());
        QTRY_VERIFY(!background::busy());
        list.reset();
        QVERIFY(!background::busy());  // still shown
        // The result's source was the last hold on the list, so it is this reset, not the one of
        // list, that hands the products to the worker.
        result.reset();
        QVERIFY(background::busy());
        QTRY_VERIFY(!background::busy());

        RetailProductListPtr elsewhere = catalogue_decode::adoptList(RetailProductList{J(kBag)});
        // The pointer is moved into the thread, which leaves no hold on this side and makes the
        // thread the last owner. After the join, an idle worker shows that the list was freed
        // right there.
        std::thread([held = std::move(elsewhere)]() mutable { held.reset(); }).join();
        QVERIFY(!background::busy());
    }

    void skuCodes()
    {
        CachedCatalogue cache;
        PosScreenState s;
        cache.load(
            s,
            catalogue({R"({"id":1,"sku":"ab"})", R"({"id":2,"sku":"AB"})", R"({"id":3,"sku":"ab"})",
                       R"({"id":4,"sku":""})", R"({"id":5})", R"({"id":6,"sku":"Zed"})", R"({"id":7,"sku":"b"})"}));
        s._recountSkus();
        // Sorted without regard to case, yet "AB" and "ab" stay separate codes. Products with an
        // empty or missing SKU add no code.
        QCOMPARE(s.skuCodes, (QStringList{"AB", "ab", "b", "Zed"}));
        QCOMPARE(s.skuCounts.value(QStringLiteral("ab")), 2);
    }

    void layoutBreakpoints_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("panel");
        // The rows stand on either side of the limits: wide starts at 820 and the broader panel at
        // 1250.
        QTest::newRow("600") << 600.0 << true << false << 344.0;
        QTest::newRow("819") << 819.0 << false << false << 344.0;
        QTest::newRow("820") << 820.0 << false << true << 344.0;
        QTest::newRow("1249") << 1249.0 << false << true << 344.0;
        QTest::newRow("1250") << 1250.0 << false << true << 384.0;
    }
    void layoutBreakpoints()
    {
        QFETCH(double, width);
        QFETCH(bool, compact);
        QFETCH(bool, wide);
        QFETCH(double, panel);
        const PosLayout l = PosLayout::of(width);
        QCOMPARE(l.compact, compact);
        QCOMPARE(l.wide, wide);
        QCOMPARE(l.panelWidth, panel);
        // The drawer takes 86 % of the width up to 330. At 600 that would be 516, so the cap
        // applies there and in the wider rows.
        QCOMPARE(l.drawerWidth, std::min(0.86 * width, 330.0));
    }
};

// The slip text for the network printers' rolls.
class RetailSlipTextTest : public QObject {
    Q_OBJECT
    TempAppDir _dir;
private Q_SLOTS:
    // Runs before each test function, which matters because some of them store another shop or
    // clear it.
    void init()
    {
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Shah General Store"), QStringLiteral("4 Station Road, Pune"),
                                          QStringLiteral("9822001122"), QString()));
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
    }
    void cleanup() { Clock::reset(); }

    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("heads");
        QTest::addColumn<QString>("thanks");
        // The columns fill the roll exactly: 14 + 8 + 10 = 32. From 40 on, quantity and amount
        // take 10 and 12, and the item column gets the rest.
        QTest::newRow("32") << 32
                            << "ITEM          "
                               "     QTY"
                               "    AMOUNT"
                            << "  Thank you for your business!";
        QTest::newRow("40") << 40 << QString("ITEM").leftJustified(18) + "       QTY" + "      AMOUNT"
                            << "    Thank you for your business!";
        QTest::newRow("48") << 48 << QString("ITEM").leftJustified(26) + "       QTY" + "      AMOUNT"
                            << "          Thank you for your business!";
        // The closing line has 28 characters, so centring it on 64 puts (64 - 28) / 2 = 18 blanks
        // before it.
        QTest::newRow("64") << 64 << QString("ITEM").leftJustified(42) + "       QTY" + "      AMOUNT"
                            << QString(18, ' ') + "Thank you for your business!";
    }
    void widths()
    {
        QFETCH(int, width);
        QFETCH(QString, heads);
        QFETCH(QString, thanks);
        RetailSlipInput in;
        in.shop = BusinessInfo::stored();
        in.invoice = QStringLiteral("RTL-1");
        in.customerName = QStringLiteral("Walk-in Customer");
        // The amounts add up to the total: 20 × 2 = 40, 95 × 2.5 = 237.50 and the 12.50 of the
        // last line make 290. That last line has no name and an unreadable price, so its subtotal
        // alone counts.
        in.lines = J(R"([{"name":"Salt","price":20,"quantity":2,"unit_mode":"unit","unit_type":"packet"},
                         {"name":"Basmati Rice Premium Long Grain","price":95,"quantity":2.5,"unit_mode":"loose","unit_type":"bag"},
                         {"price":"x","subtotal":"12.5"}])");
        in.total = 290;
        in.paid = 300;
        in.change = 10;
        in.width = width;
        const QString text = retail_slip::buildSlipText(in);
        QVERIFY(text.startsWith(u'\n'));
        QVERIFY(text.endsWith(thanks + QStringLiteral("\n\n\n")));
        const QStringList lines = text.split(u'\n');
        QVERIFY(lines.contains(heads));
        // Guards the table itself: a heading typed with a blank too many would be found here.
        QCOMPARE(heads.size(), width);
        QVERIFY(lines.contains(QStringLiteral("Date: 05/03/2026   Time: 09:07")));
        // "2 Packets" fits the QTY column from 40 on; at 32 the line takes the long form.
        if (width >= 40)
            QVERIFY(lines.contains(QString("Salt").leftJustified(width - 22) + QString("2 Packets").rightJustified(10) +
                                   QString("40.00").rightJustified(12)));
        else
            QVERIFY(lines.contains(QString("  @ 20.00 / Packet").leftJustified(32 - 10 - 9 - 1) + " 2 Packets" +
                                   QString("40.00").rightJustified(10)));
        // On the wider rolls the rate has a line of its own below the item, while at 32 it shares
        // the line with quantity and amount.
        if (width >= 40)
            QVERIFY(lines.contains(QStringLiteral("  @ 20.00 / Packet")));
        // Rows of the totals give the amount the last 14 characters and the label the rest.
        QVERIFY(
            lines.contains(QString("Change Given:").leftJustified(width - 14) + QString("10.00").rightJustified(14)));
        QVERIFY(
            lines.contains(QString("Paid (cash):").leftJustified(width - 14) + QString("300.00").rightJustified(14)));
        QVERIFY(lines.contains(QString("Advance Credited:").leftJustified(width - 14) +
                               QString("10.00").rightJustified(14)));
        QVERIFY(!text.contains(QStringLiteral("Balance Due:")));
        // A line without a name prints "Item" and its subtotal.
        QVERIFY(text.contains(QStringLiteral("Item")));
        QVERIFY(text.contains(QStringLiteral("12.50")));
    }

    // Every discount that makes the total is printed, and nothing reads -0.00:
    // a credit sale of a discounted line.
    void discountsArePrinted_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("32") << 32;
        QTest::newRow("48") << 48;
    }
    void discountsArePrinted()
    {
        QFETCH(int, width);
        RetailSlipInput in;
        in.shop = BusinessInfo::stored();
        in.invoice = QStringLiteral("RTL-2");
        // 40 × 2.5 - 10 = 90 and 20 for the salt, less the bill's discount of 5, make the 105 due.
        // The salt has a discount of 0, which must not be printed.
        in.lines =
            J(R"([{"name":"Tomatoes","price":40,"quantity":2.5,"discount":10,"unit_mode":"loose","unit_type":"kg"},
                         {"name":"Salt","price":20,"quantity":1,"discount":0,"unit_mode":"unit","unit_type":"packet"}])");
        in.billDiscount = 5;
        in.total = 105;
        in.totalDue = 105;
        in.method = QStringLiteral("credit");
        in.width = width;
        const QString text = retail_slip::buildSlipText(in);
        const QStringList lines = text.split(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("  Discount -10.00")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Discount -")), 1);  // none for the line without one
        QVERIFY(text.contains(QStringLiteral("90.00")));
        QVERIFY(lines.contains(QString("Discount:").leftJustified(width - 14) + QString("-5.00").rightJustified(14)));
        // On credit the row reads "Amount Paid:" without a method, and nothing received is still
        // stated as 0.00.
        QVERIFY(lines.contains(QString("Amount Paid:").leftJustified(width - 14) + QString("0.00").rightJustified(14)));
        // A zero that is negated for printing could come out with a minus sign; "-10.00" and
        // "-5.00" do not contain this text.
        QVERIFY2(!text.contains(QStringLiteral("-0.00")), qPrintable(text));
    }

    void controlCharactersAreStripped()
    {
        // Escape characters are put into each text that reaches the slip: shop, invoice, customer,
        // mobile, item name and unit. On a printer they could act as commands.
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Shop\x1b"
                                                         "p\x07"),
                                          QString(), QString(), QString()));
        RetailSlipInput in;
        in.shop = BusinessInfo::stored();
        in.invoice = QStringLiteral("INV\x1d"
                                    "V1");
        in.customerName = QStringLiteral("Asha\r\x7f");
        // The literal is split so that the escape ends at the zero and does not take in the digits
        // after it. QStringLiteral knows its length, so the text goes on past the zero character.
        in.mobile = QStringLiteral("98\x00"
                                   "22");
        in.lines = J(R"([{"name":"Salt\u001b@\u001dV","price":1,"quantity":1,"unit_type":"bag\u0010"}])");
        in.width = 32;
        const QString text = retail_slip::buildSlipText(in);
        // The line break is the one control character that a slip may contain; 0x7F is checked
        // separately because it lies above the blank.
        for (const QChar c : text)
            QVERIFY2(c == u'\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7F),
                     qPrintable(QString::number(c.unicode())));
    }

    void longFormsAndHeader()
    {
        // Without a shop the title takes the place of the name, centred: (32 - 11) / 2 gives 10
        // blanks when rounded down.
        QCoro::waitFor(BusinessInfo::clear());
        RetailSlipInput in;
        in.shop = BusinessInfo::stored();
        // "OFFLINE-" and 36 characters make 44, and "Inv: " brings the line to 49, beyond the
        // roll's 32. An invoice number is left whole even so.
        in.invoice = QStringLiteral("OFFLINE-") + QString(36, u'a');
        in.lines = J(R"([{"name":"Salt Crystal 1","price":1,"quantity":1,"unit_type":"kg"},
                         {"name":"Salt Crystals","price":1,"quantity":1,"unit_type":"kg"}])");
        in.width = 32;
        const QStringList lines = retail_slip::buildSlipText(in).split(u'\n');
        QVERIFY(lines.contains(QString(10, u' ') + QStringLiteral("TAX INVOICE")));
        QVERIFY(lines.contains(QStringLiteral("Inv: OFFLINE-") + QString(36, u'a')));  // 49 characters, not cut
        // 14 characters take the long form; 13 stay on one line.
        QVERIFY(lines.contains(QStringLiteral("Salt Crystal 1")));
        // The item column is 14 wide and keeps a blank before the quantity, so 13 characters are
        // the longest name that shares its line.
        QVERIFY(lines.contains(QString("Salt Crystals").leftJustified(14) + QString("1 Kg").rightJustified(8) +
                               QString("1.00").rightJustified(10)));
        QVERIFY(lines.contains(QStringLiteral("  @ 1.00 / Kg")));
    }
};

// As the test classes are declared in a .cpp, their moc output is included at the end, once the
// classes are complete.
POS_TEST_CLASS(RetailCartRulesTest)
POS_TEST_CLASS(RetailBarcodeScannerTest)
POS_TEST_CLASS(PosScreenStateTest)
POS_TEST_CLASS(RetailSlipTextTest)
#include "test_retail_sale_model.moc"
