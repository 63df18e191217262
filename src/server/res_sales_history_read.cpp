#include "server/res_sales_history_read.h"

#include "server/api_calls.h"
#include "server/result_styles.h"

using namespace apicall;

QCoro::Task<ResSalesHistoryRead> ResSalesHistoryRead::fetchUnlessSame(QByteArray previous)
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/sales-history"), HeaderSet::JsonReply, Token::Lookup, k6s));
    ResSalesHistoryRead read;
    if (o.reached && o.status == 200 && !previous.isEmpty() && o.body == previous) {
        read.unchanged = true;
        read.body = o.body;
        co_return read;
    }
    read.reply = styles::optionalRead(o);
    if (read.reply)
        read.body = o.body;
    co_return read;
}
