/*
 * Holds the wording and order of the printer chooser and passes the request on to whatever view
 * has been registered. setOpener() has to run before open(), which otherwise logs the lack and
 * answers nothing. The registered function is shared by the whole process.
 */
#include "printing/usb_printer_choice.h"

#include "printing/printing_log.h"

#include <algorithm>

namespace {
// Created on first use, so registering works at any point of start-up.
UsbPrinterChoice::Opener& opener()
{
    static UsbPrinterChoice::Opener o;
    return o;
}
}  // namespace

QList<PrinterInfo> UsbPrinterChoice::sorted(QList<PrinterInfo> printers)
{
    // The default flag is compared before the name, so a default "Zebra" precedes "Alpha". Being
    // stable, the sort leaves printers with equal flag and name in the order the system gave.
    std::stable_sort(printers.begin(), printers.end(), [](const PrinterInfo& a, const PrinterInfo& b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return printers;
}

QString UsbPrinterChoice::title() { return QObject::tr("Select Printer"); }

QString UsbPrinterChoice::emptyText(bool offerSystemDialog)
{
    return offerSystemDialog ? QObject::tr("No printers were found on this computer. Use the system print "
                                           "dialog to choose or add one.")
                             : QObject::tr("No printers were found on this computer. Add the printer in the "
                                           "system settings first.");
}

QString UsbPrinterChoice::detailOf(const PrinterInfo& p)
{
    // A default printer that is not available reads "Default · May be offline"; an available one
    // that is not default gives an empty text.
    QStringList sub;
    if (p.isDefault)
        sub << QObject::tr("Default");
    if (!p.isAvailable)
        sub << QObject::tr("May be offline");
    return sub.join(QStringLiteral(" · "));
}

QString UsbPrinterChoice::systemDialogText() { return QObject::tr("System print dialog…"); }

QString UsbPrinterChoice::cancelText() { return QObject::tr("CANCEL"); }

void UsbPrinterChoice::setOpener(Opener o) { opener() = std::move(o); }

bool UsbPrinterChoice::hasOpener() { return bool(opener()); }

QCoro::Task<std::optional<UsbPrinterChoice::Choice>>
UsbPrinterChoice::open(QPointer<QObject> context, QList<PrinterInfo> printers, bool offerSystemDialog)
{
    if (!opener()) {
        qCInfo(lcPrinting) << "no printer chooser is registered";
        co_return std::nullopt;
    }
    // A copy: the opener may be replaced while this one waits.
    const Opener chooser = opener();
    co_return co_await chooser(context, printers, offerSystemDialog);
}
