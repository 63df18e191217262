/*
 * Runs the bill print and the printer chooser together against a recording service, to check which
 * printer is tried, in what order, and what is remembered. A print starts as a task that stops at
 * the chooser; the test waits for the dialog, acts on it, and then awaits the task for its result.
 * init() and cleanup() surround every test and data row, since the service, opener, theme and
 * waits are process-wide. The helpers above the class measure text contrast on a screenshot.
 */
#include "look/navigator.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing_views/usb_printer_chooser.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include "look/theme.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace {
// Relative luminance as WCAG defines it: 0 for black, 1 for white. Each channel is made linear
// before weighting, so the plain average of the RGB values would not do.
double usbChooserLuminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// In `shot`, within `box`: the most common colour is the ground, the pixel
// that stands out most from it the ink; their contrast ratio.
double usbChooserContrast(const QImage& shot, const QRect& box)
{
    // Alpha is forced to opaque in the keys, so pixels of one RGB value count as one colour.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000];
    QRgb ground = 0;
    // Below any real count, so the first colour is accepted. With an empty box the ground stays 0
    // and the result stays 1, which the 4.5 limit rejects.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const double g = usbChooserLuminance(ground);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = usbChooserLuminance(it.key());
        // The lighter colour goes on top, so light text on dark scores the same as the reverse.
        // Black on white gives 1.05 / 0.05 = 21.
        best = std::max(best, (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05));
    }
    return best;
}
}  // namespace

// "Select Printer" on screen: a dialog of the navigator, opened by the bill
// print of printing/ through the opener registered here.
class UsbPrinterChooserTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<Navigator> _window;
    QWidget* _page = nullptr;
    // Borrowed from Printers; it is replaced in init() and not to be used once cleanup() has reset
    // the service.
    RecordingPrinterService* _printers = nullptr;
    QList<int> _builtFor;  // roll widths the builder was asked for

    const PrinterInfo counter{"cups://counter", "Counter", false, true};
    // The default printer, and marked as possibly offline. Its name sorts after "Counter", which
    // lets a test tell default-first order from order by name.
    const PrinterInfo office{"cups://office", "office", true, false};

    RetailPrinting::PdfBuilder builder()
    {
        return [this](PaperSize paper) -> QCoro::Task<QByteArray> {
            _builtFor << paper.mm();
            co_return QByteArray("%PDF-bill-") + QByteArray::number(paper.mm());
        };
    }
    // Null while no chooser exists. It goes through the window, so it must not be called after a
    // test has destroyed that.
    UsbPrinterChooser* chooser() const { return _window->findChild<UsbPrinterChooser*>(); }
    bool waitForChooser()
    {
        return ui::waitUntil([this] { return chooser() && chooser()->isVisible(); }, 2000);
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        auto rec = std::make_unique<RecordingPrinterService>();
        _printers = rec.get();
        Printers::setService(std::move(rec));
        RetailPrinting::setWaitsForTest(150, 150);
        UsbPrinterChooser::registerOpener();
        _window = std::make_unique<Navigator>();
        _window->resize(480, 640);
        _page = new QWidget;
        _window->replaceAll(_page, QStringLiteral("page"));
        _window->show();
        _builtFor.clear();
    }
    void cleanup()
    {
        // The window goes before the service and the opener its dialogs rely on. The "window
        // closed" row has already emptied it, and a second reset does nothing.
        _window.reset();
        // Puts the light look back, since a dark row would otherwise leak into the next test.
        theme::darkValue().set(false);
        theme::applyPalette(theme::palette(false));
        UsbPrinterChoice::setOpener({});
        Printers::resetForTest();
        RetailPrinting::resetForTest();
        _dir.reset();
    }

    void savedPrinterPrintsDirectly()
    {
        RetailPrinting::saveUsbPrinter(counter);
        QCoro::waitFor(PrinterPaper::setForUsb(58));
        // Can be awaited at once: the saved printer accepts, so no chooser opens that would need a
        // click.
        QVERIFY(QCoro::waitFor(RetailPrinting::printPdfOnUsb(_page, builder(), "Receipt_INV-9")));
        QCOMPARE(_builtFor, QList<int>{58});
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer.url, counter.url);
        QCOMPARE(jobs[0].jobName, QStringLiteral("Receipt_INV-9"));
        QCOMPARE(jobs[0].pdf, QByteArray("%PDF-bill-58"));
        QCOMPARE(jobs[0].format, PrinterPaper::of(58).pageFormat());
        QVERIFY(!chooser());
    }

    void noPrintersOffersTheSystemDialog()
    {
        // The task is held, not awaited: it cannot finish before the chooser is answered, and
        // waitForChooser() keeps events running meanwhile.
        auto task = RetailPrinting::printPdfOnUsb(_page, builder(), "Receipt_X");
        QVERIFY(waitForChooser());
        QVERIFY(ui::showsText(chooser(), "Select Printer"));
        QVERIFY(ui::showsText(chooser(),
                              "No printers were found on this computer. Use the system print dialog to "
                              "choose or add one."));
        QVERIFY(ui::click(chooser(), "System print dialog…"));
        QVERIFY(!QCoro::waitFor(std::move(task)));  // the dialog was cancelled
        const auto dialogs = _printers->jobsOf(RecordingPrinterService::Job::Dialog);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].jobName, QStringLiteral("Receipt_X"));
        // No paper size was stored, so the bill is built for the 80 mm default.
        QCOMPARE(dialogs[0].pdf, QByteArray("%PDF-bill-80"));
        QCOMPARE(_builtFor.size(), 1);  // one build for every try
    }

    void silentPrinterFallsBackToAChosenOne()
    {
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter, office};
        // Three tries are set up. The office printer never answers and has to be given up after
        // the wait, the counter printer says no, and the system dialog says yes.
        _printers->directByUrl[office.url] = {true, 0, true};     // never answers
        _printers->directByUrl[counter.url] = {false, 0, false};  // answers no
        _printers->dialogAnswer = {true};
        auto task = RetailPrinting::printPdfOnUsb(_page, builder(), "Receipt_Y");
        QVERIFY(waitForChooser());
        // The default printer first, though its name sorts last.
        const QStringList shown = ui::texts(chooser());
        QVERIFY(shown.indexOf("office") < shown.indexOf("Counter"));
        QVERIFY(shown.contains("Default · May be offline"));
        QVERIFY(ui::click(chooser(), "Counter"));
        QVERIFY(QCoro::waitFor(std::move(task)));  // through the system dialog
        // The chosen printer was saved before its retry failed.
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, counter.url);
        QCOMPARE(RetailPrinting::savedUsbPrinter()->name, counter.name);
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 3);
        QCOMPARE(jobs[0].printer.url, office.url);
        QCOMPARE(jobs[1].printer.url, counter.url);
        QCOMPARE(jobs[2].kind, RecordingPrinterService::Job::Dialog);
        // The first and the last try carry the same bytes, although another printer was chosen in
        // between.
        QCOMPARE(jobs[0].pdf, jobs[2].pdf);
    }

    void cancellingKeepsTheSavedPrinter_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "CANCEL";
        QTest::newRow("escape") << "escape";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("window closed") << "close";
    }
    void cancellingKeepsTheSavedPrinter()
    {
        QFETCH(QString, how);
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter};
        // Direct prints are refused by default here, which is what brings up the chooser for the
        // saved printer.
        _printers->directDefault = {false};
        auto task = RetailPrinting::printPdfOnUsb(_page, builder(), "Receipt_Z");
        QVERIFY(waitForChooser());
        // Four ways to leave without choosing. The barrier click lands at (3, 3) of the route,
        // outside the panel. Destroying the window takes the chooser away while the task is still
        // pending, and the task must then end instead of hanging.
        if (how == "CANCEL")
            QVERIFY(ui::click(chooser(), "CANCEL"));
        else if (how == "escape")
            QTest::keyClick(chooser(), Qt::Key_Escape);
        else if (how == "barrier")
            QTest::mouseClick(Navigator::routeOf(chooser()), Qt::LeftButton, {}, QPoint(3, 3));
        else
            _window.reset();
        // All four end the task with false, keep the saved printer and do not go on to the system
        // dialog.
        QVERIFY(!QCoro::waitFor(std::move(task)));
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, office.url);
        QCOMPARE(_printers->jobsOf(RecordingPrinterService::Job::Dialog).size(), 0);
    }

    // Every text of the chooser reads on its panel (4.5:1) in both looks.
    void textsReadInBothLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textsReadInBothLooks()
    {
        QFETCH(bool, dark);
        // Set before the chooser is built, so it is created in the look under test.
        theme::darkValue().set(dark);
        theme::applyPalette(theme::palette(dark));
        _printers->printers = {counter, office};
        auto task = RetailPrinting::_pickUsbPrinter(_page, false);
        QVERIFY(waitForChooser());
        // A fixed pixel format makes pixel() return plain RGB values whatever the platform's own
        // format is.
        const QImage shot = chooser()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The screenshot is in device pixels and widget positions are logical: at a ratio of 2, a
        // label at x = 10 starts at 20 in the image.
        const qreal dpr = shot.devicePixelRatio();
        QList<QWidget*> texts;
        for (QLabel* l : chooser()->findChildren<QLabel*>())
            texts << l;
        for (QPushButton* b : chooser()->findChildren<QPushButton*>())
            texts << b;
        // Guards against passing with nothing measured.
        QVERIFY(texts.size() >= 4);  // the title, two printers and one detail, CANCEL
        QStringList faint;
        for (QWidget* w : std::as_const(texts)) {
            const QRect box(QPointF(QPointF(w->mapTo(chooser(), QPoint())) * dpr).toPoint(),
                            (QSizeF(w->size()) * dpr).toSize());
            // Clipped to the image, because pixel() must not be asked for a point outside it.
            const double ratio = usbChooserContrast(shot, box & shot.rect());
            // Faint texts are gathered rather than failing on the first, so one run reports them
            // all with their ratios.
            if (ratio < 4.5)
                faint << QStringLiteral("%1 at %2:1")
                             .arg(qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text()
                                                           : ui::shownCaption(static_cast<QPushButton*>(w)))
                             .arg(ratio, 0, 'f', 2);
        }
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
        QVERIFY(ui::click(chooser(), "CANCEL"));
        QCOMPARE(QCoro::waitFor(std::move(task)).has_value(), false);
    }

    void goneContextPrintsNothing()
    {
        // A hidden page counts as gone: the print returns false and neither opens the chooser nor
        // reaches a printer.
        _page->hide();
        QVERIFY(!QCoro::waitFor(RetailPrinting::printPdfOnUsb(_page, builder(), "Receipt")));
        QVERIFY(!chooser());
        QCOMPARE(_printers->jobs().size(), 0);
    }

    // A long list scrolls inside a panel that stays within the window.
    void longListStaysInTheWindow()
    {
        // Thirty rows cannot fit in 320 pixels, which forces the list to scroll.
        _window->resize(480, 320);
        for (int i = 0; i < 30; ++i)
            _printers->printers << PrinterInfo{QStringLiteral("cups://p%1").arg(i),
                                               QStringLiteral("Printer %1").arg(i)};
        auto task = RetailPrinting::_pickUsbPrinter(_page, false);
        QVERIFY(waitForChooser());
        // The panel keeps 24 pixels free above and below, so its bottom must stay under 296. The
        // check is retried because the layout may settle after the dialog is shown.
        QTRY_VERIFY(chooser()->geometry().top() >= 24 && chooser()->geometry().bottom() < 320 - 24);
        QCOMPARE(chooser()->width(), 360);
        QVERIFY(ui::click(chooser(), "CANCEL"));
        QCOMPARE(QCoro::waitFor(std::move(task)).has_value(), false);
    }

    void settingsChooserHasNoDialogRow()
    {
        // The false argument asks for a chooser without the system dialog row, and the text for an
        // empty list then points to the system settings instead.
        auto task = RetailPrinting::_pickUsbPrinter(_page, false);
        QVERIFY(waitForChooser());
        QVERIFY(ui::showsText(chooser(),
                              "No printers were found on this computer. Add the printer in the system "
                              "settings first."));
        QVERIFY(!ui::showsText(chooser(), "System print dialog…"));
        QVERIFY(ui::click(chooser(), "CANCEL"));
        // Cancelling yields an empty optional, not a printer with blank fields.
        QCOMPARE(QCoro::waitFor(std::move(task)).has_value(), false);
    }
};

POS_TEST_CLASS(UsbPrinterChooserTest)
#include "test_usb_printer_chooser.moc"
