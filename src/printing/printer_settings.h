#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// The terminal's printer settings kept in the preference store.
class PrinterSettings {
public:
    static constexpr const char* kUsbPrinterName = "usb_printer_name";
    static constexpr const char* kPrinterList = "printers_list";

    // The name given to the USB printer, when one was stored.
    static std::optional<QString> usbPrinterName();
    // The stored network printers (printers_list, kept as JSON text): nothing
    // when missing or not a list.
    static std::optional<Json> printerList();
    // Stores the list as JSON text (a value that is not a list as an empty one).
    static bool setPrinterList(const Json& printers);
};
