#pragma once
#include "platform/printer_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

// "Select Printer", the retail skin's own printer chooser, without its view:
// the rows it lists, their wording and what it answers. The view
// (printing_views/usb_printer_chooser) opens as a dialog of the asking view's
// navigator; the layer above registers it with setOpener, and until then
// nothing opens and open() answers nothing.
class UsbPrinterChoice {
public:
    struct Choice {
        std::optional<PrinterInfo> printer;  // nothing: use the system print dialog
    };
    // Shows the rows for `printers` (already sorted) over `context`'s window
    // and answers once: a printer, the system dialog or nothing (cancelled,
    // or the window went away).
    using Opener = std::function<QCoro::Task<std::optional<Choice>>(
        QPointer<QObject> context, QList<PrinterInfo> printers, bool offerSystemDialog)>;

    // Sorted as listed: system default first, then by name in plain
    // character order (upper case before lower case).
    static QList<PrinterInfo> sorted(QList<PrinterInfo> printers);
    static QString title();
    // The line shown when no printer was found.
    static QString emptyText(bool offerSystemDialog);
    // The line under a printer's name: "Default", "May be offline", both, or nothing.
    static QString detailOf(const PrinterInfo& printer);
    static QString systemDialogText();
    static QString cancelText();

    static void setOpener(Opener opener);
    static bool hasOpener();
    static QCoro::Task<std::optional<Choice>> open(QPointer<QObject> context, QList<PrinterInfo> printers,
                                                   bool offerSystemDialog);
};
