#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>

// GET /res/sales-history as ApiService::fetchResSalesHistory sends it (6 s).
// The body of a 200 reply is handed over unread, for the caller to read off
// the interface thread; when its bytes equal `previous` (the body of an
// earlier read) it is marked unchanged: the 5 s refresh of an unchanged day
// is not read again.
struct ResSalesHistoryRead {
    bool received = false;  // a 200 reply came
    QByteArray body;        // its bytes
    bool unchanged = false;

    static QCoro::Task<ResSalesHistoryRead> fetchUnlessSame(QByteArray previous);
};
