#pragma once
#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The terminal's printer settings kept in the preference store: the bill
// printer on USB (its address, name, roll and margins, and whether it also
// takes kitchen tickets), the network printers, the one that takes kitchen
// tickets without asking, and each network printer's roll.
class PrinterSettings {
public:
    static constexpr const char* kUsbPrinterUrl = "usb_printer_url";
    static constexpr const char* kUsbPrinterName = "usb_printer_name";
    static constexpr const char* kPrinterList = "printers_list";
    static constexpr const char* kUsbKotEnabled = "usb_kot_enabled";
    static constexpr const char* kKotDefaultPrinter = "kot_default_printer";
    static constexpr const char* kUsbPaperMm = "usb_printer_paper_mm";
    static constexpr const char* kUsbMargins = "usb_printer_margins_mm";
    static constexpr const char* kLanPaperSizes = "printer_paper_sizes";

    // Width text -> (left mm, right mm), in the stored order.
    using UsbMargins = QList<QPair<QString, QPair<double, double>>>;

    // The address and the name of the USB bill printer, each when stored.
    static std::optional<QString> usbPrinterUrl();
    static std::optional<QString> usbPrinterName();
    // Stores the address, then the name.
    static void setUsbPrinter(const QString& url, const QString& name);

    // The stored network printers (printers_list, kept as JSON text): nothing
    // when missing or not a list.
    static std::optional<Json> printerList();
    // Stores the list as JSON text (a value that is not a list as an empty one).
    static bool setPrinterList(const Json& printers);

    // Whether kitchen tickets also go to the USB bill printer; off when not
    // stored or not a flag.
    static bool usbKotEnabled();
    static bool setUsbKotEnabled(bool enabled);

    // The LAN id ("ip:port") of the kitchen-ticket printer, when one is stored.
    static std::optional<QString> kotDefaultPrinter();
    static bool setKotDefaultPrinter(const QString& lanId);
    static bool forgetKotDefaultPrinter();

    // The USB roll width as stored (a number or its text); nothing when
    // missing or not a whole number.
    static std::optional<int> usbPaperMm();
    static bool setUsbPaperMm(int mm);
    // The saved USB margins (kept as JSON text): empty when missing or not a
    // map; an entry that is not a pair is skipped, and reading stops at the
    // first pair that is not two numbers.
    static UsbMargins usbMargins();
    static bool setUsbMargins(const UsbMargins& margins);

    // LAN id -> roll width as stored (kept as JSON text): an empty map when
    // missing or not a map.
    static Json lanPaperSizes();
    static bool setLanPaperSizes(const Json& sizes);
};
