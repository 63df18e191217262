#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

// GET /res/sales-history as ApiService::fetchResSalesHistory reads it (6 s),
// parsed only when its bytes differ from `previous` (the `body` of an earlier
// successful read): the 5 s refresh of an unchanged day is not read again.
struct ResSalesHistoryRead {
    std::optional<Json> reply;  // the reply object; nothing on failure or when unchanged
    QByteArray body;            // the reply's bytes, kept only for a success
    bool unchanged = false;

    bool answered() const { return unchanged || reply.has_value(); }

    static QCoro::Task<ResSalesHistoryRead> fetchUnlessSame(QByteArray previous);
};
