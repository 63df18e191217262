/*
 * Turns the JSON of a sales-history reply, and of the sales and expenses still queued on the
 * terminal, into typed records. A reply goes from decodeHistoryReply through readHistoryReply and
 * serverSales to the fromJson functions, which read each record's fields from its raw map. Queued
 * entries are first rewritten under the server's key names and then pass through the same
 * fromJson, so both sources follow the same rules. The fields are computed once, so a raw map must
 * be complete before fromJson gets it. The merge and the split by day work on finished records.
 */
#include "restaurant/history/model/history_records.h"

#include "core/dates.h"
#include "core/money.h"
#include "offline/res_queue.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <type_traits>

namespace history {

namespace {

    const Json& m(const Json& obj, std::string_view key) { return json::member(obj, key); }

    QString textOr(const Json& v, const QString& fallback) { return v.is_null() ? fallback : json::textOf(v); }

    // Dates outside this range (in ms from the epoch) are not times.
    constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;

    void derive(ResSaleRecord& r)
    {
        const Json& j = r.raw;
        r.id = idOf(m(j, "id"));
        const Json& invoice = m(j, "invoice_number");
        r.invoice = json::textOf(invoice);
        r.hasInvoice = !invoice.is_null();
        const Json& table = m(j, "table_name");
        r.hasTableName = !table.is_null();
        r.tableName = r.hasTableName ? json::textOf(table) : QStringLiteral("N/A");
        r.createdAt = json::textOf(m(j, "created_at"));
        const Json& total = m(j, "total_amount");
        r.totalText = total.is_null() ? QStringLiteral("0") : json::textOf(total);
        r.customerId = m(j, "customer_id");
        if (!r.customerId.is_null()) {
            bool ok = false;
            const qint64 number = json::textOf(r.customerId).toLongLong(&ok);
            if (ok && number > 0)
                r.customerNumber = number;
        }
        const Json& name = m(j, "customer_name");
        r.hasCustomerName = !name.is_null();
        r.customerName = json::textOf(name);
        r.customerMobile = json::textOf(m(j, "customer_mobile"));
        const Json& type = m(j, "order_type");
        r.hasOrderType = !type.is_null();
        r.orderType = json::textOf(type);
        r.orderBy = json::textOf(m(j, "order_by"));
        r.billedBy = json::textOf(m(j, "billed_by"));
        r.billerKey = nameKey(r.billedBy);
        r.method = textOr(m(j, "payment_method"), QStringLiteral("CASH"));
        r.total = amountOf(total);
        // A missing or unreadable paid_amount counts as paid in full. With a total of 500, a
        // stored 700 gives paid 500, a stored -20 gives 0 and no value gives 500; paidAsStored
        // keeps the 700 or -20.
        r.paidAsStored = amountOf(m(j, "paid_amount"), r.total);
        r.paid = std::max(0.0, std::min(r.paidAsStored, r.total));
        r.discount = amountOf(m(j, "discount"));
        r.cgst = amountOf(m(j, "cgst"));
        r.sgst = amountOf(m(j, "sgst"));
        r.igst = amountOf(m(j, "igst"));
        // The paid amount is held within 0..total above; the total itself must be believable.
        r.believable = money::believableText(r.totalText);
        // Has to run after the amounts are read and before the shares are taken from paid, so that
        // neither paid nor due() carries anything from such a bill. totalText is left as it was.
        if (!r.believable)
            r.total = r.paid = r.paidAsStored = r.discount = r.cgst = r.sgst = r.igst = 0;
        r.voided = flagOf(m(j, "is_voided"));
        r.offlinePending = flagOf(m(j, "is_offline_pending"));
        r.offlineDay = json::textOf(m(j, "offline_day"));

        static constexpr std::string_view kSearched[] = {"invoice_number",  "table_name", "customer_name",
                                                         "customer_mobile", "billed_by",  "order_by",
                                                         "payment_method",  "order_type", "total_amount"};
        QString s;
        s.reserve(96);
        bool first = true;
        for (auto key : kSearched) {
            if (!first)
                s += QLatin1Char(' ');
            first = false;
            // Taken from the raw map and not from the fields, so a default such as the "N/A" of a
            // missing table is not searchable unless the map itself holds it. A missing value
            // still leaves its blank in the joined text.
            s += json::textOf(m(j, key));
        }
        r.searchText = s.toLower();
        r.shares = methodShares(r.method, r.paid);
    }

    // Gives the bills their order type where the server left it out or wrote
    // the plain "Dine-In", and sorts them by id, highest first.
    template <typename Sales> QList<ResSaleRecord> serverSalesOf(Sales& list)
    {
        QList<ResSaleRecord> out;
        if (!list.is_array())
            return out;
        out.reserve(qsizetype(list.size()));
        for (auto& sale : list) {
            if (!sale.is_object()) {
                qCWarning(lcRestaurant) << "a bill of the sales history is not an object; skipped";
                continue;
            }
            Json bill;
            // A const list is copied bill by bill; a mutable one gives its bills up, which leaves
            // emptied elements behind, so the caller must not read that list again.
            if constexpr (std::is_const_v<std::remove_reference_t<Sales>>)
                bill = sale;
            else
                bill = std::move(sale);
            const QString type = json::textOf(m(bill, "order_type"));
            // The type is written into the map before fromJson runs, so that raw, orderType and
            // searchText agree on it. Any other type the server sent is kept.
            if (type.isEmpty() || type == QLatin1String("Dine-In"))
                bill["order_type"] =
                    json::toStd(TicketKind::ofSale(json::textOf(m(bill, "table_name")), QString()).saleOrderType());
            out.push_back(ResSaleRecord::fromJson(std::move(bill)));
        }
        // The sort is stable, so bills with equal ids keep the order they came in; an id that
        // could not be read is 0 and falls behind the positive ones.
        std::stable_sort(out.begin(), out.end(),
                         [](const ResSaleRecord& a, const ResSaleRecord& b) { return a.id > b.id; });
        return out;
    }

}  // namespace

// Splits one paid amount over the four figures. For 500 paid, "split:cash=300|upi=150" sums to
// 450; the remainder of 50 goes to cash, giving cash 350 and upi 150. For 400 paid on
// "split:cash=300|upi=200" the remainder is -100 and cash drops to 200.
MethodShares methodShares(const QString& method, double paid)
{
    MethodShares s;
    if (method.startsWith(QLatin1String("split:"), Qt::CaseInsensitive)) {
        double sum = 0;
        const auto parts = QStringView(method).mid(6).split(QLatin1Char('|'));
        for (const auto& part : parts) {
            const auto pieces = part.split(QLatin1Char('='));
            // A part without exactly one equals sign is left out of the sum as well, so its money
            // comes back to cash through the remainder.
            if (pieces.size() != 2)
                continue;
            const double v = json::toDouble(pieces[1].toString()).value_or(0.0);
            const QString name = pieces[0].toString().toLower();
            if (name == QLatin1String("cash"))
                s.cash += v;
            else if (name == QLatin1String("upi"))
                s.upi += v;
            else if (name == QLatin1String("card"))
                s.card += v;
            else if (name == QLatin1String("app") || name == QLatin1String("online"))
                s.app += v;
            // Added for unknown names too. Otherwise "split:cash=300|wallet=200" on 500 paid would
            // leave a remainder of 200 and book it as cash; this way cash stays 300.
            sum += v;
        }
        const double remainder = paid - sum;
        // A difference of half a rupee or less is ignored, and the parts then stay exactly as
        // written.
        if (std::abs(remainder) > 0.5)
            s.cash += remainder;
        return s;
    }
    const QString m = method.toUpper();
    if (m == QLatin1String("UPI"))
        s.upi = paid;
    else if (m == QLatin1String("CARD"))
        s.card = paid;
    else if (m == QLatin1String("APP") || m == QLatin1String("APP_PAYMENT") || m == QLatin1String("ONLINE"))
        s.app = paid;
    else
        s.cash = paid;
    return s;
}

QString ResSaleRecord::shownTotal() const
{
    return believable ? money::storedRupees(totalText) : money::unbelievableAmountText();
}

double amountOf(const Json& value, double fallback) { return json::toDouble(value).value_or(fallback); }

bool flagOf(const Json& value) { return value.is_boolean() && value.get<bool>(); }

qint64 idOf(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned())
        return qint64(value.get<quint64>());
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = json::toQ(value.get_ref<const std::string&>()).toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}

QString nameKey(const QString& name) { return name.trimmed().toLower(); }

ResSaleRecord ResSaleRecord::fromJson(Json j)
{
    ResSaleRecord r;
    r.raw = std::move(j);
    derive(r);
    return r;
}

QString ResSaleRecord::receiptCustomer() const
{
    return billCustomerText(hasCustomerName ? customerName : QStringLiteral("Walk-in"), customerMobile);
}

DepositRecord DepositRecord::fromJson(Json j)
{
    DepositRecord d;
    d.raw = std::move(j);
    d.refInvoice = json::textOf(m(d.raw, "ref_invoice"));
    d.receivedBy = json::textOf(m(d.raw, "received_by"));
    d.amount = amountOf(m(d.raw, "amount"));
    d.upi = textOr(m(d.raw, "method"), QStringLiteral("CASH")).toUpper() == QLatin1String("UPI");
    return d;
}

ExpenseRecord ExpenseRecord::fromJson(Json j)
{
    ExpenseRecord e;
    e.raw = std::move(j);
    e.amount = amountOf(m(e.raw, "amount"));
    e.createdBy = json::textOf(m(e.raw, "created_by_name"));
    e.referenceNo = json::textOf(m(e.raw, "reference_no"));
    e.date = json::textOf(m(e.raw, "date"));
    const QString type = textOr(m(e.raw, "transaction_type"), QStringLiteral("expense"));
    e.cashIn = type == QLatin1String("cash_in");
    e.expense = type == QLatin1String("expense");
    e.offlinePending = flagOf(m(e.raw, "is_offline_pending"));
    return e;
}

// The bill's time comes from the digits after "OFF-" in its offline id, as milliseconds from the
// epoch: "OFF-86400000" is one day after it. An id without that pattern takes `now` instead, while
// digits too large for a time refuse the entry.
std::optional<ResSaleRecord> offlineSaleRecord(const Json& entry, const QDateTime& now)
{
    if (!entry.is_object())
        return std::nullopt;
    const QString offlineId = json::textOf(m(entry, "offline_id"));
    QDateTime billTime = now;
    static const QRegularExpression kOff(QStringLiteral("OFF-(\\d+)"));
    if (const auto match = kOff.match(offlineId); match.hasMatch()) {
        bool ok = false;
        const qint64 ms = match.captured(1).toLongLong(&ok);
        if (!ok || ms > kMaxEpochMs)
            return std::nullopt;
        billTime = QDateTime::fromMSecsSinceEpoch(ms);
    }

    const Json& invoice = m(entry, "invoice_number");
    const QString table = json::textOf(m(entry, "table_name"));
    auto copyOr = [&](const char* key, const Json& fallback = Json()) {
        const Json& v = m(entry, key);
        return v.is_null() ? fallback : v;
    };
    Json r = Json::object();
    r["id"] = -1;
    r["invoice_number"] = json::toStd(!invoice.is_null()         ? json::textOf(invoice)
                                          : !offlineId.isEmpty() ? offlineId
                                                                 : QStringLiteral("PENDING"));
    r["created_at"] = json::toStd(billTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Uses the table text as queued, before the next line puts "N/A" in place of an empty one;
    // otherwise the placeholder would be judged as a table name.
    r["order_type"] = json::toStd(TicketKind::ofSale(table, QString()).saleOrderType());
    r["table_name"] = json::toStd(table.isEmpty() ? QStringLiteral("N/A") : table);
    r["customer_name"] = copyOr("customer_name", "Walk-in");
    r["customer_mobile"] = copyOr("customer_mobile");
    r["customer_id"] = copyOr("customer_id");
    r["payment_method"] = copyOr("payment_method", "CASH");
    // No fallback here: a missing amount stays null and fromJson decides, so a missing paid_amount
    // counts as the full total and not as 0.
    for (const char* key : {"total_amount", "paid_amount", "discount", "cgst", "sgst", "igst"})
        r[key] = copyOr(key);
    const Json& cart = m(entry, "cart");
    r["items"] = cart.is_array() ? cart : Json::array();
    r["order_by"] = copyOr("order_taken_by", "");
    r["billed_by"] = copyOr("billed_by", "");
    r["is_voided"] = false;
    r["is_offline_pending"] = true;
    // Taken from billTime and not from `now`, so that splitOfflineByDay still puts a bill made
    // yesterday with the older ones.
    r["offline_day"] = json::toStd(dates::ymd(billTime.date()));
    return ResSaleRecord::fromJson(std::move(r));
}

std::optional<ExpenseRecord> offlineExpenseRecord(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    auto copyOr = [&](const char* key, const Json& fallback) {
        const Json& v = m(entry, key);
        return v.is_null() ? fallback : v;
    };
    Json r = Json::object();
    r["id"] = -1;
    r["amount"] = copyOr("amount", Json());
    r["note"] = copyOr("note", "");
    r["payment_method"] = json::toStd(textOr(m(entry, "payment_method"), QStringLiteral("CASH")).toUpper());
    // The offline id becomes the reference, since mergeExpenseLists matches queued entries against
    // the server's by reference_no.
    r["reference_no"] = copyOr("offline_id", "");
    r["created_by_name"] = copyOr("created_by_name", "");
    r["created_at"] = copyOr("created_at_display", "");
    r["transaction_type"] = copyOr("transaction_type", "expense");
    r["is_offline_pending"] = true;
    // Left null when missing; the record's date is then empty and splitOfflineByDay counts it as
    // today's.
    r["date"] = copyOr("date", Json());
    return ExpenseRecord::fromJson(std::move(r));
}

QList<ResSaleRecord> loadOfflinePendingSales(const QDateTime& now)
{
    QList<ResSaleRecord> out;
    const Json& queue = ResQueue::rows(ResQueue::Sales);
    int position = 0;
    for (const Json& entry : queue) {
        if (auto r = offlineSaleRecord(entry, now))
            out.push_back(std::move(*r));
        else
            qCWarning(lcRestaurant) << "queued sale" << position
                                    << "cannot be shown; skipped:" << json::textOf(m(entry, "offline_id"));
        ++position;
    }
    return out;
}

QList<ExpenseRecord> loadOfflinePendingExpenses()
{
    QList<ExpenseRecord> out;
    const Json& queue = ResQueue::rows(ResQueue::Expenses);
    int position = 0;
    for (const Json& entry : queue) {
        if (auto e = offlineExpenseRecord(entry))
            out.push_back(std::move(*e));
        else
            qCWarning(lcRestaurant) << "queued expense" << position << "is not an object; skipped";
        ++position;
    }
    return out;
}

// Drops a queued expense once the server lists its reference: with "A1" on the server and "A1" and
// "A2" queued, the result is the queued "A2" followed by the server's "A1".
QList<ExpenseRecord> mergeExpenseLists(const QList<ExpenseRecord>& server, const QList<ExpenseRecord>& offline)
{
    QSet<QString> refs;
    for (const auto& e : server)
        if (!e.referenceNo.isEmpty())
            refs.insert(e.referenceNo);
    QList<ExpenseRecord> out;
    out.reserve(server.size() + offline.size());
    // An empty reference matches nothing, so such entries are all kept; two queued entries with
    // the same reference are not compared with each other.
    for (const auto& e : offline)
        if (e.referenceNo.isEmpty() || !refs.contains(e.referenceNo))
            out.push_back(e);
    out += server;
    return out;
}

bool hasPasscode(const Json& aggregates)
{
    const Json& v = m(aggregates, "has_passcode");
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_null())
        return false;
    // More lenient than flagOf: other kinds are judged by their text, so " Yes " counts while "on"
    // does not.
    const QString t = json::textOf(v).trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

QList<ExpenseRecord> expensesOf(const Json& aggregates)
{
    QList<ExpenseRecord> out;
    const Json& list = m(aggregates, "expenses");
    if (list.is_array())
        for (const Json& e : list)
            if (e.is_object())
                out.push_back(ExpenseRecord::fromJson(e));
    return out;
}

QList<DepositRecord> depositsOf(const Json& aggregates)
{
    QList<DepositRecord> out;
    const Json& list = m(aggregates, "deposits");
    if (list.is_array())
        for (const Json& d : list)
            if (d.is_object())
                out.push_back(DepositRecord::fromJson(d));
    return out;
}

QList<ResSaleRecord> serverSales(const Json& list) { return serverSalesOf(list); }

QList<ResSaleRecord> serverSales(Json&& list) { return serverSalesOf(list); }

std::optional<HistoryPayload> readHistoryReply(const Json& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    // The explicit copy is an rvalue and selects the overload below; passing `reply` itself would
    // call this function again without end.
    return readHistoryReply(Json(reply));
}

std::optional<HistoryPayload> readHistoryReply(Json&& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    // The member itself, to be taken; `none` (a null) when missing.
    Json none;
    // Hands out a reference to the element inside the reply, so that it can be moved from. Missing
    // keys share the one `none`, which therefore has to stay null.
    auto take = [&none](Json& obj, const char* key) -> Json& {
        if (!obj.is_object())
            return none;
        const auto it = obj.find(key);
        return it == obj.end() ? none : *it;
    };
    Json& data = take(reply, "data");
    Json& payload = data.is_null() ? reply : data;
    if (!payload.is_object())
        return std::nullopt;
    Json& sales = take(payload, "sales");
    Json& aggregates = take(payload, "aggregates");
    Json& summary = take(payload, "summary");
    Json& business = take(payload, "business");
    // The summary is used only when aggregates is missing or null; the two are never combined. A
    // summary of the wrong kind therefore refuses nothing when aggregates is there.
    Json& figures = aggregates.is_null() ? summary : aggregates;
    if ((!sales.is_null() && !sales.is_array()) || (!figures.is_null() && !figures.is_object()) ||
        (!business.is_null() && !business.is_object()))
        return std::nullopt;
    for (const char* key : {"expenses", "deposits"}) {
        const Json& v = m(figures, key);
        if (!v.is_null() && !v.is_array())
            return std::nullopt;
    }
    // Moving starts only here, after every check has passed, so a refused reply is left as it was.
    HistoryPayload p;
    p.sales = serverSales(std::move(sales));
    p.aggregates = figures.is_null() ? Json::object() : std::move(figures);
    if (!business.is_null())
        p.business = std::move(business);
    // Read from p.aggregates because the move above has emptied `figures`.
    p.expenses = expensesOf(p.aggregates);
    p.deposits = depositsOf(p.aggregates);
    return p;
}

std::optional<HistoryPayload> decodeHistoryReply(const QByteArray& body, bool* object)
{
    std::optional<Json> reply = json::parse(body);
    // Set before the early return, so a caller can tell a body that is no JSON object from an
    // object that readHistoryReply refused: both give nothing, but only the second sets it to
    // true.
    if (object)
        *object = reply && reply->is_object();
    if (!reply || !reply->is_object()) {
        qCInfo(lcRestaurant) << "sales history reply (" << body.size() << "bytes) is not a JSON object";
        return std::nullopt;
    }
    return readHistoryReply(std::move(*reply));
}

// Days are compared as text, so `today` has to be in the same YYYY-MM-DD form as offlineDay. Any
// day other than today goes to the older lists, a later one included; an empty day counts as
// today. Each list keeps the order of its input.
OfflineByDay splitOfflineByDay(QList<ResSaleRecord> sales, QList<ExpenseRecord> expenses, const QString& today)
{
    OfflineByDay out;
    for (auto& s : sales) {
        const QString day = s.offlineDay.isEmpty() ? today : s.offlineDay;
        (day == today ? out.todaySales : out.olderSales).push_back(std::move(s));
    }
    for (auto& e : expenses) {
        const QString day = e.date.isEmpty() ? today : e.date;
        (day == today ? out.todayExpenses : out.olderExpenses).push_back(std::move(e));
    }
    return out;
}

}  // namespace history
