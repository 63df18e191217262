#pragma once
#include "core/prefs_guard.h"
#include "shell/first_screen.h"

#include <QCoro/QCoroTask>

// The fixed start-up sequence that runs before the root view: repair and open
// the preference store (setting aside what does not belong), recover the offline queues, start the process-wide
// timers, load the settings and the business details, choose the first screen.
class Startup {
public:
    struct Result {
        FirstScreen first;
        bool repaired = false;
        bool storePersisting = true;
    };
    // `keys`: what belongs in the preference store; the rest is set aside
    // when the store opens (an empty rule sets nothing aside).
    static QCoro::Task<Result> run(StoreKeyRule keys = {});
    static constexpr int kBackupIntervalMs = 60'000;
};
