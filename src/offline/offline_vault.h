#pragma once
#include <QCoro/QCoroTask>

class PrefsStore;

// Per-account file mirror of the offline queues.
class OfflineVault {
public:
    // After a store repair: brings the offline queues back from the last mirror.
    static QCoro::Task<> recoverAfterPrefsRepair(PrefsStore& store);
    // Starts the 3 s mirror and flushes once at once.
    static void startMirroring();
};
