#pragma once

// Tells the restaurant upload loop that the till's queues changed, so the
// offline tile recounts them (OfflineSyncService::queuesChanged). Declared on
// its own so the uploads the service runs can say so without including it;
// it is defined with the service (offline_sync_service.cpp).
namespace uploadstatus {
void refresh();
}  // namespace uploadstatus
