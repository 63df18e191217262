#pragma once
#include <QCoro/QCoroTask>

// Recounts the restaurant queues into what the offline tile shows
// (OfflineSyncService::refreshStatus). Declared on its own so the uploads the
// service runs can tell it they changed the queues without including it; it
// is defined with the service (offline_sync_service.cpp).
namespace uploadstatus {
QCoro::Task<> refresh();
}  // namespace uploadstatus
