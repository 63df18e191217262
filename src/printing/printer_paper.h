#pragma once
#include "core/json.h"
#include "printing/paper_size.h"
#include "printing/printer_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The printer-side paper choices, read from PrinterSettings on every call
// (nothing is kept in memory): the roll and margins of the bill printer and
// one roll per network printer, keyed by LAN id. Unreadable values fall back
// to the table; nothing is reported.
class PrinterPaper {
public:
    // Width text -> (left mm, right mm), in the stored order.
    using MarginMap = PrinterSettings::UsbMargins;

    // The table entry of that width; the 80 mm entry otherwise.
    static PaperSize of(std::optional<int> mm);
    static QCoro::Task<PaperSize> forUsb();
    static QCoro::Task<> setForUsb(int mm);
    // (left mm, right mm) for of(mm): the saved pair, else the entry's defaults.
    static QCoro::Task<QPair<double, double>> usbMarginsFor(int mm);
    static QCoro::Task<> setUsbMargins(int mm, double leftMm, double rightMm);
    static QCoro::Task<PaperSize> forLan(Json printer);
    static QCoro::Task<> setForLan(Json printer, int mm);
    // LAN id -> width for every saved entry (80 for an unreadable one).
    static QCoro::Task<QMap<QString, int>> loadAll();
    static int mmFrom(const QMap<QString, int>& all, const Json& printer);
    // The text in consecutive pieces of at most `width` columns (displayWidth),
    // cut only between grapheme clusters and never inside a conjunct; no word
    // boundaries. A cluster wider than `width` stands alone on its piece.
    static QStringList wrap(const QString& text, int width);
    // Columns the text takes on a monospaced roll: one per grapheme cluster
    // (a conjunct is one), two for a wide one (CJK, emoji).
    static int displayWidth(const QString& text);

    // "ip:port": a missing ip is empty, a missing port 9100.
    static QString lanIdOf(const Json& printer);

    static QString _lanId(const Json& ip, const Json& port);
};
