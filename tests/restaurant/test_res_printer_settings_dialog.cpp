/*
 * Drives the printer settings dialog and its add-printer dialog through their real widgets, with a
 * recording printer service and a scripted server standing in for hardware and backend. Each test
 * builds a fixture, sets the starting printer list, and opens the settings dialog inside a live
 * Navigator. It then clicks and types, waits for the effects to arrive, and checks them in visible
 * text, PrefsStore, the order model's printer list or the count of requests posted.
 */
#include "look/navigator.h"
#include "look/text_field.h"
#include "order_fixture.h"
#include "platform/recording_printer_service.h"
#include "printing/kot_default_printer.h"
#include "printing_views/paper_size_picker.h"
#include "printing_views/retail_printer_settings.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/order/res_printer_settings_dialog.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QToolButton>

namespace {

struct DialogFixture : OrderFixture {
    // Borrowed: the constructor hands ownership to Printers, so this must not be deleted here.
    RecordingPrinterService* printers = nullptr;
    std::unique_ptr<Navigator> nav;
    QWidget* page = nullptr;

    DialogFixture()
    {
        // The raw pointer is taken before the move, since rec is null afterwards.
        auto rec = std::make_unique<RecordingPrinterService>();
        printers = rec.get();
        Printers::setService(std::move(rec));
        make();
        nav = std::make_unique<Navigator>();
        nav->resize(1280, 900);
        page = new QWidget;
        nav->replaceAll(page, QStringLiteral("page"));
        nav->show();
        QApplication::setActiveWindow(nav.get());
    }
    ~DialogFixture()
    {
        // The widgets go first, while the recording service is still installed and the base
        // fixture's model, whose settings the dialog was given, still exists.
        nav.reset();
        Printers::resetForTest();
    }
    ResPrinterSettingsDialog* open()
    {
        ResPrinterSettingsDialog::_showPrinterSettings(page, s(), model->printerSettings());
        // The wait's result is not checked here; after a 3000 ms timeout the lookup below gives
        // null, which callers catch with QVERIFY.
        ui::waitUntil([this] { return find<ResPrinterSettingsDialog>() != nullptr; }, 3000);
        return find<ResPrinterSettingsDialog>();
    }
    // Searches everything under the navigator and skips hidden widgets, so a dialog that is closed
    // but not yet deleted counts as gone.
    template <typename T> T* find() const
    {
        for (T* w : nav->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Matches the accessible name exactly, so the labels passed in must equal the dialog's own to
    // the letter.
    static TextField* field(QWidget* dialog, const QString& label)
    {
        for (TextField* f : dialog->findChildren<TextField*>())
            if (f->accessibleName() == label)
                return f;
        return nullptr;
    }
};

}  // namespace

class ResPrinterSettingsDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyListAndUsbDefaults()
    {
        DialogFixture f;
        f.usePrinters(Json::array());
        auto* d = f.open();
        QVERIFY(d);
        // Some of these texts hold non-ASCII characters, hence fromUtf8 below; QVERIFY2 prints the
        // text that was not found.
        for (const char* t : {"Printer Settings", "KOT / NETWORK PRINTERS", "No printers added.", "USB / BILL PRINTER",
                              "Not selected — chosen on first print", "SELECT", "Print KOT on this printer",
                              "KOT goes to the network (IP) printers", "Standard (default) · bills print 80 mm wide",
                              "ADJUST BILL MARGINS", "CLOSE"})
            QVERIFY2(ui::showsText(d, QString::fromUtf8(t)), t);
        // The picker's choice is saved and shown.
        f.printers->pickAnswer = PrinterInfo{"usb://bill", "Bill Printer"};
        // The answer is set before this click because the click starts the pick. The caption
        // changing from SELECT to CHANGE shows that a choice was taken.
        QVERIFY(ui::click(d, "SELECT"));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(d, "CHANGE"); }));
        QVERIFY(ui::showsText(d, "Bill Printer"));
        QCOMPARE(*PrefsStore::instance().getString("usb_printer_url"), QStringLiteral("usb://bill"));
    }

    // Blanks around the address are trimmed; a second SAVE while the first runs adds nothing.
    void addTrimsAndSavesOnce()
    {
        DialogFixture f;
        f.usePrinters(Json::array());
        f.server.on("POST", "/api/res/printers", ScriptedServer::Reply{200, R"({"status":true,"printer":{"id":41}})"});
        auto* d = f.open();
        QVERIFY(d);
        // This button is found by its tooltip rather than by a caption.
        for (QToolButton* b : d->findChildren<QToolButton*>())
            if (b->toolTip() == "Add printer")
                b->click();
        QVERIFY(ui::waitUntil([&] { return f.find<AddPrinterDialog>() != nullptr; }));
        auto* add = f.find<AddPrinterDialog>();
        DialogFixture::field(add, "Printer Name (e.g. Kitchen)")->setText(" Kitchen ");
        DialogFixture::field(add, "IP Address")->setText(" 127.0.0.1 ");
        DialogFixture::field(add, "Port")->setText(" 9101 ");
        QVERIFY(ui::click(add, "SAVE"));
        // The result is ignored because the first save may already have made the button
        // unavailable; the request count below is what matters.
        ui::click(add, "SAVE");
        QVERIFY(ui::waitUntil([&] { return !f.find<AddPrinterDialog>(); }));
        // The id is not typed in, so waiting for it means waiting until the server's reply has
        // reached the list entry.
        QVERIFY(ui::waitUntil([&] { return f.printerList().size() == 1 && f.printerList()[0].contains("id"); }));
        // Gives a late duplicate time to show up; without this pause the counts could pass before
        // a second request arrived.
        QTest::qWait(100);
        QCOMPARE(f.printerList().size(), size_t(1));
        QCOMPARE(f.printerList()[0]["ip"], Json("127.0.0.1"));
        // The port is kept as a JSON string, so " 9101 " becomes "9101", not the number 9101.
        QCOMPARE(f.printerList()[0]["port"], Json("9101"));
        QCOMPARE(f.server.count("POST", "/api/res/printers"), 1);
        QVERIFY(ui::waitUntil([&] { return ui::showsText(d, "127.0.0.1:9101"); }));
        // The default chip marks it; a second tap takes the mark away.
        auto* chip = d->findChild<DefaultPrinterToggle*>();
        QVERIFY(chip && !chip->isDefault());
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(ui::waitUntil([&] { return PrefsStore::instance().contains("kot_default_printer"); }));
        // The chip is looked up afresh on each poll, so the check holds even if the dialog
        // rebuilds its rows after the tap.
        QVERIFY(ui::waitUntil([&] {
            auto* c = d->findChild<DefaultPrinterToggle*>();
            return c && c->isDefault();
        }));
    }

    // The settings dialog gone while its add dialog stays open: the printer
    // saved there still joins the order screen's list and the server.
    void addAfterSettingsClosed()
    {
        DialogFixture f;
        f.usePrinters(Json::array());
        f.server.on("POST", "/api/res/printers", ScriptedServer::Reply{200, R"({"status":true,"printer":{"id":41}})"});
        // QPointer turns null when its object is destroyed, which lets the test wait for the
        // deletion and see that the add dialog outlives it.
        QPointer<ResPrinterSettingsDialog> d = f.open();
        QVERIFY(d);
        for (QToolButton* b : d->findChildren<QToolButton*>())
            if (b->toolTip() == "Add printer")
                b->click();
        QVERIFY(ui::waitUntil([&] { return f.find<AddPrinterDialog>() != nullptr; }));
        QPointer<AddPrinterDialog> add = f.find<AddPrinterDialog>();
        // Deletion happens only once the event loop runs, so the wait below is needed before going
        // on.
        d->deleteLater();
        QVERIFY(ui::waitUntil([&] { return !d; }));
        QVERIFY(add);
        DialogFixture::field(add, "Printer Name (e.g. Kitchen)")->setText("Kitchen");
        DialogFixture::field(add, "IP Address")->setText("127.0.0.1");
        DialogFixture::field(add, "Port")->setText("9101");
        QVERIFY(ui::click(add, "SAVE"));
        // A reference, not a copy: the lambda has to see the entry that the save adds later.
        const Json& printers = f.model->printerSettings().printers();
        QVERIFY(ui::waitUntil([&] { return printers.size() == 1 && printers[0].contains("id"); }));
        QCOMPARE(printers[0]["ip"], Json("127.0.0.1"));
        QCOMPARE(f.server.count("POST", "/api/res/printers"), 1);
    }
};

POS_TEST_CLASS(ResPrinterSettingsDialogTest)
#include "test_res_printer_settings_dialog.moc"
