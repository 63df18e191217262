#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

// "Bill Print Margins": the left and right margins of the USB bill printer,
// tuned per roll width beside a to-scale preview, with a test page. Only
// SAVE MARGINS stores them (usb_printer_margins_mm); every USB receipt and
// kitchen ticket on that roll then uses them.
class PrinterMarginCalibrator {
public:
    // The name printed on the sample bill and the test page when none is given.
    static constexpr const char* kFallbackName = "HEARTHOLM";

    // Completes when the dialog closes.
    static QCoro::Task<> show(QWidget* context, std::optional<QString> businessName, int rollMm);

    // Tests shorten the wait for a direct print (5 s).
    static void setDirectWaitForTest(int ms);
};
