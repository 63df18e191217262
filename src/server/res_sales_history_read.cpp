/*
 * Fetches the restaurant sales history and hands its bytes on unparsed, noting whether they equal
 * those of an earlier read.
 */
#include "server/res_sales_history_read.h"

#include "server/api_calls.h"

using namespace apicall;

QCoro::Task<ResSalesHistoryRead> ResSalesHistoryRead::fetchUnlessSame(QByteArray previous)
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/sales-history"), HeaderSet::JsonReply, Token::Lookup, k6s));
    ResSalesHistoryRead read;
    if (!o.reached || o.status != 200)
        co_return read;
    read.received = true;
    read.body = o.body;
    // An empty `previous` means there was no earlier read, so it never counts as a match.
    read.unchanged = !previous.isEmpty() && o.body == previous;
    co_return read;
}
