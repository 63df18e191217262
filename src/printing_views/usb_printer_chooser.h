#pragma once
#include "printing/usb_printer_choice.h"

#include <QWidget>
#include <optional>

// The view of "Select Printer" (see UsbPrinterChoice): a panel in the look in force listing
// the system's printers (and, when offered, a way to the system print
// dialog), opened as a dialog of the asking view's navigator over a dimmed,
// dismissible barrier. CANCEL, Escape, a tap on the barrier or the window
// going away answer nothing.
class UsbPrinterChooser : public QWidget {
    Q_OBJECT
public:
    UsbPrinterChooser(const QList<PrinterInfo>& printers, bool offerSystemDialog, QWidget* parent = nullptr);

    // Opens the chooser over `context`'s navigator (the root one when
    // `context` is not in one); nothing when there is no navigator.
    static QCoro::Task<std::optional<UsbPrinterChoice::Choice>>
    open(QPointer<QObject> context, QList<PrinterInfo> printers, bool offerSystemDialog);
    // Makes UsbPrinterChoice open this view.
    static void registerOpener();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* printerRow(const PrinterInfo& p, int index);
    void choose(int index);  // -1: the system dialog

    QList<PrinterInfo> _printers;
};
