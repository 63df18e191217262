/*
 * Fetches the retail sales history and parses it only when its bytes have changed since an earlier
 * read.
 */
#include "server/sales_history_read.h"

#include "server/api_calls.h"
#include "server/result_styles.h"

using namespace apicall;

QCoro::Task<SalesHistoryRead> SalesHistoryRead::fetchUnlessSame(QByteArray previous)
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/pos/sales-history"), HeaderSet::JsonReply, Token::Lookup, kNoTimeout));
    SalesHistoryRead read;
    // Compared before any parsing, so `reply` stays null here and the caller must test `unchanged`
    // first.
    if (o.reached && o.status == 200 && !previous.isEmpty() && o.body == previous) {
        read.unchanged = true;
        read.body = o.body;
        co_return read;
    }
    read.reply = styles::retailRead(o);
    // A failure leaves `body` empty; passed back as `previous`, it forces the next read to be
    // parsed.
    if (json::member(read.reply, "success") == Json(true))
        read.body = o.body;
    co_return read;
}
