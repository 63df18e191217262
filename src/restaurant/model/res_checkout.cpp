#include "restaurant/model/res_checkout.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
QString compact(double v) { return v == std::floor(v) ? QString::number(qint64(v)) : money::fixed(v, 2); }
} // namespace

ResCheckout::ResCheckout(ResPosScreenState& state, QObject* parent) : QObject(parent), s(state) {}

double ResCheckout::subTotal() const
{
    double sum = 0;
    for (const Json& l : s.currentCart())
        sum += json::doubleOr(json::member(l, "price")) * double(ResCartLine::qtyOf(l));
    return sum;
}

double ResCheckout::discountPercent() const
{
    if (!s.flatDiscount)
        return s.discountPct;
    const double sub = subTotal();
    const double amount = std::clamp(*s.flatDiscount, 0.0, std::max(sub, 0.0));
    if (sub <= 0 || amount <= 0)
        return 0;
    return amount / sub * 100;
}

double ResCheckout::discountAmount() const { return subTotal() * discountPercent() / 100; }

double ResCheckout::amountAfterDiscount() const { return subTotal() - subTotal() * discountPercent() / 100; }

double ResCheckout::taxOf(const char* key) const
{
    if (!s.taxRates.is_object() || OrderChannels::isTaxInclusive(s.selectedTable))
        return 0;
    return json::doubleOr(json::member(s.taxRates, key)) / 100 * amountAfterDiscount();
}

double ResCheckout::cgstAmount() const { return taxOf("cgst"); }
double ResCheckout::sgstAmount() const { return taxOf("sgst"); }
double ResCheckout::igstAmount() const { return taxOf("igst"); }
double ResCheckout::taxAmount() const { return cgstAmount() + sgstAmount() + igstAmount(); }

double ResCheckout::total() const
{
    if (s.currentCart().empty())
        return 0;
    return money::roundHalfAway(amountAfterDiscount() + taxAmount(), 0);
}

double ResCheckout::_currentCartAmount() const
{
    double sum = 0;
    for (const Json& l : s.currentCart()) {
        const Json& q = l.contains("qty") ? l["qty"] : json::member(l, "quantity");
        sum += json::doubleOr(json::member(l, "price")) * (q.is_null() ? 1.0 : json::doubleOr(q, 1.0));
    }
    return sum;
}

QString ResCheckout::_discountFieldText() const
{
    if (s.isFlatDiscount) {
        const double amount = subTotal() * discountPercent() / 100;
        return amount > 0 ? compact(amount) : QString();
    }
    const double pct = discountPercent();
    return pct == 0 ? QString() : compact(pct);
}

void ResCheckout::_toggleDiscountMode()
{
    if (!s.isFlatDiscount) {
        const double amount = money::roundHalfAway(subTotal() * discountPercent() / 100, 0);
        s.flatDiscount = amount == 0 ? std::nullopt : std::optional<double>(amount);
        s.discountPct = 0;
    } else {
        s.discountPct = discountPercent();
        s.flatDiscount.reset();
    }
    s.isFlatDiscount = !s.isFlatDiscount;
}

void ResCheckout::_applyDiscountInput(const QString& text)
{
    const double v = json::toDouble(text.trimmed()).value_or(0);
    if (s.isFlatDiscount) {
        s.flatDiscount = std::max(v, 0.0);
        s.discountPct = 0;
    } else {
        s.discountPct = std::clamp(v, 0.0, 100.0);
        s.flatDiscount.reset();
    }
}

QString ResCheckout::_ledgerBalanceText() const
{
    const double b = json::doubleOr(json::member(s.selectedCustomer, "ledger_balance"));
    if (std::abs(b) <= 0.5)
        return QStringLiteral("Settled");
    return b > 0 ? QStringLiteral("Due ₹") + money::fixed(b, 0) : QStringLiteral("Adv ₹") + money::fixed(-b, 0);
}

void ResCheckout::_loadPendingOfflineTables()
{
    QSet<QString> tickets;
    const Json list = OfflineSalesSync::_read(PrefsStore::instance(), QString::fromLatin1(OfflineSalesSync::kKey));
    for (const Json& sale : list) {
        const Json& t = json::member(sale, "table_name");
        if (!t.is_null())
            tickets.insert(json::textOf(t));
    }
    if (tickets != s.offlineSaleTickets) {
        s.offlineSaleTickets = std::move(tickets);
        if (s.mounted)
            s.rebuild();
    }
}

void ResCheckout::_loadPendingPayments()
{
    const auto text = PrefsStore::instance().getString(QStringLiteral("pending_payment_sales"));
    if (!text)
        return;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array() || parsed->empty())
        return;
    Json list = Json::array();
    for (const Json& p : *parsed)
        if (p.is_object())
            list.push_back(p);
    s.pendingPayments = std::move(list);
    s.pendingOverlayMinimized = true;
    s.highlightedPending = Json();
}

QCoro::Task<> ResCheckout::syncOfflineData() { return offlineupload::syncOfflineData(s); }

bool ResCheckout::checkout()
{
    const Json& lines = s.currentCart();
    if (lines.empty()) {
        s.notify(QStringLiteral("Cart is empty! Cannot checkout."), ResPosScreenState::kRed);
        return false;
    }
    if (const auto mark = s.peerBilledSigs.constFind(s.selectedTable);
        mark != s.peerBilledSigs.constEnd() && *mark == cart::signature(lines)) {
        const QString ticket = s.selectedTable;
        s.masterCarts.set(ticket, Json::array());
        if (s.sync)
            s.sync->_saveCartAndSync(QStringList{ticket});
        s.bumpCartVersion();
        s.notify(QStringLiteral("This order was already billed on another device."), ResPosScreenState::kRed);
        return false;
    }
    qCInfo(lcRestaurant) << "checkout is not available on this screen yet";
    return false;
}
