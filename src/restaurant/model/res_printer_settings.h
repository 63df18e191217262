#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class ResPosScreenState;

// One network printer: {name, ip, port (text), id once the server knows it};
// entries from the server keep any further keys.
using PrinterEntry = Json;

// The order screen's network printer list (`printers`, pref printers_list,
// shared with the retail skin) and the changes the "Printer Settings" dialog
// makes to it. A `PrinterEntry` is a map {name, ip, port, id when the server
// knows it}. Local changes are written first; the server follows, silently.
class ResPrinterSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "printers_list";
    static constexpr const char* kDefaultIp = "192.168.1.100";
    // The single printer of older installs (the kitchen printer's keys before that).
    static constexpr const char* kIpKey = "printer_ip";
    static constexpr const char* kPortKey = "printer_port";
    static constexpr const char* kKotIpKey = "kot_printer_ip";
    static constexpr const char* kKotPortKey = "kot_printer_port";

    explicit ResPrinterSettings(ResPosScreenState& state, QObject* parent = nullptr);

    // The network printers shown and used, in the operator's order.
    const Json& printers() const { return _printers; }
    // `printers` holds only the legacy default the operator never set: shown, never sent to.
    bool printersUnconfirmed() const { return _printersUnconfirmed; }
    // The legacy single printer's address as last read (the cash drawer's when the list is empty).
    const QString& printerIp() const { return _printerIp; }
    const QString& printerPort() const { return _printerPort; }

    // The stored list (absent: the legacy printer, shown but never used
    // unless the operator had set its address), then the server's list when it has one.
    QCoro::Task<> loadPrinterSettings();
    // The stored list: nothing when absent; an empty list (with a log line)
    // when it is not an array of objects.
    static std::optional<Json> storedList();
    // The legacy single printer "Main Printer": printer_ip / printer_port,
    // else kot_printer_ip / kot_printer_port, else 192.168.1.100:9100.
    // `stored` tells whether the operator ever set its address.
    static Json legacyPrinter(bool* stored = nullptr);
    // Whether the operator ever set the single printer's address (printer_ip).
    static bool printerIpStored();
    void save() const;

    // Appends the entry (its paper chosen first when `paperMm` is given), saves, then asks the server
    // for an id. A list that held only the unconfirmed legacy printer is replaced.
    QCoro::Task<> addPrinter(Json entry, int paperMm = 0);
    // Removes the entry at `index` (clearing the default when it was it) and tells the server.
    QCoro::Task<> deletePrinter(int index);
    // The entry becomes the default kitchen printer, or stops being it.
    QCoro::Task<> toggleDefault(Json entry);

Q_SIGNALS:
    void printersChanged();

private:
    ResPosScreenState& s;
    Json _printers = Json::array();
    bool _printersUnconfirmed = false;
    QString _printerIp = QString::fromLatin1(kDefaultIp);
    QString _printerPort = QStringLiteral("9100");
};
