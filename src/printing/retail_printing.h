#pragma once
#include "core/json.h"
#include "platform/printer_service.h"
#include "printing/paper_size.h"
#include "printing/usb_printer_choice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

// The retail skin's access to printers: ESC/POS text to network printers
// over raw TCP, and bill PDFs on the Windows printer chosen for bills (the
// "USB printer", shared by every PDF print of both skins through the keys
// usb_printer_url and usb_printer_name). Never throws: network printing
// answers an error text, PDF printing a yes/no.
class RetailPrinting {
public:
    // Given the paper to use, the PDF bytes.
    using PdfBuilder = std::function<QCoro::Task<QByteArray>(PaperSize)>;
    using UsbChoice = UsbPrinterChoice::Choice;

    // Sends ESC @, the text as UTF-8 and GS V A 0 to ip:port (9100 when the
    // port text is not a whole number). The text is sent as laid out, with
    // its own printer codes: every outside field in it must already have
    // passed printableField. Nothing when sent, else the error text.
    static QCoro::Task<std::optional<QString>> printTextOnIp(QString ip, QString port, QString text);
    // The bill on the saved USB printer (10 s), else the chooser, else the
    // system print dialog. True when printed; false when nothing was printed
    // (chooser cancelled, dialog cancelled, `context` gone).
    static QCoro::Task<bool> printPdfOnUsb(QPointer<QObject> context, PdfBuilder build, QString jobName);
    static QString testSlip(int charsPerLine);
    // Writes printers_list: the JSON list of printer maps, keys as they are.
    static QCoro::Task<> savePrinters(Json printers);

    // The saved USB printer when both keys are present (available, not default).
    static std::optional<PrinterInfo> savedUsbPrinter();
    static void saveUsbPrinter(const PrinterInfo& printer);

    // "Select Printer" (see UsbPrinterChoice) over `context`'s window: the
    // system's printers (5 s to list them), default first. Nothing when
    // cancelled or `context` is gone.
    // The printer settings open it without the system-dialog row.
    static QCoro::Task<std::optional<UsbChoice>> _pickUsbPrinter(QPointer<QObject> context,
                                                                 bool offerSystemDialog = true);
    // The system print dialog; true when it printed.
    static QCoro::Task<bool> _systemDialog(QPointer<QObject> context, QByteArray bytes, QString jobName,
                                           PaperSize paper);

    // Whether `context` is still on screen: alive and its "visible" property
    // true (a widget's or a window's), so no widget type is needed here.
    static bool isShown(const QObject* context);

    // Tests shorten the waits (direct print, listing printers).
    static void setWaitsForTest(int directPrintMs, int listPrintersMs);
    static void resetForTest();
};
