#pragma once
#include "core/json.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>

// POST /res/expense (6 s) with the entry as it is, on the money connections;
// the reply classified ("status" says yes).
QCoro::Task<ServerAnswer> postResExpense(Json expense);
// POST /res/sync-expenses {"expenses": list} (10 s), classified; an accepted
// reply carries `synced_ids`.
QCoro::Task<ServerAnswer> uploadResExpenses(Json expenses);
