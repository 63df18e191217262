#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The network printer that takes kitchen tickets without asking (pref
// kot_default_printer, a LAN id "ip:port"), and the guard that keeps one
// order's ticket from being sent twice at the same time.
class KotDefaultPrinter {
public:
    static QCoro::Task<std::optional<QString>> get();
    static QCoro::Task<> set(Json printer);
    static QCoro::Task<> clear();
    // "ip:port": a missing ip is empty, a missing port 9100.
    static QString idOf(const Json& printer);
    // The first entry whose LAN id is the saved one; -1 when none.
    static QCoro::Task<int> indexIn(Json printers);
    // Runs `action` unless a run under `key` is under way (then returns at
    // once without running it). The key is freed when the action ends, also
    // when it throws; the exception is passed on.
    static QCoro::Task<> runOnce(QString key, std::function<QCoro::Task<>()> action);
    static bool isRunning(const QString& key);

    static void resetForTest();
};
