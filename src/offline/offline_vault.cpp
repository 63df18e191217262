#include "offline/offline_vault.h"

QCoro::Task<> OfflineVault::recoverAfterPrefsRepair(PrefsStore&) { co_return; }

void OfflineVault::startMirroring() {}
