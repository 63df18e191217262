#pragma once
#include "shell/first_screen.h"

#include <QCoro/QCoroTask>

// The fixed start-up sequence that runs before the root view: repair and open
// the preference store, recover the offline queues, start the process-wide
// timers, load the settings and the business details, choose the first screen.
class Startup {
public:
    struct Result {
        FirstScreen first;
        bool repaired = false;
        bool storePersisting = true;
    };
    static QCoro::Task<Result> run();
    static constexpr int kBackupIntervalMs = 60'000;
};
