/*
 * Exercises the kitchen order ticket (KOT) from stored cart lines to its result: the text layout,
 * the bytes a printer receives, the choice of output and the bookkeeping afterwards. The first
 * tests call the layout functions directly with a fixed snapshot and time. The later ones build a
 * fixture with a selected ticket, a scripted server and local fake printers, run a send and
 * compare the recorded signals with the cart, the serial number and the pushes. A second class
 * covers how the printer list is loaded, saved, extended and cut. Many settings are static, so
 * tests reset what they change.
 */
#include "order_fixture.h"
#include "platform/alert_sound.h"
#include "platform/recording_printer_service.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "printing/print_errors.h"
#include "printing/printer_paper.h"
#include "printing/usb_kot_printer.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/res_printer_settings.h"
#include "support/fake_printer.h"
#include "support/json_text.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString KitchenOutputT1 = QStringLiteral("T-1");
const QByteArray kInit("\x1B\x40", 2);
// The length is given because the code ends in a zero byte, which a plain C string would take as
// its end.
const QByteArray kPartialCut("\x1D\x56\x42\x00", 4);
const QByteArray kFullCut("\x1D\x56\x41\x00", 4);

// Four lines, one for each case of what is still due. Paneer has 3 ordered and 1 sent, so 2 are
// due; Water is held back by "(NK)" in its SKU; the combo has no sent_qty, so its whole 1 is due;
// Tea has 2 of 2 sent and nothing due. Tests refer to these by index, so changing the order breaks
// them.
Json ticketLines()
{
    return J(R"j([
      {"id":1,"name":"Paneer Tikka","variant":"Half","sku":"PT","price":250,"qty":3,"sent_qty":1,"notes":"less spicy"},
      {"id":2,"name":"Water","sku":"W (NK)","price":20,"qty":1},
      {"id":3,"name":"Family Feast Combo Meal Deluxe!","variant":"Combo Deal","price":499,"qty":1,
       "comboItemsText":"2 x Veg Burger + 1 x Coke"},
      {"id":4,"name":"Tea","price":30,"qty":2,"sent_qty":2}])j");
}

// The port is stored as text, the same form the server's printer entries use further down. The
// address is loopback, so jobs stay on this machine.
Json printer(const char* name, quint16 port)
{
    return Json{{"name", name}, {"ip", "127.0.0.1"}, {"port", json::toStd(QString::number(port))}};
}

// An order screen model with ticket T-1 selected, and what it reports.
struct KitchenFixture : OrderFixture {
    QStringList errors;
    // One entry per kotSent signal: the items reported and the name of the output they went to.
    QList<QPair<QList<KotSentItem>, QString>> sent;
    QList<QPair<QString, quint32>> messages;
    // Counts the requests to pick a printer, which is how a test sees that nothing was sent yet.
    int chooserWanted = 0;

    // The static settings are reset before make() builds the model, so it starts without a serial
    // or default from an earlier test. The ticket is filled before it is selected, and the signals
    // are connected last, so the lists hold what the test itself causes.
    KitchenFixture()
    {
        KotSettings::resetForTest();
        KotDefaultPrinter::resetForTest();
        KitchenOutput::setPushRetryForTest(50);
        make();
        s().masterCarts.set(KitchenOutputT1, ticketLines());
        s().selectedTable.select(KitchenOutputT1);
        auto& k = model->kitchen();
        QObject::connect(&s(), &ResPosScreenState::errorModal, &s(), [this](const QString& t) { errors << t; });
        QObject::connect(&s(), &ResPosScreenState::message, &s(),
                         [this](const QString& t, quint32 c, int) { messages << qMakePair(t, c); });
        QObject::connect(&k, &KitchenOutput::kotSent, &k,
                         [this](const QList<KotSentItem>& items, const QString& p) { sent << qMakePair(items, p); });
        QObject::connect(&k, &KitchenOutput::kotPrinterChoiceWanted, &k, [this] { ++chooserWanted; });
    }
    // Both values are static and would reach the next test. Restoring them in the destructor also
    // works when a failed QCOMPARE returns early.
    ~KitchenFixture()
    {
        KitchenOutput::setPushRetryForTest(0);
        RequestFrame::setTimeoutScaleForTest(1);
    }
    KitchenOutput& kitchen() { return model->kitchen(); }
    // Blocks until the send has finished, so a test can check the outcome on its next line. Tests
    // that need two sends under way at once call printReceipt() directly.
    void kot() { QCoro::waitFor(kitchen().printReceipt(QStringLiteral("KOT"))); }
    // Reads the cart afresh on each call and returns a copy, so a line fetched before a send does
    // not show the new sent_qty. The index must exist.
    Json line(size_t i) { return s().masterCarts.linesOf(KitchenOutputT1)[i]; }
};
}  // namespace

class KitchenOutputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // At 32 columns the item column takes 24 and the quantity 8, right-aligned. Names break after
    // 22 characters, even inside a word: "Paneer Tikka (Half) [PT]" has 24, so "T]" moves to the
    // next line. The heading has 15 characters and gets (32 - 15) / 2 = 8 spaces. Water and Tea
    // are absent because nothing of them is due.
    void textAt32()
    {
        KotSnapshot snap{KitchenOutputT1, ticketLines(), J(R"({"name":"Asha","mobile":"98450"})")};
        // The time is passed in, so the date line can be compared exactly. A one-digit day, month
        // and hour show the zero padding.
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5));
        const QString text = KitchenOutput::kotText(snap, 7, 32, true, at);
        const QString expected = QStringLiteral("\n"
                                                "================================\n"
                                                "        *** KOT - 7 ***\n"
                                                "================================\n"
                                                "Table/Type: T-1\n"
                                                "Date: 07/03/2026   Time: 09:05\n"
                                                "Customer: Asha (98450)\n"
                                                "--------------------------------\n"
                                                "ITEM                         QTY\n"
                                                "--------------------------------\n"
                                                "Paneer Tikka (Half) [P         2\n"
                                                "T]\n"
                                                "  * less spicy\n"
                                                "Family Feast Combo Mea         1\n"
                                                "l Deluxe!\n"
                                                "  > 2 x Veg Burger\n"
                                                "  > 1 x Coke\n"
                                                "--------------------------------\n"
                                                "\n\n\n");
        QCOMPARE(text, expected + QString::fromLatin1(kPartialCut));
    }

    // The wider paper leaves 40 columns for the item and 8 for the quantity. The text opens with a
    // line break, so lines[0] is empty and the heading is lines[2], indented by (48 - 15) / 2 =
    // 16.
    void textAt48()
    {
        KotSnapshot snap{QStringLiteral("Delivery #3"), ticketLines(), J(R"({"name":"Walk-in Customer"})")};
        const QStringList lines =
            KitchenOutput::kotText(snap, 7, 48, false, QDateTime(QDate(2026, 12, 13), QTime(23, 59))).split('\n');
        QCOMPARE(lines[2], QString(16, ' ') + "*** KOT - 7 ***");
        // The number is dropped from "Delivery #3" in the printed table line.
        QCOMPARE(lines[4], QStringLiteral("Table/Type: Delivery"));
        QCOMPARE(lines[5], QStringLiteral("Date: 13/12/2026   Time: 23:59"));
        // Without a mobile number the customer line has no brackets.
        QCOMPARE(lines[6], QStringLiteral("Customer: Walk-in Customer"));
        QCOMPARE(lines[8], QStringLiteral("ITEM").leftJustified(40) + "     QTY");
        // SKU off: no suffix; the name fits in 38.
        QCOMPARE(lines[10], QStringLiteral("Paneer Tikka (Half)").leftJustified(40) + "       2");
        // Index 12, not 11, because the note of the first item takes a line of its own. The name
        // has 31 characters and stays whole here, while it was broken at 32 columns.
        QCOMPARE(lines[12], QStringLiteral("Family Feast Combo Meal Deluxe!").leftJustified(40) + "       1");
    }

    // The heading has 20 characters on a 12-column line, so centring would give a negative indent.
    // It must print whole with no indent. The empty snapshot also shows the fallback for a ticket
    // without a table.
    void headingLongerThanTheLine()
    {
        const QString text =
            KitchenOutput::kotText(KotSnapshot{}, 123456, 12, true, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QCOMPARE(text.split('\n')[2], QStringLiteral("*** KOT - 123456 ***"));
        QCOMPARE(text.split('\n')[4], QStringLiteral("Table/Type: N/A"));
    }

    // Outside fields lose their control codes before layout; the layout's own codes reach the printer.
    void fieldsAreCleanedCodesKept()
    {
        KotSnapshot snap{QStringLiteral("T\x1B"
                                        "p1"),
                         J(R"([{"id":1,"name":"Dal\u001bE\u0001","qty":1,"notes":"no\u001dVA onion",
                                                             "comboItemsText":"1 x Ro\u001bti"}])"),
                         J(R"({"name":"Ra\u001bvi"})")};
        const QString text = KitchenOutput::kotText(snap, 1, 32, true, Clock::now());
        // The last 4 characters are the cut code, which holds control codes by design, so they are
        // left out. In the rest, a line break is the one code below 0x20 that may remain.
        for (const QChar c : text.chopped(4))
            QVERIFY2(c == '\n' || c.unicode() >= 0x20, qPrintable(text));
        // A control code between letters becomes a space and the letter after it stays as plain
        // text: "Dal", ESC, "E" prints as "Dal E".
        QVERIFY(text.contains("Dal E"));
        QVERIFY(text.contains("  * no VA onion"));
        QVERIFY(text.contains("  > 1 x Ro ti"));
        QVERIFY(text.endsWith(QString::fromLatin1(kPartialCut)));
    }

    // Names and notes from anywhere print as they read, within the line and
    // bounded: no directional control, no line wider than the paper.
    void oddText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("printed");  // a piece the KOT holds
        QTest::addColumn<int>("layout");
        // The layout travels through the table as an int and is cast back to KotLayout in the
        // test.
        const int order = int(KotLayout::OrderScreen), board = int(KotLayout::TableBoard);
        // 6 + 11082 = 11088 characters, far above the 1000 allowed for a whole ticket, so the note
        // has to be shortened. It starts with "extra" because the beginning must survive.
        const QString longNote = QStringLiteral("extra ") + QString(11082, QLatin1Char('x'));
        QTest::newRow("long note, order screen") << "Dal" << longNote << "extra" << order;
        QTest::newRow("long note, board") << "Dal" << longNote << "extra" << board;
        QTest::newRow("long name") << QString(5000, QLatin1Char('n')) << "" << "nnnn" << order;
        // The control character must go while the letters after it stay in their stored order.
        QTest::newRow("right-to-left override") << QString::fromUtf8("\u202EEVIL") << "" << "EVIL" << order;
        QTest::newRow("override on the board") << QString::fromUtf8("\u202EEVIL") << "" << "EVIL" << board;
        QTest::newRow("isolates in the note")
            << "Dal" << QString::fromUtf8("\u2067no\u2069 \u2066onion\u2069") << "no onion" << order;
        // Shows that the clean-up does not strip ordinary text outside Latin script, nor the marks
        // that belong to it.
        QTest::newRow("Devanagari") << QString::fromUtf8("पनीर टिक्का") << QString::fromUtf8("कम तीखा")
                                    << QString::fromUtf8("कम तीखा") << order;
    }
    void oddText()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QString, printed);
        QFETCH(int, layout);
        Json line{{"id", 1}, {"name", json::toStd(name)}, {"qty", 1}, {"notes", json::toStd(notes)}};
        KotSnapshot snap{KitchenOutputT1, Json::array({line}), Json()};
        const int width = 32;
        const QString text = KitchenOutput::kotText(snap, 1, width, false, QDateTime(QDate(2026, 1, 1), QTime(9, 0)),
                                                    KotLayout(layout));
        QVERIFY(text.contains(printed));
        // The two ranges are the bidirectional embeddings and overrides (U+202A to U+202E) and the
        // isolates (U+2066 to U+2069). Either could make a printed line read in another order than
        // it is stored.
        for (const QChar c : text)
            QVERIFY2(!(c.unicode() >= 0x202A && c.unicode() <= 0x202E) &&
                         !(c.unicode() >= 0x2066 && c.unicode() <= 0x2069),
                     qPrintable(QString::number(c.unicode(), 16)));
        // Each printed line fits the paper's columns once the layout's own codes are left out.
        static const QRegularExpression codes(QStringLiteral("\x1B(a|!).|\x1D\x56\x42."));
        // Each line is a copy, since the codes are cut out of it before measuring; they take up no
        // columns on paper. displayWidth() is used because the number of characters in a string
        // can differ from the columns it fills.
        for (QString l : text.split(QLatin1Char('\n'))) {
            l.remove(codes);
            QVERIFY2(PrinterPaper::displayWidth(l) <= width, qPrintable(l.left(60)));
        }
        // The width check alone would pass a long note wrapped over hundreds of lines, so the
        // total length is bounded as well.
        QVERIFY2(text.size() < 1000, qPrintable(QString::number(text.size())));
    }

    // The due lines as the "KOT Sent" dialog lists them, read from stored lines
    // whose numbers may arrive as text.
    void collectDueReadsStoredLines()
    {
        // Quantities given as text still subtract: "3" - "1" = 2. The bare 7 is not a line and
        // must be skipped without stopping the read, or the Meal after it would be lost.
        const Json lines = J(R"j([
          {"id":1,"name":"Dal","variant":"Half","qty":"3","sent_qty":"1"},
          {"id":2,"name":"Water","sku":"W (NK)","qty":2},
          {"id":3,"name":"Tea","size":"Large","qty":2,"sent_qty":2},
          7,
          {"id":4,"name":"Meal","qty":2,"comboItemsText":"1 x Roti"}])j");
        const QList<KotSentItem> due = KitchenOutput::collectDue(lines, true);
        QCOMPARE(due.size(), 2);
        QCOMPARE(due[0].name, QStringLiteral("Dal (Half)"));
        QCOMPARE(due[0].qty, 2);
        QCOMPARE(due[1].name, QStringLiteral("Meal"));
        // Combo parts are multiplied by the quantity due: "1 x Roti" in a meal ordered twice gives
        // 2 x Roti.
        QCOMPARE(due[1].comboLines.value(), QStringList{QStringLiteral("  > 2 x Roti")});
    }

    void displayNames_data()
    {
        QTest::addColumn<Json>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("variant") << J(R"({"name":"Dal","variant":"Half"})") << "Dal (Half)";
        // BASE and Standalone name the plain item, so they add no bracket. The upper case shows
        // that the comparison ignores case.
        QTest::newRow("base in any case") << J(R"({"name":"Dal","variant":"BASE"})") << "Dal";
        QTest::newRow("standalone") << J(R"({"name":"Dal","variant":"Standalone"})") << "Dal";
        // The size stands in for the variant, so this row has no variant at all.
        QTest::newRow("size when no variant") << J(R"({"name":"Dal","size":"Large"})") << "Dal (Large)";
    }
    void displayNames()
    {
        QFETCH(Json, line);
        QTEST(cart::lineDisplayName(line), "name");
    }

    // Only unsent kitchen quantities go on the wire, inside ESC @ ... GS V A 0; the push carries the new sent_qty.
    void bytesOnTheWire()
    {
        KitchenFixture f;
        f.okPush();
        // The fake printer has to exist before the list is built, because its port goes into the
        // entry.
        FakePrinter fake;
        f.usePrinters(Json::array({printer("Kitchen", fake.port())}));
        // Without a default the KOT would ask for a printer instead of sending.
        QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[0]));
        QVERIFY(f.kitchen().hasUnsentKotItems());
        f.kot();
        QVERIFY(fake.waitForJobs(1));
        const QByteArray job = fake.jobs().first();
        QVERIFY(job.startsWith(kInit));
        QVERIFY(job.endsWith(kPartialCut + kFullCut));
        // The job is 2 bytes of init, the text, then two cuts of 4 bytes. Starting at 2 and taking
        // size - 6 bytes removes the init and the full cut, so the partial cut is still at the end
        // of this text.
        const QString text = QString::fromUtf8(job.mid(2, job.size() - 6));
        QVERIFY(text.contains("*** KOT - 1 ***"));
        // The 80 mm roll unless one is saved: 48 characters.
        QVERIFY(text.contains(QStringLiteral("Paneer Tikka (Half) [PT]").leftJustified(40) + "       2\n"));
        QVERIFY(!text.contains("Water"));
        QVERIFY(!text.contains("Tea"));
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent[0].second, QStringLiteral("Kitchen"));
        QCOMPARE(f.sent[0].first.size(), 2);
        // The report carries the 2 that were due, not the 3 ordered, while the cart line below
        // rises to the full 3.
        QCOMPARE(f.sent[0].first[0].qty, 2);
        QCOMPARE(f.sent[0].first[1].comboLines.value(), QStringList({"  > 2 x Veg Burger", "  > 1 x Coke"}));
        QCOMPARE(f.line(0)["sent_qty"], Json(3));
        QCOMPARE(f.line(1).contains("sent_qty"), false);  // (NK) never marked
        QVERIFY(f.model->kitchen().showKotAnimation());
        // The push is waited for, since it need not have reached the server when kot() returns.
        QVERIFY(ui::waitUntil([&] { return f.pushes() >= 1; }));
        QCOMPARE(f.pushBody(0)["carts"]["T-1"][0]["sent_qty"], Json(3));
        QCOMPARE(KotSettings::lastSerialToday(), 1);
        // Nothing new: the next KOT says so and sends nothing.
        QVERIFY(!f.kitchen().hasUnsentKotItems());
        f.kot();
        QCOMPARE(f.errors, QStringList({"No new items to send to Kitchen."}));
        // Gives an unwanted second job time to arrive; without the pause the count could be read
        // too early and pass.
        QTest::qWait(100);
        QCOMPARE(fake.jobs().size(), 1);
    }

    // Printing and sending to the device each refuse an empty cart with their own wording.
    // Comparing the whole list also shows that neither reports twice.
    void emptyTicket()
    {
        KitchenFixture f;
        f.s().masterCarts.set(KitchenOutputT1, Json::array());
        f.kot();
        QCoro::waitFor(f.kitchen().sendKotToDevice());
        QCOMPARE(f.errors, QStringList({"Cart is empty! Nothing to print.", "Cart is empty! Nothing to send."}));
    }

    void twoQuickTapsOneConnection()
    {
        KitchenFixture f;
        f.okPush();
        FakePrinter fake;
        f.usePrinters(Json::array({printer("Kitchen", fake.port())}));
        QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[0]));
        // The tasks are not awaited, so the second tap comes while the first is still sending. It
        // must end without a job, a number or a report of its own.
        f.kitchen().printReceipt(QStringLiteral("KOT"));
        f.kitchen().printReceipt(QStringLiteral("KOT"));
        QVERIFY(fake.waitForJobs(1));
        QVERIFY(ui::waitUntil([&] { return f.sent.size() == 1; }));
        // Time for a second job to turn up, so that the counts below mean something.
        QTest::qWait(150);
        QCOMPARE(fake.jobs().size(), 1);
        QCOMPARE(KotSettings::lastSerialToday(), 1);
        QCOMPARE(f.sent.size(), 1);
    }

    // A refused printer: the reason in words, nothing marked, the number given back.
    void refusedPrinter()
    {
        KitchenFixture f;
        RefusingPort refusing;
        f.usePrinters(Json::array({printer("Kitchen", refusing.port())}));
        QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[0]));
        f.kot();
        QCOMPARE(f.errors, QStringList({"Kitchen failed: " + printerrors::kRefused()}));
        // Still the 1 from ticketLines(). With the quantity left as due, the same items can be
        // sent again once the printer works.
        QCOMPARE(f.line(0)["sent_qty"], Json(1));
        QCOMPARE(f.sent.size(), 0);
        QCOMPARE(KotSettings::lastSerialToday(), 0);
        QCOMPARE(f.pushes(), 0);
        // The running mark must be cleared after a failure too, or the next KOT for this key would
        // count as a repeated tap.
        QVERIFY(!KotDefaultPrinter::isRunning(f.kitchen().sendKey()));
    }

    // A printer that takes the connection and drops it at once: never marked sent unless the bytes went out.
    void droppedConnection()
    {
        KitchenFixture f;
        f.okPush();
        QTcpServer dropper;
        QVERIFY(dropper.listen(QHostAddress::LocalHost));
        QObject::connect(&dropper, &QTcpServer::newConnection, &dropper, [&dropper] {
            // Takes the waiting connections in a loop, since one signal may stand for several.
            // abort() closes at once, without a normal shutdown.
            while (QTcpSocket* c = dropper.nextPendingConnection())
                c->abort();
        });
        f.usePrinters(Json::array({printer("Kitchen", dropper.serverPort())}));
        QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[0]));
        f.kot();
        // The line starts at 1 sent, so 3 means it was marked. Timing decides whether the bytes
        // leave before the drop, so the test accepts both outcomes and requires that the cart,
        // report, error and number agree.
        const bool marked = f.line(0)["sent_qty"] == Json(3);
        // Either it went out (and is marked, numbered, reported) or it failed (and none of that).
        QCOMPARE(marked, f.sent.size() == 1);
        QCOMPARE(marked, f.errors.isEmpty());
        QCOMPARE(KotSettings::lastSerialToday(), marked ? 1 : 0);
    }

    void routingOrder()
    {
        // USB on: the USB printer, even with network printers and a default.
        {
            KitchenFixture f;
            f.okPush();
            auto rec = std::make_unique<RecordingPrinterService>();
            // Ownership moves to Printers on the next line, so this plain pointer is the way to
            // read the recorded jobs. It must not be used after resetForTest() at the end of the
            // block.
            auto* raw = rec.get();
            Printers::setService(std::move(rec));
            PrefsStore::instance().setString("usb_printer_url", "usb://k");
            PrefsStore::instance().setString("usb_printer_name", "Bill USB");
            QCoro::waitFor(UsbKotPrinter::setEnabled(true));
            FakePrinter fake;
            f.usePrinters(Json::array({printer("Kitchen", fake.port())}));
            QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[0]));
            f.kot();
            QCOMPARE(raw->jobsOf(RecordingPrinterService::Job::Direct).size(), 1);
            QCOMPARE(f.sent.size(), 1);
            QCOMPARE(f.sent[0].second, QStringLiteral("Bill USB"));
            // The network printer is given time to receive a job before the test says it got none.
            QTest::qWait(100);
            QCOMPARE(fake.jobs().size(), 0);
            Printers::resetForTest();
        }
        // No printers: the kitchen display, no number taken, the tone.
        {
            KitchenFixture f;
            f.okPush();
            auto sound = AlertSounds::record();
            f.kot();
            QCOMPARE(f.sent.size(), 1);
            QCOMPARE(f.sent[0].second, QStringLiteral("Kitchen Display"));
            // On the display route the reported item has no combo lines, unlike the printed route,
            // where they are filled in.
            QVERIFY(!f.sent[0].first[0].comboLines);
            QCOMPARE(sound->systemAlerts, 1);
            QCOMPARE(KotSettings::lastSerialToday(), 0);
            AlertSounds::resetForTest();
        }
        // Printers without a default (or a default no longer listed): the chooser, nothing taken yet.
        {
            KitchenFixture f;
            f.usePrinters(Json::array({printer("Kitchen", 9)}));
            QCoro::waitFor(KotDefaultPrinter::set(printer("Gone", 10)));
            f.kot();
            QCOMPARE(f.chooserWanted, 1);
            QCOMPARE(KotSettings::lastSerialToday(), 0);
        }
    }

    // The legacy address nobody configured is shown but never sent to.
    void unconfiguredPrinterSaysSo()
    {
        KitchenFixture f;
        // The 404 leaves the list to the fallback, a single entry with the built-in address that
        // is marked as unconfirmed.
        f.server.on("GET", "/api/res/printers", ScriptedServer::Reply{404, "{}"});
        QCoro::waitFor(f.model->printerSettings().loadPrinterSettings());
        QCOMPARE(f.printerList().size(), size_t(1));
        QCOMPARE(f.printerList()[0]["ip"], Json(ResPrinterSettings::kDefaultIp));
        QVERIFY(f.model->printerSettings().printersUnconfirmed());
        f.kot();
        QCOMPARE(f.chooserWanted, 1);
        // Picking the shown entry by its index gets past the chooser, so the send itself has to
        // refuse the address, before a number is taken.
        QCoro::waitFor(f.kitchen().printKotTo(0));
        QCOMPARE(f.errors, QStringList({KitchenOutput::notConfiguredText()}));
        QCOMPARE(KotSettings::lastSerialToday(), 0);
        // The cash drawer follows the same rule, but reports through a message and not the error
        // list.
        QCoro::waitFor(f.kitchen()._openCashTill());
        QCOMPARE(f.messages.last().first,
                 QStringLiteral("Could not open till: no printer is set up for the cash drawer."));
    }

    void deviceSuccessOnlyWhenDelivered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::newRow("delivered") << 200 << 0 << false;
        QTest::newRow("refused") << 500 << 0 << false;
        // 1500 ms is well past the shortened limit of 300 ms, so this reply counts as undelivered
        // although its status is 200.
        QTest::newRow("slow") << 200 << 1500 << false;
        QTest::newRow("dropped reply") << 200 << 0 << true;
    }
    void deviceSuccessOnlyWhenDelivered()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        KitchenFixture f;
        // Set after the fixture is made; its destructor puts the scale back to 1.
        RequestFrame::setTimeoutScaleForTest(0.05);  // 6 s -> 300 ms
        ScriptedServer::Reply reply{status, R"({"status":true})"};
        reply.delayMs = delayMs;
        reply.drop = drop;
        f.server.on("POST", "/api/res/sync-live-cart", reply);
        auto sound = AlertSounds::record();
        QCoro::waitFor(f.kitchen().sendKotToDevice());
        // A good status is not enough: the reply must also be on time and arrive. The checks below
        // follow from this one value.
        const bool delivered = status == 200 && delayMs == 0 && !drop;
        QCOMPARE(f.sent.size(), delivered ? 1 : 0);
        QCOMPARE(sound->systemAlerts, delivered ? 1 : 0);
        QCOMPARE(f.model->kitchen().showKotAnimation(), delivered);
        // A ticket that did not get through stays listed as pending, because its sent_qty has
        // already been raised and the cart alone would not show the failure.
        QCOMPARE(f.s().pendingKotStatus.contains(KitchenOutputT1), !delivered);
        QCOMPARE(f.line(0)["sent_qty"], Json(3));  // kept locally either way
        if (!delivered) {
            QCOMPARE(f.messages.size(), 1);
            QCOMPARE(f.messages[0].second, ResPosScreenState::kOrange);
            // A failure is reported after the tries are used up. The fixture's short retry setting
            // keeps this quick.
            QVERIFY(f.server.count("POST", "/api/res/sync-live-cart") >= KitchenOutput::kPushTries);
        }
        // The busy flag must be cleared after success and failure alike.
        QVERIFY(!f.model->kitchen().sendingToDevice());
        AlertSounds::resetForTest();
    }

    // The pulse goes to the first printer only, and nothing else goes with it.
    void drawerPulse()
    {
        KitchenFixture f;
        FakePrinter first, second;
        f.usePrinters(Json::array({printer("Counter", first.port()), printer("Kitchen", second.port())}));
        // The default is the second printer on purpose: the drawer must go by list position and
        // ignore the KOT default.
        QCoro::waitFor(KotDefaultPrinter::set(f.printerList()[1]));
        QCoro::waitFor(f.kitchen()._openCashTill());
        QVERIFY(first.waitForJobs(1));
        // The length is given because the pulse contains zero bytes. Comparing the whole job shows
        // that no init, text or cut is sent along.
        QCOMPARE(first.jobs().first(), QByteArray("\x1B\x70\x00\x19\xFA\x1B\x70\x01\x19\xFA", 10));
        QTest::qWait(100);
        QCOMPARE(second.jobs().size(), 0);
        QCOMPARE(f.messages.size(), 0);
        // A refused drawer printer: the reason, in red.
        RefusingPort refusing;
        f.usePrinters(Json::array({printer("Counter", refusing.port())}));
        QCoro::waitFor(f.kitchen()._openCashTill());
        QCOMPARE(f.messages.last(),
                 qMakePair("Could not open till: " + printerrors::kRefused(), ResPosScreenState::kRed));
        // The legacy address the operator did set is used.
        FakePrinter legacy;
        // These two keys hold the legacy address. The list key is removed after them because a
        // stored list, even an empty one, would be used instead.
        PrefsStore::instance().setString("printer_ip", "127.0.0.1");
        PrefsStore::instance().setString("printer_port", QString::number(legacy.port()));
        PrefsStore::instance().remove(QString::fromLatin1(ResPrinterSettings::kKey));
        // Read as the shown legacy printer, then taken off the list: the list is empty.
        QCoro::waitFor(f.model->printerSettings().loadPrinterSettings());
        QCoro::waitFor(f.model->printerSettings().deletePrinter(0));
        QVERIFY(f.printerList().empty());
        // The list is empty by now, yet the pulse arrives, because this address was set in the
        // preferences. In unconfiguredPrinterSaysSo() the address was just the built-in one and
        // was refused.
        QCoro::waitFor(f.kitchen()._openCashTill());
        QVERIFY(legacy.waitForJobs(1));
    }
};

// Covers the printer list itself, without sending a KOT: what is accepted from the store, how the
// server's list replaces it, and what adding and deleting change around it.
class ResPrinterSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The list is normally stored as JSON text. Text that does not parse or holds no printer
    // entries counts as an empty list, while a real array is read as well as text.
    void storedListThatIsNotPrinters_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<size_t>("count");
        QTest::newRow("object") << Json("{\"a\":1}") << size_t(0);
        QTest::newRow("array of numbers") << Json("[1,2]") << size_t(0);
        QTest::newRow("not json") << Json("[{") << size_t(0);
        QTest::newRow("raw array") << J(R"([{"name":"K","ip":"127.0.0.1"}])") << size_t(1);
        QTest::newRow("empty array: no fallback") << Json("[]") << size_t(0);
    }
    void storedListThatIsNotPrinters()
    {
        QFETCH(Json, stored);
        OrderFixture f;
        f.make();
        PrefsStore::instance().setValue(QString::fromLatin1(ResPrinterSettings::kKey), stored);
        QCoro::waitFor(f.model->printerSettings().loadPrinterSettings());
        QTEST(f.printerList().size(), "count");
        // A stored value, even an unreadable one, keeps the built-in address from being shown, so
        // nothing is left to confirm.
        QVERIFY(!f.model->printerSettings().printersUnconfirmed());
    }

    // Three stored printers become two, which shows that the server's list replaces the stored one
    // and is not merged into it. The last check reads the saved copy, so the new list also has to
    // be written back.
    void serverListReplacesAndIsSaved()
    {
        OrderFixture f;
        f.make();
        PrefsStore::instance().setString(QString::fromLatin1(ResPrinterSettings::kKey),
                                         R"([{"name":"A","ip":"1"},{"name":"B","ip":"2"},{"name":"C","ip":"3"}])");
        f.server.on(
            "GET", "/api/res/printers",
            ScriptedServer::Reply{
                200,
                R"({"status":true,"printers":[{"id":5,"name":"X","ip":"127.0.0.1","port":"9100"},{"id":6,"name":"Y","ip":"127.0.0.1","port":"9101"}]})"});
        QCoro::waitFor(f.model->printerSettings().loadPrinterSettings());
        QCOMPARE(f.printerList().size(), size_t(2));
        QCOMPARE(ResPrinterSettings::storedList()->at(1)["name"], Json("Y"));
    }

    void addThenDeleteTheDefault()
    {
        OrderFixture f;
        f.make();
        PrefsStore::instance().setString(QString::fromLatin1(ResPrinterSettings::kKey), "[]");
        f.server.on("POST", "/api/res/printers",
                    ScriptedServer::Reply{200, R"({"status":true,"printer":{"id":"a/b 1","name":"Kitchen"}})"});
        f.server.on("DELETE", "/api/res/printers/a/b 1", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& settings = f.model->printerSettings();
        const Json entry = printer("Kitchen", 9100);
        QCoro::waitFor(settings.addPrinter(entry, 58));
        QCOMPARE(f.printerList()[0]["id"], Json("a/b 1"));
        QCOMPARE(ResPrinterSettings::storedList()->at(0)["id"], Json("a/b 1"));
        // Looked up with the entry as it was before saving, which has no id, so the paper width
        // must be found without one.
        QCOMPARE(QCoro::waitFor(PrinterPaper::forLan(entry)).mm(), 58);
        QCoro::waitFor(settings.toggleDefault(f.printerList()[0]));
        QCOMPARE(*QCoro::waitFor(KotDefaultPrinter::get()), QStringLiteral("127.0.0.1:9100"));
        QCoro::waitFor(settings.deletePrinter(0));
        QCOMPARE(f.printerList().size(), size_t(0));
        // Deleting the printer must clear the default too, or the default would name a printer
        // that is no longer listed.
        QCOMPARE(QCoro::waitFor(KotDefaultPrinter::get()), std::nullopt);
        QVERIFY(ui::waitUntil([&] { return f.server.count("DELETE", "/api/res/printers/a/b 1") == 1; }));
        // The scripted route matches the decoded path, so the raw target is compared as well. The
        // slash has to be sent as %2F, or the id would split into two path segments.
        for (const auto& r : f.server.requests())
            if (r.method == "DELETE")
                QCOMPARE(r.target, std::string("/api/res/printers/a%2Fb%201"));
    }

    void addingReplacesTheUnconfirmedLegacyPrinter()
    {
        OrderFixture f;
        f.make();
        QCoro::waitFor(f.model->printerSettings().loadPrinterSettings());
        QVERIFY(f.model->printerSettings().printersUnconfirmed());
        // Showing the built-in printer must not save it, or the next load would take it for a list
        // the operator made.
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(ResPrinterSettings::kKey)));
        QCoro::waitFor(f.model->printerSettings().addPrinter(printer("Kitchen", 9100)));
        // One entry, not two: the unconfirmed printer gives way to the first real one, which also
        // ends the unconfirmed state.
        QCOMPARE(f.printerList().size(), size_t(1));
        QCOMPARE(f.printerList()[0]["name"], Json("Kitchen"));
        QVERIFY(!f.model->printerSettings().printersUnconfirmed());
    }
};

// Both classes have Q_OBJECT and are defined in this .cpp, so the one moc include at the end
// serves the two of them.
POS_TEST_CLASS(KitchenOutputTest)
POS_TEST_CLASS(ResPrinterSettingsTest)
#include "test_kitchen_output.moc"
