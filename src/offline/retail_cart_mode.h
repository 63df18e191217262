#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Whether the same product added again makes a new cart line with its own
// price ("separate", the default) or adds to the existing line ("merge").
// Kept in "retail_cart_mode.txt" in the app-support folder (see
// OfflineFiles); read once per run.
class RetailCartMode {
public:
    static constexpr const char* kFileName = "retail_cart_mode.txt";

    static Observable<bool>& separateLines();
    // Only the first call of a run reads the file.
    static QCoro::Task<> ensureLoaded();
    // Takes effect at once; the file is written in place, errors ignored.
    static QCoro::Task<> set(bool value);

    // Nothing while OfflineFiles is off.
    static std::optional<QString> _file();
    static void resetForTest();
};
