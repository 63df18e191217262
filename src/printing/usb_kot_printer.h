#pragma once
#include "printing/paper_size.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Kitchen tickets on the USB (bill) printer: the switch (pref
// usb_kot_enabled) and the ticket text printed as a one-font Courier-Bold PDF
// on the saved USB printer, else on one picked from the system's list.
class UsbKotPrinter {
public:
    static QCoro::Task<bool> isEnabled();
    static QCoro::Task<> setEnabled(bool flag);
    // usb_printer_name, or "USB Printer".
    static QCoro::Task<QString> printerName();
    // Characters per line of a ticket on the USB roll: its characters × 0.75, rounded.
    static QCoro::Task<int> columns();
    static int columnsFor(const PaperSize& paper);
    // True when the printing service reports the job printed. The saved
    // printer first (5 s), then, while `context` is shown, the system's picker
    // once (the pick is saved) and one more try.
    static QCoro::Task<bool> print(QPointer<QObject> context, QString text, int columns);
    // Any PDF of the restaurant side (the bill receipt too) on the same road.
    // `askAfterNoAnswer`: when the saved printer did not answer in time (it may
    // still print), asked before the picker; false prints nothing more.
    static QCoro::Task<bool> printPdf(QPointer<QObject> context, QByteArray bytes, PaperSize paper,
                                      QString jobName = QString(),
                                      std::function<QCoro::Task<bool>()> askAfterNoAnswer = {});

    // The ticket's PDF: cut and controls removed, trailing blank lines dropped, three empty lines added.
    static QByteArray _buildPdf(const QString& text, int columns, const PaperSize& paper);
    static double fontSizeFor(int columns, const PaperSize& paper);

    static void setWaitForTest(int ms);  // 0: back to 5 s

private:
    static QStringList _pdfLines(const QString& text);
};

// The short sound of a ticket sent to the kitchen display.
class KitchenKotTone {
public:
    // Starts the system alert once; never waits and never fails.
    static void play();
};
