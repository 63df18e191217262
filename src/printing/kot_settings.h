#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

class PrefsStore;

// Kitchen-ticket numbering (per terminal, restarting at 1 each local day) and
// the option to print SKU codes on ticket lines.
class KotSettings {
public:
    static constexpr const char* kShowSkuKey = "kot_show_sku";
    static constexpr const char* kSerialDateKey = "kot_serial_date";
    static constexpr const char* kSerialNoKey = "kot_serial_no";

    static void loadFrom(const PrefsStore& store);
    // From the process's store.
    static void load();
    // Writes kot_show_sku, kot_serial_date, kot_serial_no, in that order.
    static QCoro::Task<> persist();
    static QCoro::Task<int> takeSerial();
    // Gives `n` back only when it is today's last number and above 0.
    static QCoro::Task<> releaseSerial(int n);
    static QString label(int n);
    static int lastSerialToday();
    static bool showSku();
    static QCoro::Task<> setShowSku(bool flag);
    static QString serialDate();
    static int serialNo();
    // Goes up by 1 on every change of the serial number.
    static Observable<int>& serialTick();

    static QString _today();
    static void resetForTest();
};
