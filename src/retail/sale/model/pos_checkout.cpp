// The retail checkout of the sale screen: payment rules, credit limit,
// settlement, the post through the outbox, offline booking with the local
// stock and balance, and the reset of the sold cart.
#include "retail/sale/model/pos_screen_state.h"

#include "core/background.h"
#include "core/money.h"
#include "core/product_units.h"
#include "offline/outbox.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "offline/retail_customer.h"
#include "platform/clock.h"
#include "retail/sale/model/catalogue_decode.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_price_points.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace {

int s_inFlight = 0;

// Every sale screen open now: a booked sale resets each of them.
QList<QPointer<PosScreenState>>& liveStates()
{
    static QList<QPointer<PosScreenState>> list;
    return list;
}

QList<PosScreenState*> mountedStates()
{
    QList<PosScreenState*> out;
    auto& list = liveStates();
    list.removeAll(nullptr);
    for (const auto& s : list)
        if (s && s->mounted)
            out << s.data();
    return out;
}

// Lowers the stock of each sold line's product and, for a customer, adds
// what the sale left on the account to the balance held on this till.
void deductOffline(Json& products, Json& customers, const Json& lines, const std::optional<QString>& customerId,
                   double due)
{
    if (products.is_array() && lines.is_array())
        for (const Json& line : lines) {
            Json* product = nullptr;
            for (Json& p : products)
                if (json::member(p, "id") == json::member(line, "id")) {
                    product = &p;
                    break;
                }
            if (!product)
                continue;
            const double q = json::doubleOr(json::member(line, "quantity"));
            const SaleMode mode = ProductUnits::modeOf(json::member(line, "unit_mode"));
            const Json& lineWeight = json::member(line, "unit_weight");
            const Json weight = lineWeight.is_null() ? json::member(*product, "unit_weight") : lineWeight;
            const double packs = ProductUnits::packsConsumed(mode, weight, q);
            (*product)["stock_quantity"] = retail_cart::stockOf(*product) - packs;
        }
    if (customerId && customers.is_array() && std::abs(due) > 0.009)
        for (Json& c : customers)
            if (c.is_object() && !c.empty() && json::textOf(json::member(c, "id")) == *customerId) {
                c["ledger_balance"] = money::paise(RetailCustomer::fromJson(c).balance + due);
                break;
            }
}

// The shown catalogue with an offline sale's stock and balance taken off,
// ready to be swapped in, with its text for the cache. The one copy of the
// list, the comparison and the text are made on a worker for long lists.
QCoro::Task<catalogue_decode::Prepared> checkoutDeductedCatalogue(catalogue_decode::Shown shown, Json lines,
                                                                  std::optional<QString> customerId, double due)
{
    const bool onAWorker = shown.products->size() > catalogue_decode::kIndexOnWorkerAbove;
    QCoro::Task<catalogue_decode::Prepared> task =
        catalogue_decode::prepareWhere(onAWorker, [shown, lines = std::move(lines), customerId, due] {
            Json list = Json::array();
            list.get_ref<Json::array_t&>().reserve(shown.products->size());
            for (const Json& p : *shown.products)
                list.push_back(p);
            Json catalogue = Json::object();
            catalogue.get_ref<Json::object_t&>().reserve(2);  // growing would copy the products
            catalogue["products"] = std::move(list);
            catalogue["customers"] = shown.customers;
            deductOffline(catalogue["products"], catalogue["customers"], lines, customerId, due);
            return catalogue_decode::prepareNow(std::move(catalogue), shown, false);
        });
    catalogue_decode::Prepared out = co_await std::move(task);
    co_return out;
}

// After a booked sale: the sold lines leave the store's cart (the sale
// screen's own list) and its bill, customer and method start again, whether
// or not a sale screen is still open.
void resetSoldCart(const RetailCartStore& store, const QSet<QString>& soldKeys)
{
    auto& cart = store.cart();
    std::erase_if(cart, [&](const Json& l) { return soldKeys.contains(retail_cart::lineKey(l)); });
    // Lines added while it was booked are the next bill, with an id of their own.
    store.setBillId(QString());
    if (!cart.empty())
        store.ensureBillId();
    store.setBillDiscount(0);
    store.setSelectedCustomerId(std::nullopt);
    store.setPaymentMethod(QStringLiteral("cash"));
    for (PosScreenState* s : mountedStates()) {
        s->_disposePriceCtrls();
        s->billDiscount = 0;
        s->selectedCustomerId.reset();
        s->paymentMethod = QStringLiteral("cash");
        Q_EMIT s->cartChanged();
        Q_EMIT s->changed();
    }
}

// The sold prices reach the stored price memory even with no screen open.
QCoro::Task<> rememberSoldPricesStored(Json lines)
{
    retail_prices::Memory m = retail_prices::Memory::stored().value_or(retail_prices::Memory{});
    for (const Json& line : lines) {
        const Json& id = json::member(line, "id");
        const double price = json::doubleOr(json::member(line, "price"));
        if (!id.is_null() && price > 0)
            m.lastSold.insert(json::textOf(id), price);
    }
    m.store();
    co_return;
}

}  // namespace

std::function<void()>& PosScreenState::endPinGrace()
{
    static std::function<void()> f;
    return f;
}

bool PosScreenState::saleInFlight() { return s_inFlight > 0; }

void PosScreenState::_trackLive()
{
    if (!liveStates().contains(this))
        liveStates() << QPointer<PosScreenState>(this);
}

double PosScreenState::finalTotal() const { return retail_checkout::finalTotal(cartTotal(), billDiscount); }

std::optional<Json> PosScreenState::_activeCustomer() const
{
    if (!selectedCustomerId || !customers.is_array())
        return std::nullopt;
    for (const Json& c : customers)
        if (c.is_object() && !c.empty() && json::textOf(json::member(c, "id")) == *selectedCustomerId)
            return c;
    return std::nullopt;
}

double PosScreenState::amountReceived() const
{
    return retail_checkout::amountReceived(receivedCtrl, paymentMethod == QLatin1String("credit"));
}

retail_checkout::Choice PosScreenState::checkoutChoice() const
{
    retail_checkout::Choice c;
    c.cartEmpty = cart.empty();
    c.method = paymentMethod;
    c.walkIn = !selectedCustomerId.has_value();
    c.total = finalTotal();
    c.received = amountReceived();
    return c;
}

std::optional<QString> PosScreenState::_paymentBlocker(double total, double received) const
{
    retail_checkout::Choice c = checkoutChoice();
    c.total = total;
    c.received = received;
    return retail_checkout::paymentBlocker(c);
}

QCoro::Task<bool> PosScreenState::_creditLimitBlocks(double amount)
{
    const auto figures = retail_checkout::creditLimitExceeded(_activeCustomer(), amount);
    if (!figures)
        co_return false;
    if (creditLimitDialog) {
        auto dialog = creditLimitDialog;
        co_await dialog(*figures);
    } else {
        Q_EMIT message(QStringLiteral("Limit exceeded by ") +
                           money::rupees(figures->exceededBy(), money::Places::Two, money::Grouping::None),
                       LimitMessage);
    }
    co_return true;
}

void PosScreenState::_rememberSoldPrices(const Json& lines)
{
    if (!lines.is_array() || lines.empty())
        return;
    for (const Json& line : lines) {
        const Json& id = json::member(line, "id");
        const double price = json::doubleOr(json::member(line, "price"));
        if (!id.is_null() && price > 0)
            lastSoldPrices.insert(json::textOf(id), price);
    }
    _saveAmountMemory();
}

QCoro::Task<> PosScreenState::_saveAmountMemory()
{
    retail_prices::Memory m;
    m.recent = recentAmounts;
    m.byProduct = rememberedPrices;
    m.lastSold = lastSoldPrices;
    m.store();
    co_return;
}

QCoro::Task<> PosScreenState::_checkout()
{
    if (cart.empty())
        co_return;
    if (s_inFlight > 0) {
        Q_EMIT message(QStringLiteral("The last sale is still being booked."), RuleMessage);
        co_return;
    }
    QPointer<PosScreenState> self(this);
    // The session's, still there when this screen is gone.
    const RetailCartStore store = cartStore;
    const RetailCatalogCache cache = catalogueCache;
    _trackLive();
    const retail_checkout::Choice choice = checkoutChoice();
    if (const auto blocker = retail_checkout::paymentBlocker(choice)) {
        Q_EMIT message(*blocker, RuleMessage);
        co_return;
    }
    const retail_checkout::Settlement st = retail_checkout::settle(choice);
    if (st.limitTest > 0) {
        const bool blocked = co_await _creditLimitBlocks(st.limitTest);
        if (blocked || !self)
            co_return;
    }
    if (!self->mounted || s_inFlight > 0)
        co_return;
    receiptPaid = st.paid;
    receiptChange = st.change;
    receiptMethod = st.method;
    // Still in flight until the sold lines have left the cart, so the same
    // cart is never confirmed again meanwhile.
    struct InFlight {
        bool held = true;
        InFlight() { ++s_inFlight; }
        ~InFlight() { end(); }
        void end()
        {
            if (std::exchange(held, false))
                --s_inFlight;
        }
    } inFlight;
    Q_EMIT checkoutDialogCloseWanted();
    checkoutStartedAt = Clock::now();
    loading = true;
    Q_EMIT changed();

    const double total = finalTotal();
    // The bill's own id: confirmed again (refused, not recorded, a lost answer) it goes with the same one.
    const QString offlineId = store.ensureBillId();
    Json lines = Json::array();
    QSet<QString> soldKeys;
    for (const Json& l : cart) {
        lines.push_back(l);
        soldKeys.insert(retail_cart::lineKey(l));
    }
    const double saleDiscount = billDiscount;
    const std::optional<QString> customerId = selectedCustomerId;
    Json payload =
        retail_checkout::salePayload(offlineId, lines, cartTotal(), saleDiscount, st.method, st.paid, customerId);

    RetailSaleReceipt receipt;
    receipt.customerName = QStringLiteral("Walk-in Customer");
    receipt.lines = lines;
    receipt.total = total;
    receipt.billDiscount = saleDiscount;
    receipt.paid = st.paid;
    receipt.change = st.change;
    receipt.method = st.method;
    receiptMobile.clear();
    receiptAddress.clear();
    if (const auto customer = _activeCustomer()) {
        const RetailCustomer c = RetailCustomer::fromJson(*customer);
        receipt.customerName = c.name;
        receipt.previousBalance = c.balance;
        receiptMobile = c.mobile;
        receiptAddress = c.village;
    }
    receipt.mobile = receiptMobile;
    receipt.address = receiptAddress;

    // The dialog's closing is drawn first: recording and sending the sale in
    // the same turn held the window for a frame and more.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    // From here on the sale belongs to the outbox: the screen may close, and
    // what follows works on the store and on whichever screen is open.
    OutboxCommand command{OutboxCommand::Sale, offlineId, payload};
    QCoro::Task<OutboxResult> submitting = Outbox::submit(std::move(command));
    const OutboxResult result = co_await std::move(submitting);

    switch (result.outcome) {
    case OutboxResult::Accepted: {
        receipt.invoice = json::textOr(json::member(result.answer.reply, "invoice"), QString());
        receipt.totalDue = retail_checkout::totalDueAfter(result.answer.reply, receipt.previousBalance, total, st.paid);
        resetSoldCart(store, soldKeys);
        inFlight.end();
        break;
    }
    case OutboxResult::Queued: {
        receipt.invoice = QStringLiteral("OFFLINE-") + (result.clientId.isEmpty() ? offlineId : result.clientId);
        receipt.totalDue = money::paise(receipt.previousBalance + total - st.paid);
        // The stock and the customer's balance on this till, and the catalogue copy on disk.
        if (self && self->mounted) {
            catalogue_decode::Shown shown;
            shown.products = self->products;
            shown.customers = self->customers;
            QCoro::Task<catalogue_decode::Prepared> deducting =
                checkoutDeductedCatalogue(std::move(shown), lines, customerId, money::paise(total - st.paid));
            catalogue_decode::Prepared prepared = co_await std::move(deducting);
            // Written product by product on a worker, from the deducted list.
            std::optional<RetailCatalogCache::TextPieces> text;
            if (!prepared.unchanged)
                text = catalogue_decode::cacheText(prepared.products, prepared.customers);
            // A catalogue that came meanwhile is newer than the deducted one.
            if (self && self->mounted && self->products == prepared.basis)
                self->_applyPrepared(std::move(prepared));
            else
                background::release(std::move(prepared.products));
            if (text) {
                QCoro::Task<> writing = cache.writePieces(std::move(*text));
                co_await std::move(writing);
            }
        } else {
            Json catalogue = Json::object();
            QCoro::Task<std::optional<QByteArray>> reading = cache.read();
            if (std::optional<QByteArray> cached = co_await std::move(reading)) {
                QCoro::Task<std::optional<Json>> decoding = catalogue_decode::decode(std::move(*cached));
                if (std::optional<Json> decoded = co_await std::move(decoding))
                    catalogue = std::move(*decoded);
            }
            if (catalogue.contains("products")) {
                deductOffline(catalogue["products"], catalogue["customers"], lines, customerId,
                              money::paise(total - st.paid));
                co_await cache.write(catalogue);
            }
        }
        resetSoldCart(store, soldKeys);
        inFlight.end();
        if (self && self->mounted)
            self->_filterProducts();
        break;
    }
    case OutboxResult::Refused:
    case OutboxResult::NotRecorded:
        inFlight.end();
        if (self) {
            self->loading = false;
            Q_EMIT self->changed();
            if (self->mounted) {
                const QString text = result.outcome == OutboxResult::Refused
                    ? QStringLiteral("Error: ") + result.message
                    : QStringLiteral("NOT RECORDED — the sale was neither sent nor saved. ") + result.message;
                Q_EMIT self->message(text, ErrorMessage);
            }
        }
        co_return;
    }

    if (endPinGrace())
        endPinGrace()();
    if (!self || !self->mounted) {
        co_await rememberSoldPricesStored(lines);
        co_return;
    }
    self->loading = false;
    Q_EMIT self->changed();
    if (result.outcome == OutboxResult::Queued)
        Q_EMIT self->message(result.noNetwork
                                 ? QStringLiteral("No Internet! Sale saved offline. It will sync automatically.")
                                 : QStringLiteral("Network problem — sale saved offline. It will sync automatically."),
                             OfflineMessage);
    self->_rememberSoldPrices(lines);
    if (result.outcome == OutboxResult::Accepted)
        self->_loadData();
    Q_EMIT self->receiptWanted(receipt);
}
