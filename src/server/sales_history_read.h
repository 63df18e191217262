#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

// GET /pos/sales-history as ApiService::fetchSalesHistory reads it, parsed
// only when its bytes differ from `previous` (the `body` of an earlier
// successful read): a day of thousands of bills is not read again unchanged.
struct SalesHistoryRead {
    Json reply;       // the retail reply map; null when unchanged
    QByteArray body;  // the reply's bytes, kept only for a success
    bool unchanged = false;

    static QCoro::Task<SalesHistoryRead> fetchUnlessSame(QByteArray previous);
};
