/*
 * Prints for the retail side in two ways: text wrapped in printer codes goes straight to a network
 * address, and a PDF is built once and offered to one printer after another. The PDF tries the
 * saved printer, then the one picked in the chooser, then the system dialog, and ends at the first
 * success, a cancelled chooser or an asking view that is gone. The time limits for printing and
 * listing sit in one shared State, which tests shorten and reset.
 */
#include "printing/retail_printing.h"

#include "printing/printer_settings.h"
#include "platform/async_wait.h"
#include "printing/printer_paper.h"
#include "printing/printing_log.h"
#include "printing/raw_printer_stream.h"

#include <QVariant>

namespace {

// Time limits in milliseconds. The defaults here are also what resetForTest() goes back to.
struct State {
    int directMs = 10000;
    int listMs = 5000;
};
State& st()
{
    static State s;
    return s;
}

// Pads on the left only, and an odd spare column falls to the right: 13 characters in 32 columns
// get (32 - 13) / 2 = 9 spaces. A line already as wide as the paper comes back uncut.
QString centred(const QString& line, int w)
{
    if (line.size() >= w)
        return line;
    return QString(int((w - line.size()) / 2), QLatin1Char(' ')) + line;
}

// A refusal and a missing answer both come back as false, so the caller moves on to its next route
// either way; only the log tells them apart.
QCoro::Task<bool> printDirect(PrinterInfo printer, QByteArray bytes, QString jobName, PaperSize paper)
{
    const auto answer =
        co_await asyncwait::within(Printers::service().directPrintPdf(printer, bytes, jobName, paper.pageFormat()),
                                   std::chrono::milliseconds(st().directMs));
    if (!answer)
        qCInfo(lcPrinting) << "direct print got no answer in time from" << printer.name;
    co_return answer.value_or(false);
}

}  // namespace

// A QPointer whose object has died converts to null, so this one test covers both a destroyed and
// a hidden view.
bool RetailPrinting::isShown(const QObject* context) { return context && context->property("visible").toBool(); }

void RetailPrinting::setWaitsForTest(int directPrintMs, int listPrintersMs)
{
    st().directMs = directPrintMs;
    st().listMs = listPrintersMs;
}

void RetailPrinting::resetForTest() { st() = State{}; }

QCoro::Task<std::optional<QString>> RetailPrinting::printTextOnIp(QString ip, QString port, QString text)
{
    // Reset, text and cut travel as one buffer, so a single send carries the whole slip.
    const QByteArray bytes = escpos::kInit + text.toUtf8() + escpos::kFeedAndCut;
    const auto error = co_await RawPrinterStream::send(ip, RawPrinterStream::portOf(port), bytes);
    if (error)
        qCInfo(lcPrinting) << "network print failed:" << *error;
    co_return error;
}

std::optional<PrinterInfo> RetailPrinting::savedUsbPrinter()
{
    const auto url = PrinterSettings::usbPrinterUrl();
    const auto name = PrinterSettings::usbPrinterName();
    if (!url || !name)
        return std::nullopt;
    // The two flags are isDefault and isAvailable: the saved printer is taken as available without
    // asking the system.
    return PrinterInfo{*url, *name, false, true};
}

void RetailPrinting::saveUsbPrinter(const PrinterInfo& printer)
{
    PrinterSettings::setUsbPrinter(printer.url, printer.name);
}

QCoro::Task<bool> RetailPrinting::printPdfOnUsb(QPointer<QObject> context, PdfBuilder build, QString jobName)
{
    const PaperSize paper = co_await PrinterPaper::forUsb();
    // The paper must be known before the build, and the same bytes serve every later try.
    const QByteArray bytes = co_await build(paper);

    if (const auto saved = savedUsbPrinter()) {
        if (co_await printDirect(*saved, bytes, jobName, paper))
            co_return true;
    }
    // The waits above may outlast the view, so it is checked again before anything opens over it.
    if (!isShown(context))
        co_return false;

    const auto choice = co_await _pickUsbPrinter(context, true);
    if (!choice)
        co_return false;
    if (choice->printer) {
        // Saved before the retry, so the next bill goes straight to it.
        saveUsbPrinter(*choice->printer);
        if (co_await printDirect(*choice->printer, bytes, jobName, paper))
            co_return true;
    }
    // Reached when the user chose the system dialog, or when the picked printer did not print.
    co_return co_await _systemDialog(context, bytes, jobName, paper);
}

QCoro::Task<std::optional<RetailPrinting::UsbChoice>> RetailPrinting::_pickUsbPrinter(QPointer<QObject> context,
                                                                                      bool offerSystemDialog)
{
    const auto listed =
        co_await asyncwait::within(Printers::service().listPrinters(), std::chrono::milliseconds(st().listMs));
    // No answer in time becomes an empty list, so the chooser still opens and shows its text for
    // no printers.
    const QList<PrinterInfo> printers = UsbPrinterChoice::sorted(listed.value_or(QList<PrinterInfo>()));
    if (!isShown(context))
        co_return std::nullopt;
    co_return co_await UsbPrinterChoice::open(context, printers, offerSystemDialog);
}

QCoro::Task<bool> RetailPrinting::_systemDialog(QPointer<QObject> context, QByteArray bytes, QString jobName,
                                                PaperSize paper)
{
    co_return co_await Printers::service().printWithDialog(context, bytes, jobName, paper.pageFormat());
}

QString RetailPrinting::testSlip(int w)
{
    // With w = 32 the rules are 32 signs long and "32 characters per line" (22 characters) is
    // indented by 5. The slip holds no cut code, since printTextOnIp() adds its own.
    const QString rule(w, QLatin1Char('='));
    QString out;
    out += QLatin1Char('\n') + rule + QLatin1Char('\n');
    out += centred(QStringLiteral("TEST PRINT OK"), w) + QLatin1Char('\n');
    out += centred(QStringLiteral("%1 characters per line").arg(w), w) + QLatin1Char('\n');
    out += rule + QStringLiteral("\n\n\n");
    return out;
}

QCoro::Task<> RetailPrinting::savePrinters(Json printers)
{
    PrinterSettings::setPrinterList(printers);
    co_return;
}
