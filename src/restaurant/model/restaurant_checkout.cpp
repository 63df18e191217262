/*
 * Works out the money of a restaurant bill, decides whether a checkout may go ahead, and builds
 * the sale, the unpaid entry and the receipt. The figures come first: the ticket's lines and the
 * tax map become one BillFigures, which the sale and the receipt both copy. The customer picked
 * for the bill decides the sale's road, since a mobile written into the sale makes submitSale
 * queue it instead of posting it. The client id ties the steps together: it is taken before the
 * sale is sent and dropped once the bill has landed. The duplicate guards read the stored queue
 * and the sales in flight, so they see what was handed over before.
 */
#include "restaurant/model/restaurant_checkout.h"

#include "core/money.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "printing/receipt_merge.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/online_part.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_kind.h"
#include "session/business_info.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {
// The sales queued and those on their way, as stored (read in place: a day's queue is thousands).
QList<const Json*> restaurantCheckoutSalesOnItsWay()
{
    // The pointers lead into the stored lists, so use them before anything changes the queue or
    // the sales in flight.
    QList<const Json*> out;
    for (const Json& e : ResQueue::rows(ResQueue::Sales))
        out << &e;
    const Json& flying = OfflineSalesSync::storedInFlight();
    if (flying.is_array())
        for (const Json& e : flying)
            out << &e;
    return out;
}
}  // namespace

namespace {
// A map kept as JSON text under `key`; null when absent or not a map.
Json restaurantCheckoutCachedMap(const char* key)
{
    return mastercache::map(key);
}
}  // namespace

Json RestaurantCheckout::knownTaxRates(const Json& rates, const Json& previous)
{
    // The cache is read last, when neither argument is a map.
    if (rates.is_object())
        return rates;
    if (previous.is_object())
        return previous;
    return restaurantCheckoutCachedMap(mastercache::kTax);
}

Json RestaurantCheckout::knownBusiness(const Json& business)
{
    if (business.is_object())
        return business;
    Json cached = restaurantCheckoutCachedMap(mastercache::kBusiness);
    if (cached.is_object())
        return cached;
    // Never loaded by a screen: the details the sign-in stored.
    const BusinessInfo info = BusinessInfo::stored();
    // With none of these details known the answer is null, so a caller can tell this from a shop
    // with blank fields.
    if (!info.hasName() && !info.hasAddress() && !info.hasGst() && !info.hasMobile())
        return Json();
    return info.details().toJson();
}

// ----------------------------------------------------------------- figures

double BillFigures::rateOf(const Json& taxRates, const char* key)
{
    // Reading through text lets a rate stored as 2.5 and one stored as "2.5" give the same number.
    const Json& v = json::member(taxRates, key);
    return v.is_null() ? 0 : json::toDouble(json::textOf(v)).value_or(0);
}

BillFigures::OnlineLines BillFigures::onlineOf(const Json& lines)
{
    // The braces zero both sums, as the struct has no initialisers. A line counts with its full
    // amount even when part of it was paid: amount 100 with 40 paid online adds 100 and 40.
    OnlineLines o{};
    if (lines.is_array())
        for (const Json& l : lines)
            if (const double paid = ResCartLine::paidOnlineOf(l); paid > 0) {
                o.paid += paid;
                o.amount += ResCartLine::amountOf(l);
            }
    return o;
}

BillFigures BillFigures::of(const Json& lines, const QString& ticket, const Json& taxRates, double percentDiscount,
                            std::optional<double> flatDiscount)
{
    const double subTotal = ResCartLine::sumOf(lines);
    // A flat discount is turned into a percentage of what may be discounted, and it replaces
    // percentDiscount. With lines of 500, of which 100 were paid online, a flat 50 gives 50 / 400
    // = 12.5 percent, which ofParts turns back into 50. A flat amount above 400 is held at 100
    // percent, and with nothing to discount the percentage stays 0.
    const double discountable = subTotal - onlineOf(lines).amount;
    double pct = 0;
    if (!flatDiscount) {
        pct = percentDiscount;
    } else if (discountable > 0 && *flatDiscount > 0) {
        pct = std::clamp(*flatDiscount, 0.0, discountable) / discountable * 100;
    }
    return ofKind(subTotal, TicketKind::ofTicket(ticket).pricesIncludeTax(), lines, taxRates, pct);
}

BillFigures BillFigures::ofKind(double base, bool pricesIncludeTax, const Json& lines, const Json& taxRates,
                                double percentDiscount)
{
    OnlineLines online = onlineOf(lines);
    // The base may come from somewhere other than these lines, so the online amount is held within
    // it; otherwise the rest of a positive base could fall below zero.
    online.amount = std::clamp(online.amount, 0.0, std::max(0.0, base));
    const double rest = base - online.amount;
    // On a ticket whose prices hold the tax, the rest bears GST just when online lines are
    // present. With base 300 and 200 of it online, 100 is taxed on top; with no online lines the
    // taxed base is 0.
    const bool restTaxed = !pricesIncludeTax || online.amount > 0;
    return ofParts(base, restTaxed ? rest : 0, taxRates, percentDiscount, online, !pricesIncludeTax);
}

BillFigures BillFigures::ofBase(double base, bool taxed, const Json& taxRates, double percentDiscount)
{
    return ofParts(base, taxed ? base : 0, taxRates, percentDiscount);
}

// All the other ways to make figures end here. The discount and the tax on top use the same
// percentage: base 1000, all taxed, at 10 percent off with cgst and sgst of 2.5 gives a taxable
// 900, 22.5 of each tax and a total of 945. Without a tax map the taxes stay 0, so callers need
// known rates before billing a taxed ticket.
BillFigures BillFigures::ofParts(double base, double taxedBase, const Json& taxRates, double percentDiscount,
                                 OnlineLines online, bool taxInside)
{
    BillFigures f;
    f.subTotal = base;
    f.discountPercent = percentDiscount;
    f.paidOnline = online.paid;
    const double discountable = f.subTotal - online.amount;
    f.discountAmount = discountable * f.discountPercent / 100;
    f.amountAfterDiscount = f.subTotal - f.discountAmount;
    double added = 0;
    if (taxRates.is_object()) {
        const double c = rateOf(taxRates, "cgst"), s = rateOf(taxRates, "sgst"), i = rateOf(taxRates, "igst");
        if (taxedBase != 0) {
            // The discount comes off before the tax is worked out, so GST is charged on the
            // reduced price.
            const double taxable = taxedBase - taxedBase * f.discountPercent / 100;
            f.cgst = c / 100 * taxable;
            f.sgst = s / 100 * taxable;
            f.igst = i / 100 * taxable;
            added = f.cgst + f.sgst + f.igst;
        }
        // The last test keeps the divisor below above zero. An online amount of 105 at 2.5 + 2.5
        // percent has a net of 100 and records 2.5 of each tax; added was summed earlier, so the
        // total does not rise.
        if (taxInside && online.amount > 0 && c + s + i > -100) {
            // Prices paid online hold their GST: recorded, not added.
            const double net = online.amount * 100 / (100 + c + s + i);
            f.cgst += c / 100 * net;
            f.sgst += s / 100 * net;
            f.igst += i / 100 * net;
        }
    }
    // Rounding happens once, on the total; the taxes and the discount keep their fractions, so the
    // parts can differ from the total by up to half a rupee.
    f.total = money::roundHalfAway(f.amountAfterDiscount + added, 0);
    if (f.total == 0)
        f.total = 0;  // no "-0"
    return f;
}

// ------------------------------------------------------------------ guards

bool RestaurantCheckout::admit(const QString& ticket, const QSet<QString>& inProgress,
                               QHash<QString, QDateTime>& lastAt)
{
    // Both refusals return before the stamp, so ignored taps do not lengthen the wait. After an
    // attempt admitted at 0 s, a tap at 3 s is ignored and one at 4 s goes through.
    if (inProgress.contains(ticket))
        return false;
    const QDateTime now = Clock::now();
    if (const auto at = lastAt.constFind(ticket); at != lastAt.constEnd() && at->msecsTo(now) < kRepeatWindowMs)
        return false;
    lastAt[ticket] = now;
    return true;
}

std::optional<QString> RestaurantCheckout::amountRefusal(double total, std::optional<double> paid)
{
    // The finite test is needed besides the sign test because NaN < 0 is false.
    if (paid && (!std::isfinite(*paid) || *paid < 0))
        return QStringLiteral("Enter a valid amount!");
    // The total is tested even when the paid amount is fine; without a typed amount it is the sole
    // value tested.
    if (!money::billable(total) || (paid && !money::billable(*paid)))
        return money::overBillLimitText();
    return std::nullopt;
}

QString RestaurantCheckout::duplicateBillText(Duplicate why)
{
    if (why == Duplicate::UnconfirmedNotice)
        return QStringLiteral("Another till may have billed this; not confirmed. "
                              "Create a NEW separate bill for it anyway?");
    return QStringLiteral("A bill for this order was already created and is still waiting to sync. "
                          "Create a NEW separate bill for it anyway?");
}

bool RestaurantCheckout::billedElsewhere(const QHash<QString, QString>& marks, const QString& ticket, const Json& lines)
{
    const auto mark = marks.constFind(ticket);
    // The mark holds a cart signature, so a mark left for other lines of the same ticket does not
    // block this bill.
    return mark != marks.constEnd() && *mark == cart::signature(lines);
}

// ---------------------------------------------------------------- customer

RestaurantCheckout::BillCustomer RestaurantCheckout::customerOf(const Json& chosen, const Json& shopCustomers,
                                                                const Json& record, const Json& held,
                                                                const QString& foundName)
{
    BillCustomer c;
    if (chosen.is_object()) {
        // The entry is looked up first and the name, mobile and id are then read from it, so newer
        // details in the shop's list reach the bill.
        c.customer = customerbalance::entryOf(chosen, shopCustomers);
        c.name = json::textOr(json::member(c.customer, "name"));
        c.mobile = json::textOr(json::member(c.customer, "mobile"));
        c.previousBalance = customerbalance::of(c.customer, shopCustomers);
        c.id = json::member(c.customer, "id");
        const QString idText = json::textOf(c.id);
        // An id of 0 or an empty one means the server has not numbered this customer yet; without
        // a mobile there is nothing to wait on, and the flag stays false.
        c.awaitsServerId = (idText.isEmpty() || idText == QLatin1String("0")) && !c.mobile.isEmpty();
    } else {
        // Here customer stays null, the previous balance 0 and awaitsServerId false, so
        // markAwaitingCustomer leaves such a sale alone. The mobile is taken from the first place
        // that has one: the record, the customer inside it, then the held customer.
        c.name = !foundName.isEmpty() ? foundName : json::textOr(json::member(held, "name"));
        c.mobile = json::textOr(json::member(record, "customer_mobile"));
        if (c.mobile.isEmpty())
            c.mobile = json::textOr(json::member(json::member(record, "customer"), "mobile"));
        if (c.mobile.isEmpty())
            c.mobile = json::textOr(json::member(held, "mobile"));
        c.id = !json::member(record, "customer_id").is_null() ? json::member(record, "customer_id")
                                                              : json::member(held, "id");
    }
    // nameCustomer compares against this same constant, which keeps the placeholder from being
    // booked as a customer's name.
    if (c.name.isEmpty())
        c.name = QLatin1String(kWalkInCustomer);
    return c;
}

// -------------------------------------------------------------------- sale

namespace {
// This run of the till among the shop's tills: drawn once from the system's generator.
const QString& restaurantCheckoutTillTag()
{
    // Being static, the tag is drawn at first use and stays the same until the program ends; the
    // upper bound is excluded.
    static const QString tag = QString::number(QRandomGenerator::system()->bounded(1u, 16777215u));
    return tag;
}
}  // namespace

QString RestaurantCheckout::newOfflineId(qint64 ms)
{
    // The history reads the time from the digits after "OFF-"; a second id of
    // this run in the same millisecond is numbered after the tag.
    static qint64 last = 0;
    static int repeat = 0;
    // Three calls in a row with the same ms end in the tag, then "-1", then "-2"; a different ms
    // sets the count back to 0.
    repeat = ms == last ? repeat + 1 : 0;
    last = ms;
    QString id = QStringLiteral("OFF-") + QString::number(ms) + QLatin1Char('-') + restaurantCheckoutTillTag();
    if (repeat > 0)
        id += QLatin1Char('-') + QString::number(repeat);
    return id;
}

QString RestaurantCheckout::billIdOf(MasterCarts& carts, const QString& ticket)
{
    // Nothing is stored for a ticket without lines, so asking twice gives two different ids. Take
    // the id once per bill and pass it on.
    if (!carts.hasLines(ticket))
        return newOfflineId(Clock::nowMs());
    QString id = carts.billIdOf(ticket);
    if (id.isEmpty()) {
        id = newOfflineId(Clock::nowMs());
        // The id is set in memory before the save is asked for, so a second confirm finds it even
        // if the disk has not been written yet.
        carts.setBillId(ticket, id);
        carts.saveBillIdsSoon();
    }
    return id;
}

void RestaurantCheckout::billLanded(MasterCarts& carts, const QString& ticket, const QString& id)
{
    // The ids are compared because the ticket may already carry a newer bill's id when an older
    // one lands; that newer id must stay.
    if (!id.isEmpty() && carts.billIdOf(ticket) == id)
        carts.dropBillId(ticket);
}

QString RestaurantCheckout::newInvoiceNumber(qint64 ms)
{
    // The upper bound 1000 is excluded, giving three digits. The division drops the milliseconds,
    // so two bills in one second differ by the random part alone.
    return QStringLiteral("INV-%1-%2").arg(ms / 1000).arg(QRandomGenerator::global()->bounded(100, 1000));
}

QString RestaurantCheckout::orderCreatorOf(const Json& lines, const QString& fallback)
{
    for (const Json& l : lines)
        if (const QString by = json::textOf(json::member(l, "added_by"));
            !by.isEmpty() && !json::member(l, "added_by").is_null())
            return by;
    return fallback;
}

ResSalePayload RestaurantCheckout::saleOf(const BillFigures& f)
{
    ResSalePayload sale;
    sale.totalAmount = f.total;
    sale.discount = f.discountAmount;
    sale.cgst = f.cgst;
    sale.sgst = f.sgst;
    sale.igst = f.igst;
    return sale;
}

// The mobile written here is what awaitsCustomerId looks for, so this must run before submitSale.
void RestaurantCheckout::markAwaitingCustomer(Json& sale, const BillCustomer& c)
{
    // Posted now it would book the due to no account: it waits for the customer's upload.
    if (c.customer.is_object() && c.awaitsServerId)
        sale["customer_mobile"] = json::toStd(c.mobile);
}

void RestaurantCheckout::nameCustomer(Json& sale, const BillCustomer& c)
{
    // Call this after customer_id has been filled in, since a sale that already has one gets no
    // name.
    if (!c.name.isEmpty() && c.name != QLatin1String(kWalkInCustomer) && json::member(sale, "customer_id").is_null())
        sale["customer_name"] = json::toStd(c.name);
}

Json RestaurantCheckout::pendingEntry(const QString& customer, const QString& invoice, const Json& items,
                                      const Json& payload, const QString& table, double paid, double total,
                                      double paidOnline)
{
    Json entry = Json::object();
    entry["invoice"] = json::toStd(invoice);
    entry["table"] = json::toStd(table);
    entry["total"] = double(total);
    entry["paid"] = double(paid);
    // The lines say what was paid online when the caller does not.
    if (paidOnline <= 0)
        paidOnline = onlinepart::paidOf(items);
    if (paidOnline > 0)
        entry["paid_online"] = paidOnline;
    entry["customer"] = json::toStd(customer);
    entry["items"] = items;
    entry["time"] = json::toStd(Clock::now().toString(Qt::ISODateWithMs));
    entry["payload"] = payload;
    return entry;
}

bool RestaurantCheckout::writePendingEntry(const Json& entry)
{
    // Inserting at the front keeps the newest bill first.
    const bool written =
        pendingstore::update([&entry](Json& list) { list.insert(list.begin(), entry); });
    // The failure is logged with the invoice and also returned, as the caller must then keep the
    // ticket.
    if (!written)
        qCWarning(lcRestaurant) << "pending bill" << json::textOf(json::member(entry, "invoice")) << "not written";
    return written;
}

ResReceipt RestaurantCheckout::receiptOf(const QString& invoice, const BillCustomer& c, const QString& ticket,
                                         const Json& lines, const BillFigures& f, double paid, double newBalance,
                                         std::optional<QString> paymentLabel)
{
    // Nothing is worked out here: the old balance comes from customerOf, the new one from the
    // caller, and the money from the same figures as the sale, so the paper and the booking agree.
    ResReceipt r;
    r.invoice = invoice;
    r.customerName = c.name;
    r.setLines(lines);
    r.billAmount = f.total;
    r.previousBalance = c.previousBalance;
    r.newBalance = newBalance;
    r.paid = paid;
    r.discount = f.discountAmount;
    r.mobile = c.mobile;
    r.ticket = ticket;
    r.showPaid = true;
    r.cgst = f.cgst;
    r.sgst = f.sgst;
    r.igst = f.igst;
    r.paymentLabel = std::move(paymentLabel);
    return r;
}

// ------------------------------------------------------------------- road

bool RestaurantCheckout::hasCustomerId(const Json& sale)
{
    const Json& id = json::member(sale, "customer_id");
    if (id.is_null())
        return false;
    // Trimming makes an id of blanks count as none.
    const QString t = json::textOf(id).trimmed();
    return !t.isEmpty() && t != QLatin1String("0");
}

bool RestaurantCheckout::awaitsCustomerId(const Json& sale)
{
    return !hasCustomerId(sale) && !json::textOr(json::member(sale, "customer_mobile")).trimmed().isEmpty();
}

// The sale is taken by value because the coroutine outlives the call expression; a reference could
// be gone after a co_await.
QCoro::Task<OutboxResult> RestaurantCheckout::submitSale(Json sale, bool online, bool keepInFlight)
{
    if (!hasCustomerId(sale) && json::member(sale, "customer_id").is_number())
        sale["customer_id"] = nullptr;  // never account 0
    OutboxCommand c;
    c.kind = OutboxCommand::ResSale;
    // The id must be read before the next line moves the sale away.
    c.clientId = json::textOf(json::member(sale, "offline_id"));
    c.body = std::move(sale);
    c.keepInFlightUntilLanded = keepInFlight;
    // The test reads c.body, as sale has been moved from by now. A sale waiting for its customer
    // is queued even when online.
    if (!online || awaitsCustomerId(c.body)) {
        OutboxResult r = co_await Outbox::queue(c);
        // Sets the id on the queued result, so the caller can name the sale afterwards.
        r.clientId = c.clientId;
        co_return r;
    }
    OutboxResult r = co_await Outbox::submit(c);
    // This branch just logs; the result goes back to the caller unchanged.
    if (r.answer.kind == ServerAnswer::NotReached)
        qCInfo(lcRestaurant) << "sale" << c.clientId << "not answered, queued:" << r.answer.message;
    co_return r;
}

void RestaurantCheckout::saleLanded(const QString& offlineId)
{
    // Kind and client id are all the command carries here; pass the same id the sale was submitted
    // with.
    OutboxCommand c;
    c.kind = OutboxCommand::ResSale;
    c.clientId = offlineId;
    Outbox::landed(c);
}

Json RestaurantCheckout::linesLeftAfterBill(const Json& now, const Json& billed)
{
    // Billed quantities are summed by merge key, so one dish split over two billed lines counts as
    // one amount.
    QHash<QString, qint64> owed;
    for (const Json& l : billed)
        owed[receiptmerge::keyOf(l)] += ResCartLine::qtyOf(l);
    Json left = Json::array();
    for (const Json& l : now) {
        // A reference, so what one line uses up is gone for the next line of the same dish. With 3
        // billed and lines of 2 and 4 now, the first goes, 1 is still due, and the second stays
        // with 3. A dish that was not billed starts at 0.
        qint64& due = owed[receiptmerge::keyOf(l)];
        const qint64 qty = ResCartLine::qtyOf(l);
        if (due >= qty) {
            due -= qty;
            continue;
        }
        Json kept = l;
        if (due > 0) {
            kept["qty"] = qty - due;
            // The sent quantity may not exceed what remains: 5 ordered and sent with 2 billed
            // leaves both at 3.
            if (ResCartLine::sentQtyOf(kept) > qty - due)
                kept["sent_qty"] = qty - due;
            // The billed units took their part paid online with them.
            if (const double paid = ResCartLine::paidOnlineOf(l); paid > 0) {
                // The share is worked out from the untouched line l, because kept already has the
                // smaller quantity. When nothing remains the key is removed instead of being
                // stored as 0.
                const double left = paid - onlinepart::shareFor(l, due);
                if (left > 0)
                    kept["paid_online"] = left;
                else
                    kept.erase("paid_online");
            }
            // The billed amount is used up, so further lines of this dish stay whole.
            due = 0;
        }
        left.push_back(std::move(kept));
    }
    return left;
}

bool RestaurantCheckout::closesWhenBilled(const QString& ticket)
{
    return TicketKind::ofTicket(ticket).isSpecialTicket();
}

QSet<QString> RestaurantCheckout::ticketsWithSaleOnItsWay()
{
    QSet<QString> tickets;
    for (const Json* sale : restaurantCheckoutSalesOnItsWay()) {
        const Json& t = json::member(*sale, "table_name");
        // Sales without a table name are passed over; several sales of one ticket give one entry.
        if (!t.is_null())
            tickets.insert(json::textOf(t));
    }
    return tickets;
}

bool RestaurantCheckout::saleOnItsWayFor(const QString& ticket, const Json& lines)
{
    // Worked out once before the loop, as the queue can be long.
    const QString sig = cart::signature(lines);
    for (const Json* e : restaurantCheckoutSalesOnItsWay()) {
        if (!e->is_object() || json::textOf(json::member(*e, "table_name")) != ticket)
            continue;
        const Json& c = json::member(*e, "cart");
        // A sale without a cart list is compared as an empty one, so it can match a ticket without
        // lines but not one that has some.
        if (cart::signature(c.is_array() ? c : Json::array()) == sig)
            return true;
    }
    return false;
}
