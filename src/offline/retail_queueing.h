#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

// Queues a retail row in the offline database and recounts the open
// session's drainer (OfflineSync::queueSale, queuePayment); a database
// failure reaches the caller (OfflineDbError). Declared on their own so the
// outbox, which the drainer sends through, queues without including it; they
// are defined with the drainers (offline_sync.cpp).
namespace retailqueueing {
QCoro::Task<> queueSale(QString offlineId, Json sale);
QCoro::Task<> queuePayment(QString offlineId, Json payment);
}  // namespace retailqueueing
