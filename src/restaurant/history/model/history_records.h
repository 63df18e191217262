#pragma once
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The records of the sales history: the bills, deposits and expenses of GET
// /res/sales-history, and the display copies of the terminal's queued sales
// and expenses. Each keeps its map as received (`raw`, what the caches store)
// beside the values the screen computes with, read once by the lenient rules:
// an amount is the value's text parsed as a decimal, a flag counts only as
// the JSON boolean true, names and ids are compared through their text.
namespace history {

// The text parsed as a decimal; `fallback` when missing or unreadable.
double amountOf(const Json& value, double fallback = 0);
// Only the JSON boolean true.
bool flagOf(const Json& value);
// A whole number written as digits (text or JSON integer); 0 otherwise.
qint64 idOf(const Json& value);
// Trimmed and lower-cased: how billers and salesmen are compared.
QString nameKey(const QString& name);

// What a paid amount adds to each payment method. A split method
// ("split:cash=300|upi=200", any case) gives each part to its method (cash,
// upi, card, app; other names to none) and a remainder against the paid
// amount above half a rupee either way to cash; "UPI", "CARD", "APP" and
// "APP_PAYMENT" (any case) go to their figure, every other method to cash.
struct MethodShares {
    double cash = 0, upi = 0, card = 0, app = 0;
};
MethodShares methodShares(const QString& method, double paid);

struct ResSaleRecord {
    Json raw;  // the bill's map (its order type derived where the server left it out)
    qint64 id = 0;
    QString invoice;          // text of invoice_number, "" when missing
    bool hasInvoice = false;  // invoice_number is present
    QString tableName;        // text of table_name, "N/A" when missing
    bool hasTableName = false;
    QString createdAt;                     // text of created_at, "" when missing
    QString totalText;                     // text of total_amount as stored, "0" when missing
    Json customerId;                       // customer_id as stored, null when missing
    std::optional<qint64> customerNumber;  // customer_id's text as a whole number above 0
    QString customerName;                  // text of customer_name, "" when missing
    bool hasCustomerName = false;
    QString customerMobile;  // text of customer_mobile, "" when missing
    QString orderType;       // text of order_type, "" when missing
    bool hasOrderType = false;
    QString orderBy;    // text of order_by
    QString billedBy;   // text of billed_by
    QString billerKey;  // billedBy trimmed and lower-cased
    QString method;     // text of payment_method, "CASH" when missing
    // Whether total_amount is an amount the till can believe
    // (money::believableText). A bill that is not counts 0 in every figure and
    // total: its amounts below are all 0, its tiles show the marker.
    bool believable = true;
    double total = 0;
    double paid = 0;          // paid_amount (total when unreadable), held within 0..total
    double paidAsStored = 0;  // paid_amount (total when unreadable), as the bill holds it
    double discount = 0, cgst = 0, sgst = 0, igst = 0;
    bool voided = false;
    bool offlinePending = false;
    QString offlineDay;  // YYYY-MM-DD of a queued bill
    // The nine searched values, lower-cased, joined with one blank.
    QString searchText;
    MethodShares shares;  // methodShares(method, paid), read once

    static ResSaleRecord fromJson(Json j);
    double due() const { return total - paid; }
    // The bill's amount on its tile and in its details: the server's own
    // text, or the marker when the bill is not believable.
    QString shownTotal() const;

    // Where the screens word a missing value differently, each has its own answer.
    // The invoice: "N/A" on the receipts (and in the deposits' look-up), "INV-N/A" in the details header.
    QString receiptInvoice() const { return hasInvoice ? invoice : QStringLiteral("N/A"); }
    QString detailsInvoice() const { return hasInvoice ? invoice : QStringLiteral("INV-N/A"); }
    // The order type, "N/A" when missing.
    QString receiptOrderType() const { return hasOrderType ? orderType : QStringLiteral("N/A"); }
    // The table name, "" when missing: the text receipt then prints no details (the PDF prints tableName).
    QString textReceiptTable() const { return hasTableName ? tableName : QString(); }
    // "Name (mobile)", "Name " without a mobile, "Walk-in (mobile)" without a name, or "Walk-in Customer".
    QString receiptCustomer() const;
};

struct DepositRecord {
    Json raw;
    QString refInvoice;  // text of ref_invoice
    QString receivedBy;  // text of received_by
    double amount = 0;
    bool upi = false;  // method upper-cased is "UPI"; anything else is cash

    static DepositRecord fromJson(Json j);
};

struct ExpenseRecord {
    Json raw;
    double amount = 0;
    QString createdBy;    // text of created_by_name
    QString referenceNo;  // text of reference_no
    QString date;         // text of date, "" when missing
    bool cashIn = false;  // transaction_type "cash_in": cash put into the till
    bool expense = true;  // transaction_type "expense" (the kind when the key is missing)
    bool offlinePending = false;

    static ExpenseRecord fromJson(Json j);
    // What the entry adds to the expense figure: its amount, negative for till cash.
    double signedAmount() const { return cashIn ? -amount : amount; }
};

// The display copy of one queued sale (a ResQueue row); nothing for an
// entry that is not an object or whose offline id gives no valid time.
std::optional<ResSaleRecord> offlineSaleRecord(const Json& entry, const QDateTime& now);
// The display copy of one queued expense (a ResQueue row); nothing
// for an entry that is not an object.
std::optional<ExpenseRecord> offlineExpenseRecord(const Json& entry);

// The queues (ResQueue) as display records, in queue order. A queue that
// cannot be read gives an empty list; an entry that cannot be shown is
// skipped and logged.
QList<ResSaleRecord> loadOfflinePendingSales(const QDateTime& now);
QList<ExpenseRecord> loadOfflinePendingExpenses();

// The queued entries the server does not list yet (by reference_no), then the server's.
QList<ExpenseRecord> mergeExpenseLists(const QList<ExpenseRecord>& server, const QList<ExpenseRecord>& offline);

// The JSON boolean true, or a text "true", "1" or "yes" (any case, blanks around).
bool hasPasscode(const Json& aggregates);

// The payload of a sales-history reply: "data" when present, else the reply.
// Nothing when a part has the wrong kind (sales not a list, aggregates,
// summary or business not an object, expenses or deposits not a list).
struct HistoryPayload {
    QList<ResSaleRecord> sales;  // order types derived, sorted by id, highest first
    Json aggregates = Json::object();
    std::optional<Json> business;
    QList<ExpenseRecord> expenses;
    QList<DepositRecord> deposits;
};
std::optional<HistoryPayload> readHistoryReply(const Json& reply);
// The same, taking the bills out of `reply` instead of copying them.
std::optional<HistoryPayload> readHistoryReply(Json&& reply);
// A reply's bytes read whole (parse and records) in one go, for a worker
// thread; nothing when they are not a JSON object or readHistoryReply refuses
// them. `object`: whether they were a JSON object.
std::optional<HistoryPayload> decodeHistoryReply(const QByteArray& body, bool* object = nullptr);
// The expenses and deposits of a `SalesAggregates` map (empty when absent or malformed).
QList<ExpenseRecord> expensesOf(const Json& aggregates);
QList<DepositRecord> depositsOf(const Json& aggregates);
// Server bills as the cache holds them: order type derived, sorted.
QList<ResSaleRecord> serverSales(const Json& list);
QList<ResSaleRecord> serverSales(Json&& list);

// Today's and earlier days' queued records.
struct OfflineByDay {
    QList<ResSaleRecord> todaySales, olderSales;
    QList<ExpenseRecord> todayExpenses, olderExpenses;
};
OfflineByDay splitOfflineByDay(QList<ResSaleRecord> sales, QList<ExpenseRecord> expenses, const QString& today);

}  // namespace history
