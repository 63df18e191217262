#pragma once
#include "core/json.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// POST /res/customer-transaction, one entry on a customer's account, on the
// connections kept for money. The body is {customer_id, type, amount,
// description (null when none), method, offline_id}: the client id goes on
// every attempt, so the same entry sent again is booked once. 8 s time-out.
// Read by readReply ("status" says yes; the reply carries ledger_balance):
// NotReached means the entry may or may not be booked. Never throws.
QCoro::Task<ServerAnswer> postCustomerTransactionOnce(qint64 customerId, std::optional<QString> description,
                                                      QString type, double amount, QString method, QString clientId);
