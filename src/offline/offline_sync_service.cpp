#include "offline/offline_sync_service.h"

void OfflineSyncService::start() {}
