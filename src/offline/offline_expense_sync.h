#pragma once
#include "server/api_service.h"

#include <QCoro/QCoroTask>

// Posts the whole `offline_expenses` queue in one request; when the server
// answers status true, removes the entries named in its `synced_ids`
// (re-reading the queue first, so entries added meanwhile stay). Any failure
// leaves the queue as it was and is not reported. One upload runs at a time:
// a call while one is on its way returns at once and sends nothing.
QCoro::Task<> syncOfflinePosExpenses(ApiService api);
bool isExpenseUploadRunning();
