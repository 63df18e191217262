#pragma once
#include "core/json.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>

// POST /res/sales (6 s) with the sale as it is, on the money connections;
// the reply classified ("status" says yes).
QCoro::Task<ServerAnswer> postResSale(Json sale);
