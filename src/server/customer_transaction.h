#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// POST /res/customer-transaction, one entry on a customer's account, on the
// connections kept for money. The body is {customer_id, type, amount,
// description (null when none), method, offline_id}: the client id goes on
// every attempt, so the same entry sent again is booked once. 8 s time-out.
// Read like the other restaurant commands: the decoded reply on 2xx
// ({status, ledger_balance, message}); otherwise {status: false, message}.
// Never throws.
QCoro::Task<Json> postCustomerTransactionOnce(qint64 customerId, std::optional<QString> description, QString type,
                                              double amount, QString method, QString clientId);
