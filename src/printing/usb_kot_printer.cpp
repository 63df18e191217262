/*
 * Prints kitchen tickets, and other ready PDFs, on the USB printer that the retail printing code
 * saves. Ticket text is cleaned into plain lines, sized so that the wanted columns fill the paper,
 * written as a PDF and handed to printPdf(). That tries the saved printer first and then one
 * picked from the system's list. The enabled switch is only stored and read here; the print
 * methods do not look at it.
 */
#include "printing/usb_kot_printer.h"

#include "printing/printer_settings.h"
#include "platform/alert_sound.h"
#include "platform/async_wait.h"
#include "platform/printer_service.h"
#include "printing/courier_pdf.h"
#include "printing/printer_paper.h"
#include "printing/printing_log.h"
#include "printing/retail_printing.h"

#include <QRegularExpression>
#include <cmath>

namespace {
constexpr int kWaitMs = 5000;
// Shared by every print in the process, so a test's shorter wait lasts until setWaitForTest() is
// called with 0 or less.
int& waitMs()
{
    static int ms = kWaitMs;
    return ms;
}

// Nothing when the printer did not answer in time.
QCoro::Task<std::optional<bool>> usbKotPrinterPrintDirect(PrinterInfo printer, QByteArray bytes, PaperSize paper,
                                                          QString jobName = QString())
{
    QCoro::Task<bool> job = Printers::service().directPrintPdf(printer, bytes, jobName, paper.pageFormat());
    const auto answer = co_await asyncwait::within(std::move(job), std::chrono::milliseconds(waitMs()));
    if (!answer)
        qCInfo(lcPrinting) << "usb print: no answer in time from" << printer.name;
    co_return answer;
}
}  // namespace

void UsbKotPrinter::setWaitForTest(int ms) { waitMs() = ms > 0 ? ms : kWaitMs; }

QCoro::Task<bool> UsbKotPrinter::isEnabled() { co_return PrinterSettings::usbKotEnabled(); }

QCoro::Task<> UsbKotPrinter::setEnabled(bool flag)
{
    PrinterSettings::setUsbKotEnabled(flag);
    co_return;
}

QCoro::Task<QString> UsbKotPrinter::printerName()
{
    co_return PrinterSettings::usbPrinterName().value_or(QStringLiteral("USB Printer"));
}

// Halves round up: 48 characters give 36 columns, and 42 give 31.5 and so 32.
int UsbKotPrinter::columnsFor(const PaperSize& paper) { return int(std::lround(paper.charsPerLine() * 0.75)); }

QCoro::Task<int> UsbKotPrinter::columns()
{
    const PaperSize paper = co_await PrinterPaper::forUsb();
    co_return columnsFor(paper);
}

double UsbKotPrinter::fontSizeFor(int columns, const PaperSize& paper)
{
    // The width between the side margins is shared out over the columns: 180 across 36 columns is
    // 5 for each character. Dividing by the font's advance turns that into a font size, and 0.98
    // keeps a full line slightly short of the margin. At least one column is assumed, so zero
    // cannot divide.
    const double content = paper.pageFormat().width - paper.margins().left() - paper.margins().right();
    return content / (qMax(1, columns) * courierpdf::kAdvance) * 0.98;
}

QStringList UsbKotPrinter::_pdfLines(const QString& text)
{
    QString t = text;
    // The cut code goes first and whole: stripping controls alone would leave its printable bytes
    // "VB" on the ticket. The length is given because the code ends in a zero byte.
    t.remove(QString::fromLatin1("\x1D\x56\x42\x00", 4));
    static const QRegularExpression controls(QStringLiteral("[\\x{0000}-\\x{0009}\\x{000B}-\\x{001F}\\x{007F}]"));
    static const QRegularExpression outside(QStringLiteral("[^\\x{000A}\\x{0020}-\\x{00FF}]"));
    // Controls go before the replacement below, which would print most of them as question marks.
    // Line feeds survive both steps, while "₹50" becomes "?50".
    t.remove(controls);
    t.replace(outside, QStringLiteral("?"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // One line is kept even for empty text, which therefore ends up as four lines with the three
    // added below.
    while (lines.size() > 1 && lines.last().trimmed().isEmpty())
        lines.removeLast();
    lines << QString() << QString() << QString();
    return lines;
}

QByteArray UsbKotPrinter::_buildPdf(const QString& text, int columns, const PaperSize& paper)
{
    return courierpdf::write(_pdfLines(text), fontSizeFor(columns, paper), paper.pageFormat(), paper.margins());
}

QCoro::Task<bool> UsbKotPrinter::print(QPointer<QObject> context, QString text, int columns)
{
    const PaperSize paper = co_await PrinterPaper::forUsb();
    const QByteArray bytes = _buildPdf(text, columns, paper);
    co_return co_await printPdf(context, bytes, paper);
}

QCoro::Task<bool> UsbKotPrinter::printPdf(QPointer<QObject> context, QByteArray bytes, PaperSize paper, QString jobName,
                                          std::function<QCoro::Task<bool>()> askAfterNoAnswer)
{
    if (const auto saved = RetailPrinting::savedUsbPrinter()) {
        const std::optional<bool> answer = co_await usbKotPrinterPrintDirect(*saved, bytes, paper, jobName);
        if (answer.value_or(false))
            co_return true;
        // Only silence is asked about, since the job may still come out and a second try could
        // print it twice. A plain refusal goes straight on to the picker.
        if (!answer && askAfterNoAnswer) {
            if (!RetailPrinting::isShown(context))
                co_return false;
            QCoro::Task<bool> asking = askAfterNoAnswer();
            if (!co_await std::move(asking))
                co_return false;
        }
    }
    // The view may have closed during the print or the question, and the picker needs it.
    if (!RetailPrinting::isShown(context))
        co_return false;
    QCoro::Task<std::optional<PrinterInfo>> picking = Printers::service().pickPrinter(context);
    const auto picked = co_await std::move(picking);
    if (!picked)
        co_return false;
    // Saved before the result is known, so the pick stays the saved printer even if this try
    // fails.
    RetailPrinting::saveUsbPrinter(*picked);
    // No answer counts as not printed here, and nothing more is tried.
    co_return (co_await usbKotPrinterPrintDirect(*picked, bytes, paper, jobName)).value_or(false);
}

void KitchenKotTone::play() { AlertSounds::player().systemAlert(); }
