/*
 * Drives the printer settings, the print feedback and the margin calibrator through a navigator
 * window, with a recording service in place of real printing. A test that needs the window builds
 * a PrintFixture first, then seeds preferences or printers, opens the dialog, and works it by its
 * visible texts, tooltips and accessible names. Results are read back from the stored preferences,
 * the recorded jobs and the floating messages. The service, the chooser opener and the wait times
 * are process-wide, so the fixture's destructor puts them back for the next test.
 */
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing_views/calibrator_preview.h"
#include "printing_views/paper_size_picker.h"
#include "printing_views/printer_margin_calibrator.h"
#include "printing_views/retail_print_feedback.h"
#include "printing_views/retail_printer_settings.h"
#include "printing_views/usb_printer_chooser.h"
#include "support/fake_printer.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// A root navigator with one page, the printing service replaced by a recording one.
struct PrintFixture {
    // Declared first, so it is constructed before the other members and destroyed after them.
    TempAppDir dir;
    // Borrowed pointer: the service is handed to Printers, and the fixture must not delete it.
    RecordingPrinterService* printers = nullptr;
    std::unique_ptr<Navigator> nav;
    QWidget* page = nullptr;

    explicit PrintFixture(QSize size = QSize(1280, 900))
    {
        auto rec = std::make_unique<RecordingPrinterService>();
        // Taken before the move, since rec is null afterwards.
        printers = rec.get();
        Printers::setService(std::move(rec));
        RetailPrinting::setWaitsForTest(150, 150);
        PrinterMarginCalibrator::setDirectWaitForTest(150);
        // The USB printer choice reaches its dialog through this opener; the destructor replaces
        // it with an empty one.
        UsbPrinterChooser::registerOpener();
        nav = std::make_unique<Navigator>();
        nav->resize(size);
        page = new QWidget;
        nav->replaceAll(page, QStringLiteral("page"));
        nav->show();
        // Keyboard focus needs an active window. Without this, QApplication::focusWidget() could
        // stay null and failureDialog would have nothing to send Enter to.
        QApplication::setActiveWindow(nav.get());
    }
    ~PrintFixture()
    {
        // The window goes first, so its dialogs are torn down while the service and the opener are
        // still in place.
        nav.reset();
        UsbPrinterChoice::setOpener({});
        Printers::resetForTest();
        RetailPrinting::resetForTest();
        PrinterMarginCalibrator::setDirectWaitForTest(0);
    }

    // Returns the first visible widget of the type. Hidden ones are skipped, so a dialog that is
    // closed but not yet deleted does not count as open.
    template <typename T> T* find() const
    {
        for (T* w : nav->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Polls for up to three seconds and then looks the widget up again, because the wait itself
    // yields no pointer. A timeout gives null, which the caller has to check.
    template <typename T> T* waitFor() const
    {
        ui::waitUntil([this] { return find<T>() != nullptr; }, 3000);
        return find<T>();
    }
    // Tool buttons are told apart by their exact tooltip; null when no visible one matches.
    QToolButton* tool(QWidget* root, const QString& tip) const
    {
        for (QToolButton* b : root->findChildren<QToolButton*>())
            if (b->toolTip() == tip && b->isVisible())
                return b;
        return nullptr;
    }
    FloatingMessages* messages() const { return FloatingMessages::of(page); }
    // Polls for up to five seconds. The messages object is tested for null on each poll, so
    // waiting may begin before there is one.
    bool messageShown(const QString& text) const
    {
        return ui::waitUntil([&] { return messages() && messages()->currentText() == text; }, 5000);
    }
    // A key with no stored value reads as "-". That keeps "never written" apart from "written but
    // empty": removing the last printer gives "[]", a refused entry gives "-".
    QString pref(const char* key) const
    {
        return PrefsStore::instance().getString(QString::fromLatin1(key)).value_or("-");
    }
};

// Finds an input by its accessible name, whether visible or not. The callers use the result
// unchecked, so a renamed label crashes the test instead of failing it politely.
TextField* field(QWidget* dialog, const QString& label)
{
    for (TextField* f : dialog->findChildren<TextField*>())
        if (f->accessibleName() == label)
            return f;
    return nullptr;
}

}  // namespace

class RetailPrinterSettingsTest : public QObject {
    Q_OBJECT

    // Opens the settings with `printers`; the list the caller was last told about lands in `told`.
    RetailPrinterSettings* open(PrintFixture& f, Json printers, Json* told = nullptr)
    {
        // The callback keeps the raw pointer, so the caller's Json has to live as long as the
        // callback can run. With null the list is dropped.
        RetailPrinterSettings::showSettings(
            f.page, QStringLiteral("Shop"),
            [told](const Json& list) {
                if (told)
                    *told = list;
            },
            printers);
        return f.waitFor<RetailPrinterSettings>();
    }

private Q_SLOTS:
    void addingAPrinter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("blank port") << " Counter "
                                    << "127.0.0.1"
                                    << " "
                                    << R"([{"name":"Counter","ip":"127.0.0.1","port":"9100"}])"
                                    << R"({"127.0.0.1:9100":58})"
                                    << "";
        QTest::newRow("name of blanks") << "   "
                                        << "127.0.0.1"
                                        << "9100"
                                        << "-"
                                        << "-"
                                        << "";
        QTest::newRow("bad address") << "Counter"
                                     << "127.0.0"
                                     << "9100"
                                     << "-"
                                     << "-"
                                     << "Enter the printer's IPv4 address (four numbers with dots) or its host name.";
        QTest::newRow("port out of range") << "Counter"
                                           << "127.0.0.1"
                                           << "70000"
                                           << "-"
                                           << "-"
                                           << "The port must be a whole number from 1 to 65535.";
    }
    void addingAPrinter()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, problem);
        PrintFixture f;
        Json told;
        RetailPrinterSettings* settings = open(f, Json::array(), &told);
        QVERIFY(settings);
        QVERIFY(ui::showsText(settings, "No printers added."));
        f.tool(settings, "Add printer")->click();
        auto* add = f.waitFor<AddPrinterDialog>();
        QVERIFY(add);
        // The text is also the failure message, which tells which of the four is absent.
        for (const char* t : {"Add Printer", "Paper size", "CANCEL", "SAVE"})
            QVERIFY2(ui::showsText(add, QString::fromUtf8(t)), t);
        QCOMPARE(field(add, "Port")->text(), QStringLiteral("9100"));
        field(add, "Printer Name (e.g. Counter)")->setText(name);
        field(add, "IP Address")->setText(ip);
        field(add, "Port")->setText(port);
        QVERIFY(ui::click(add, "58 mm"));
        QVERIFY(ui::click(add, "SAVE"));
        QFETCH(QString, list);
        // A saved printer can be awaited through its preference. A refusal leaves nothing to wait
        // for, so a short pause gives a wrong write time to appear.
        if (list != "-")
            QVERIFY(ui::waitUntil([&] { return f.pref("printers_list") != "-"; }, 1000));
        else
            QTest::qWait(50);
        // QTEST compares with the named column of the current row. The sizes are read right after
        // the list with no further wait, so both must be stored by the time the list is seen.
        QTEST(f.pref("printers_list"), "list");
        QTEST(f.pref("printer_paper_sizes"), "sizes");
        if (list != "-") {
            QVERIFY(ui::waitUntil([&] { return !f.find<AddPrinterDialog>(); }));
            QVERIFY(!ui::showsText(settings, "No printers added."));
            QVERIFY(ui::showsText(settings, "Counter"));
            QVERIFY(ui::showsText(settings, "127.0.0.1:9100"));
            // The caller is told the whole new list, and the settings widget holds the same count.
            QCOMPARE(told.size(), size_t(1));
            QCOMPARE(settings->printers().size(), size_t(1));
        } else {
            // Nothing added, nothing lost: the dialog stays open with what was typed.
            QTest::qWait(50);
            QVERIFY(f.find<AddPrinterDialog>());
            // The dialog is still open here, so add may still be used; in the other branch it has
            // gone.
            QCOMPARE(add->problemText(), problem);
            QCOMPARE(field(add, "IP Address")->text(), ip);
            QCOMPARE(settings->printers().size(), size_t(0));
        }
    }

    void removingTheLastPrinter()
    {
        PrintFixture f;
        // Starts with one dummy entry, so that an empty array at the end proves the callback ran.
        Json told = Json::array({Json::object()});
        // This entry carries an extra numeric id, which must not hinder showing or removing it.
        const Json list =
            *json::parse(std::string_view(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100","id":3}])"));
        RetailPrinterSettings* settings = open(f, list, &told);
        QVERIFY(ui::showsText(settings, "Counter"));
        f.tool(settings, "Remove")->click();
        QVERIFY(ui::waitUntil([&] { return ui::showsText(settings, "No printers added."); }));
        // Removing the last printer stores an empty list instead of leaving the old one in place.
        QVERIFY(ui::waitUntil([&] { return f.pref("printers_list") == "[]"; }));
        QCOMPARE(told, Json::array());
    }

    void testPrint_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("sent") << true;
        QTest::newRow("refused") << false;
    }
    void testPrint()
    {
        QFETCH(bool, reachable);
        PrintFixture f;
        FakePrinter printer;
        // Read before the close below, so the list can still name a port on which nothing listens
        // any more; connecting there is refused.
        const quint16 port = printer.port();
        if (!reachable)
            printer.close();
        Json list = Json::array();
        // The port is kept as a string, the same form the add dialog stores.
        list.push_back(Json{{"name", "Counter"}, {"ip", "127.0.0.1"}, {"port", json::toStd(QString::number(port))}});
        // Set before the settings open, for the very entry that is listed. The 32 characters on
        // the slip below come from this 58 mm roll; the 80 mm default has 48.
        QCoro::waitFor(PrinterPaper::setForLan(list[0], 58));
        RetailPrinterSettings* settings = open(f, list);
        f.tool(settings, "Test print")->click();
        if (reachable) {
            QVERIFY(f.messageShown("Test sent to Counter"));
            QVERIFY(printer.waitForJobs(1));
            // The slip follows the printer's roll: 32 characters on 58 mm.
            QVERIFY(printer.jobs().first().contains("32 characters per line"));
        } else {
            // The fixed beginning and the word "refused" are checked apart, so the rest of the
            // wording may differ between systems.
            QVERIFY(ui::waitUntil(
                [&] { return f.messages() && f.messages()->currentText().startsWith("Could not reach printer: "); }));
            QVERIFY(f.messages()->currentText().contains("refused", Qt::CaseInsensitive));
        }
    }

    void usbPrinterAndPaper()
    {
        PrintFixture f;
        f.printers->printers = {PrinterInfo{"cups://bill", "Bill Printer", true, true}};
        RetailPrinterSettings* settings = open(f, Json::array());
        QVERIFY(ui::showsText(settings, "Not selected — chosen on first print"));
        QVERIFY(ui::showsText(settings, "Standard (default) · bills print 80 mm wide"));
        QVERIFY(ui::click(settings, "SELECT"));
        UsbPrinterChooser* chooser = nullptr;
        // The lambda assigns while it tests: chooser stays null until the dialog exists and holds
        // it once the wait succeeds.
        QVERIFY(ui::waitUntil([&] { return (chooser = f.nav->window()->findChild<UsbPrinterChooser*>()) != nullptr; }));
        // Opened from the settings there is nothing to print yet, and the chooser leaves out the
        // row for the system dialog.
        QVERIFY(!ui::showsText(chooser, "System print dialog…"));
        QVERIFY(ui::click(chooser, "Bill Printer"));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(settings, "CHANGE"); }));
        QVERIFY(ui::showsText(settings, "Bill Printer"));
        // The choice is stored under its url, not only shown on screen.
        QCOMPARE(f.pref("usb_printer_url"), QStringLiteral("cups://bill"));

        auto* picker = f.find<RetailPaperSizePicker>();
        QVERIFY(picker);
        QVERIFY(ui::click(picker, "58 mm"));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(settings, "Small / handheld · bills print 58 mm wide"); }));
        // Reads the size back through the call that answers for the USB roll, so a change of label
        // alone would not pass.
        QCOMPARE(QCoro::waitFor(PrinterPaper::forUsb()).mm(), 58);
    }

    void narrowScreenTakesTheFullWidth()
    {
        PrintFixture f(QSize(560, 800));
        RetailPrinterSettings* settings = open(f, Json::array());
        // On a 560 pixel window the settings must be wider than 500, leaving less than 60 pixels
        // over.
        QVERIFY(settings->width() > 560 - 60);
    }
};

// Covers the short-lived tick after a successful print and the dialog after a failed one,
// including how a new report replaces the tick that is still showing.
class RetailPrintFeedbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticksReplaceEachOther()
    {
        PrintFixture f;
        RetailPrintFeedback::success(f.page, QStringLiteral("on Counter"));
        // QPointer turns null when its widget is destroyed. The check after the second call has no
        // event loop in between, so the first tick must be deleted at once, not merely hidden or
        // scheduled for deletion.
        QPointer<QWidget> first = RetailPrintFeedback::shownTick();
        QVERIFY(first);
        // Clicks pass through the tick to the page below it.
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));
        RetailPrintFeedback::success(f.page);
        QPointer<QWidget> second = RetailPrintFeedback::shownTick();
        QVERIFY(!first);
        QVERIFY(second);
        // The second one's run ends it; nothing stays behind.
        QVERIFY(ui::waitUntil([&] { return !second; }, 3000));
        // The tick is also forgotten when it ends, so shownTick() does not hand out a dead
        // pointer.
        QCOMPARE(RetailPrintFeedback::shownTick(), nullptr);
    }

    // frameAt takes the elapsed share of the run, from 0 to 1. The checks pin the curve: opacity
    // goes 0, 0.5 at 0.06, full at 0.5 and back to 0, while scale goes 0.7, 1.0, 0.94.
    void frames()
    {
        // Interpolated values may be off by rounding, hence the tolerance; the plain zeros are
        // compared directly.
        auto near = [](double a, double b) { return qAbs(a - b) < 1e-3; };
        QCOMPARE(PrintedTick::frameAt(0).opacity, 0.0);
        QVERIFY(near(PrintedTick::frameAt(0.06).opacity, 0.5));
        QVERIFY(near(PrintedTick::frameAt(0.5).opacity, 1.0));
        QVERIFY(near(PrintedTick::frameAt(1).opacity, 0.0));
        QVERIFY(near(PrintedTick::frameAt(0).scale, 0.7));
        QVERIFY(near(PrintedTick::frameAt(0.5).scale, 1.0));
        QVERIFY(near(PrintedTick::frameAt(1).scale, 0.94));
        QVERIFY(near(PrintedTick::frameAt(0.48).check, 1.0));
        QCOMPARE(PrintedTick::frameAt(0.2).ring, 0.0);
    }

    void failureDialog()
    {
        PrintFixture f;
        RetailPrintFeedback::success(f.page);
        // The task ends when the dialog is closed, so it is kept here and awaited after the key
        // press. Waiting for it at this point would block.
        auto task = RetailPrintFeedback::error(f.page, QStringLiteral("The bill was not printed."));
        // Reporting a failure takes away the success tick immediately, so the two never contradict
        // each other.
        QCOMPARE(RetailPrintFeedback::shownTick(), nullptr);
        QWidget* dialog = nullptr;
        QVERIFY(ui::waitUntil([&] { return (dialog = f.nav->findChild<QWidget*>("PrintFailedDialog")) != nullptr; }));
        QVERIFY(ui::showsText(dialog, "Print failed"));
        QVERIFY(ui::showsText(dialog, "The bill was not printed."));
        // A tap outside does not close it; Enter on the focused OK does.
        QTest::mouseClick(f.nav->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(f.nav->findChild<QWidget*>("PrintFailedDialog"));
        // Focus may arrive a little after the dialog appears. The key goes to the focused widget,
        // so the test waits until that one lies inside the dialog.
        QVERIFY(ui::waitUntil(
            [&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoro::waitFor(std::move(task));
        QVERIFY(ui::waitUntil([&] { return !f.nav->findChild<QWidget*>("PrintFailedDialog"); }));
    }
};

// Margins are checked in three places that can differ: the rounded text on screen, the exact
// values in the preferences, and the pane that draws the preview.
class PrinterMarginCalibratorTest : public QObject {
    Q_OBJECT

    QWidget* open(PrintFixture& f, int roll, std::optional<QString> name = QStringLiteral("Shop"))
    {
        PrinterMarginCalibrator::show(f.page, name, roll);
        QWidget* d = nullptr;
        ui::waitUntil([&] { return (d = f.nav->findChild<QWidget*>("CalibratorDialog")) != nullptr; }, 3000);
        return d;
    }
    // Null when the text belongs to a widget that is not a push button.
    static QPushButton* button(QWidget* root, const QString& text)
    {
        return qobject_cast<QPushButton*>(ui::findByText(root, text));
    }
    static QWidget* control(QWidget* d, const char* name) { return d->findChild<QWidget*>(QString::fromUtf8(name)); }
    // Reads a control's displayed margin: the first of its texts that ends in " mm", or an empty
    // string when there is none.
    static QString value(QWidget* d, const char* side)
    {
        const QStringList t = ui::texts(control(d, side));
        for (const QString& s : t)
            if (s.endsWith(" mm"))
                return s;
        return {};
    }

private Q_SLOTS:
    void defaultsShowRoundedAndSaveExact()
    {
        PrintFixture f;
        // Stored margins of 5 and 5 differ from the defaults, so pressing "Default" has a visible
        // effect to check.
        QCoro::waitFor(PrinterPaper::setUsbMargins(80, 5, 5));
        QWidget* d = open(f, 80);
        QVERIFY(d);
        QVERIFY(ui::showsText(d, "Calibrating 80 mm · print head ≈ 72 mm"));
        QCOMPARE(value(d, "Left margin"), QStringLiteral("5 mm"));
        QVERIFY(ui::click(d, "Default"));
        QCOMPARE(value(d, "Left margin"), QStringLiteral("4.2 mm"));
        QCOMPARE(value(d, "Right margin"), QStringLiteral("9.9 mm"));
        QVERIFY(ui::click(d, "SAVE MARGINS"));
        QVERIFY(ui::waitUntil([&] { return !f.nav->findChild<QWidget*>("CalibratorDialog"); }));
        const auto pair = QCoro::waitFor(PrinterPaper::usbMarginsFor(80));
        // The screen rounds to one decimal but the exact value is saved. At 72 points to the inch,
        // 12 points are about 4.233 mm and show as 4.2; 28 points are about 9.878 mm and show as
        // 9.9. Saving the shown text would fail here.
        QCOMPARE(pair.first, 12 / PaperSize::kPointsPerMm);
        QCOMPARE(pair.second, 28 / PaperSize::kPointsPerMm);
    }

    void fitHeadThenSave()
    {
        PrintFixture f;
        QWidget* d = open(f, 80);
        QVERIFY(ui::click(d, "Fit print head"));
        QVERIFY(ui::click(d, "SAVE MARGINS"));
        // An 80 mm roll with a 72 mm head leaves 8 mm, split evenly into 4 and 4.
        QVERIFY(f.messageShown("Bill margins saved for 80 mm · L 4 mm · R 4 mm"));
        // Margins are filed by roll width, as a left and right pair.
        QCOMPARE(f.pref("usb_printer_margins_mm"), QStringLiteral(R"({"80":[4.0,4.0]})"));
    }

    void stepsClampAndWarn()
    {
        PrintFixture f;
        QWidget* d = open(f, 58);
        // Looked up once and reused: the same widget is shown and hidden as the margins change.
        QWidget* warning = d->findChild<QWidget*>("headWarning");
        QVERIFY(warning->isVisible());  // the 58 mm defaults sit outside the head
        QVERIFY(ui::click(d, "Fit print head"));
        QVERIFY(!warning->isVisible());
        // Right to 20 with the slider: the left can then reach 8 at most.
        control(d, "Right margin")->findChild<QSlider*>()->setValue(40);
        // The slider counts half millimetres, so position 40 is 20 mm.
        QCOMPARE(value(d, "Right margin"), QStringLiteral("20 mm"));
        // Position 30 asks for 15 mm. It is cut to 8, which leaves 58 - 20 - 8 = 30 mm to print
        // on.
        control(d, "Left margin")->findChild<QSlider*>()->setValue(30);
        QCOMPARE(value(d, "Left margin"), QStringLiteral("8 mm"));
        // The minus button takes off one half-millimetre step, from 8 to 7.5.
        f.tool(control(d, "Left margin"), "Left margin −")->click();
        QCOMPARE(value(d, "Left margin"), QStringLiteral("7.5 mm"));
        // 58 - 20 - 7.5 = 30.5.
        QVERIFY(ui::showsText(d, "30.5 mm"));  // the print width
        QVERIFY(!warning->isVisible());
        // Position 7 is 3.5 mm. The 48 mm head on a 58 mm roll starts 5 mm in, so this margin
        // reaches past it and the warning returns.
        control(d, "Left margin")->findChild<QSlider*>()->setValue(7);
        QCOMPARE(value(d, "Left margin"), QStringLiteral("3.5 mm"));
        QVERIFY(warning->isVisible());
    }

    void switchingRollsDropsUnsavedChanges()
    {
        PrintFixture f;
        // Gives the 80 mm roll a stored pair that neither the centring nor the slider below
        // produces, so its return can be recognised.
        QCoro::waitFor(PrinterPaper::setUsbMargins(80, 6, 6));
        QWidget* d = open(f, 80);
        QVERIFY(ui::click(d, "Center"));
        control(d, "Left margin")->findChild<QSlider*>()->setValue(2);
        QCOMPARE(value(d, "Left margin"), QStringLiteral("1 mm"));
        QVERIFY(ui::click(d, "58 mm"));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(d, "Calibrating 58 mm · print head ≈ 48 mm"); }));
        // The 58 mm roll shows its own default, not the 1 mm just set for the other roll.
        QCOMPARE(value(d, "Left margin"), QStringLiteral("1.4 mm"));
        QVERIFY(ui::click(d, "80 mm"));
        // Going back loads the stored 6 mm; the unsaved 1 mm is gone.
        QVERIFY(ui::waitUntil([&] { return value(d, "Left margin") == "6 mm"; }));
        // Picking a roll in the calibrator selects what to calibrate and leaves the stored paper
        // size unwritten.
        QCOMPARE(f.pref("usb_printer_paper_mm"), QStringLiteral("-"));
    }

    void previewFollowsTheControls()
    {
        PrintFixture f;
        QWidget* d = open(f, 80, QStringLiteral("  "));
        auto* pane = d->findChild<CalibratorPreviewPane*>();
        QVERIFY(pane);
        QCOMPARE(pane->values().businessName, QStringLiteral("HEARTHOLM"));
        QVERIFY(pane->scale() >= 2 && pane->scale() <= 6);
        QCOMPARE(pane->canvas()->legendLabels(), (QStringList{"Print outline", "Margin", "Print-head edge"}));
        // Taken as a baseline, because opening the dialog may already have asked for repaints.
        const int before = pane->canvas()->repaintRequests();
        for (QAbstractButton* sw : d->findChildren<QAbstractButton*>())
            if (sw->accessibleName() == "Print outline" || sw->accessibleName() == "Print-head area")
                sw->click();
        QCOMPARE(pane->canvas()->legendLabels(), QStringList{"Margin"});
        // Two switches were clicked, so exactly two more repaints are due: one for each change,
        // none doubled.
        QCOMPARE(pane->canvas()->repaintRequests(), before + 2);
        // Setting the same values again asks for no repaint.
        pane->setValues(pane->values());
        QCOMPARE(pane->canvas()->repaintRequests(), before + 2);
    }

    // Scale is pixels per millimetre. In a pane of 400 by 500 the 80 mm roll gets 4, which makes
    // the paper 80 * 4 = 320 pixels wide.
    void paneScale()
    {
        CalibratorPreviewValues v;
        v.roll = 80;
        CalibratorPreviewPane pane(v);
        pane.resize(400, 500);
        pane.show();
        QCOMPARE(pane.scale(), 4.0);
        QCOMPARE(pane.canvas()->scale(), 4.0);
        QCOMPARE(pane.canvas()->paperRect().width(), 320.0);
    }

    // Each row says whether a printer is saved, whether it accepts, whether one is picked and
    // whether that one accepts. pickerOpened is the expected number of pickers, and an empty
    // message means that nothing is reported. In the last row both printers decline, and the
    // report names the picked one.
    void testPrint_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("savedAnswers");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("pickedAnswers");
        QTest::addColumn<int>("pickerOpened");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved printer prints") << true << true << false << false << 0 << "";
        QTest::newRow("none saved: picker, printed") << false << false << true << true << 1 << "";
        QTest::newRow("none saved: picker cancelled") << false << false << false << false << 1 << "";
        // A picked printer that declines is reported too.
        QTest::newRow("picked printer declines")
            << true << false << true << false << 1 << "Test print failed: Counter did not take the page";
    }
    void testPrint()
    {
        QFETCH(bool, saved);
        QFETCH(bool, savedAnswers);
        QFETCH(bool, picked);
        QFETCH(bool, pickedAnswers);
        QFETCH(QString, message);
        PrintFixture f;
        const PrinterInfo office{"cups://office", "Office", false, true};
        const PrinterInfo counter{"cups://counter", "Counter", false, true};
        if (saved)
            RetailPrinting::saveUsbPrinter(office);
        // Answers are set for both printers in every row; one that is not tried simply goes
        // unused.
        f.printers->directByUrl[office.url] = {savedAnswers};
        f.printers->directByUrl[counter.url] = {pickedAnswers};
        // Without an answer set here the picker counts as cancelled.
        if (picked)
            f.printers->pickAnswer = counter;
        QWidget* d = open(f, 80);
        QVERIFY(ui::click(d, "Fit print head"));
        QVERIFY(ui::click(d, "PRINT TEST PAGE"));
        // The test takes the enabled button as the sign that the whole run is over, picker
        // included, before it looks at the results.
        QVERIFY(ui::waitUntil([&] { return button(d, "PRINT TEST PAGE")->isEnabled(); }));
        QTEST(f.printers->pickerOpened(), "pickerOpened");
        const auto jobs = f.printers->jobsOf(RecordingPrinterService::Job::Direct);
        // No direct job is acceptable just when there was neither a saved nor a picked printer.
        QVERIFY(!jobs.isEmpty() || (!saved && !picked));
        if (!jobs.isEmpty()) {
            // The last job is the one checked, because a picked printer's job follows that of a
            // saved printer that declined.
            QCOMPARE(jobs.last().format, PrinterPaper::of(80).pageFormat());
            QVERIFY(jobs.last().pdf.startsWith("%PDF"));
        }
        // The picked printer replaces the saved one even in the row where it declines the page.
        if (picked)
            QCOMPARE(RetailPrinting::savedUsbPrinter()->url, counter.url);
        // Silence cannot be awaited, so a short pause gives an unwanted message time to appear.
        // The messages object may not exist at all, which also counts as silent.
        if (message.isEmpty()) {
            QTest::qWait(30);
            QVERIFY(!f.messages() || f.messages()->currentText().isEmpty());
        } else {
            QVERIFY(f.messageShown(message));
        }
        // Only SAVE MARGINS stores the margins.
        QCOMPARE(f.pref("usb_printer_margins_mm"), QStringLiteral("-"));
    }
};

POS_TEST_CLASS(RetailPrinterSettingsTest)
POS_TEST_CLASS(RetailPrintFeedbackTest)
POS_TEST_CLASS(PrinterMarginCalibratorTest)
#include "test_retail_printer_settings.moc"
