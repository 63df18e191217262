// The cart panel's line operations and the held carts of the sale screen.
#include "retail/sale/model/pos_screen_state.h"

#include "core/money.h"
#include "core/product_units.h"
#include "offline/retail_cart_store.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_checkout.h"
#include "retail/sale/model/retail_price_points.h"

#include <cmath>

// Changes cart lines in place and moves whole carts in and out of the held list. `cart` is the
// store's own list, so an edit is in the store at once, while the price field's text sits apart in
// `priceCtrls` under the line's key. Price and quantity edits refit the line's discount before
// they signal. Edits that touch only the price keep the per-product summary; those that change
// quantities or lines send plain cartChanged, which has it counted again.
QString PosScreenState::_priceCtrlFor(const Json& line)
{
    const QString key = retail_cart::lineKey(line);
    auto it = priceCtrls.find(key);
    if (it == priceCtrls.end())
        it = priceCtrls.insert(key, retail_prices::priceText(json::doubleOr(json::member(line, "price"))));
    return *it;
}

void PosScreenState::_dropPriceCtrl(const Json& line) { priceCtrls.remove(retail_cart::lineKey(line)); }

void PosScreenState::_disposePriceCtrls() { priceCtrls.clear(); }

// Keeps the text as typed even when it is no number, so the field is not rewritten under the user.
// Typing "abc" leaves the line's price as it was; "-5" stays in the field while the price becomes
// 0.
void PosScreenState::_setLinePrice(int index, const QString& text)
{
    if (index < 0 || index >= int(cart.size()))
        return;
    Json& line = cart[size_t(index)];
    priceCtrls.insert(retail_cart::lineKey(line), text);
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return;
    line["price"] = v < 0 ? 0.0 : money::paise(v);
    _fitDiscount(line);
    _cartChangedKeepingSummary();
}

// Unlike _setLinePrice, this also replaces the field's text, through priceTextSet, and remembers
// the amount for the product.
void PosScreenState::_applyLinePrice(int index, double x)
{
    if (index < 0 || index >= int(cart.size()))
        return;
    x = x < 0 ? 0 : money::paise(x);
    Json& line = cart[size_t(index)];
    line["price"] = x;
    _fitDiscount(line);
    const QString key = retail_cart::lineKey(line);
    const QString text = retail_prices::priceText(x);
    priceCtrls.insert(key, text);
    const QString productId = json::textOf(json::member(line, "id"));
    // Remembered before the cart is redrawn: the strip shows the new price
    // as the remembered one (and the recent amounts) at once.
    _rememberAmount(productId, x);
    Q_EMIT priceTextSet(key, text);
    _cartChangedKeepingSummary();
}

void PosScreenState::_fitDiscount(Json& line)
{
    // Read first, because the fit can change it: a line that had no discount gives no message.
    const double before = json::doubleOr(json::member(line, "discount"));
    if (retail_cart::fitDiscount(line) && before > 0)
        Q_EMIT message(retail_cart::discountCutText(line), RuleMessage);
}

// Returns the text the field should show next: the typed text if accepted, otherwise the discount
// the line really has. An empty field counts as 0.
QString PosScreenState::setLineDiscount(int index, const QString& text)
{
    if (index < 0 || index >= int(cart.size()))
        return text;
    Json& line = cart[size_t(index)];
    const double was = json::doubleOr(json::member(line, "discount"));
    const QString t = text.trimmed();
    const auto v = t.isEmpty() ? std::optional<double>(0.0) : json::toDouble(t);
    // With a discount of 20, typing "-5" gives back the text for 20; with none it gives an empty
    // field. The line is not touched.
    if (!v || *v < 0)
        return was > 0 ? retail_prices::priceText(was) : QString();
    // Written before the check, so that on refusal _fitDiscount cuts the new amount and not the
    // old one.
    line["discount"] = money::paise(*v);
    if (!retail_checkout::lineDiscountAccepts(line, t)) {
        _fitDiscount(line);
        return retail_prices::priceText(json::doubleOr(json::member(line, "discount")));
    }
    return text;
}

void PosScreenState::_rememberAmount(const QString& productId, double amount)
{
    retail_prices::rememberRecent(recentAmounts, amount);
    rememberedPrices.insert(productId, amount);
    _saveAmountMemory();
}

QList<double> PosScreenState::_quickAmountsFor(const Json& line) const
{
    retail_prices::Memory m;
    m.recent = recentAmounts;
    m.byProduct = rememberedPrices;
    m.lastSold = lastSoldPrices;
    return retail_prices::quickAmountsFor(line, m);
}

void PosScreenState::_stepUpLine(int index)
{
    if (index < 0 || index >= int(cart.size()))
        return;
    Json& line = cart[size_t(index)];
    line["quantity"] = retail_cart::quantityPlus(line, retail_cart::stepOf(line));
    _fitDiscount(line);
    Q_EMIT cartChanged();
}

int PosScreenState::indexOfLineKey(const QString& key) const
{
    for (int i = 0; i < int(cart.size()); ++i)
        if (retail_cart::lineKey(cart[size_t(i)]) == key)
            return i;
    return -1;
}

bool PosScreenState::removeLineByKey(const QString& key)
{
    const int i = indexOfLineKey(key);
    if (i < 0)
        return false;
    // The key is read from the line, so this comes before the erase, after which `i` means the
    // next line or none.
    _dropPriceCtrl(cart[size_t(i)]);
    cart.erase(cart.begin() + i);
    Q_EMIT cartChanged();
    return true;
}

// Ends the bill but keeps the chosen customer and payment method, which _holdCart resets.
void PosScreenState::clearCartConfirmed()
{
    _disposePriceCtrls();
    cart.clear();
    cartStore.setBillId(QString());
    billDiscount = 0;
    Q_EMIT cartChanged();
    Q_EMIT changed();
}

QString PosScreenState::cartSummaryText() const
{
    if (cart.empty())
        return QStringLiteral("Nothing added yet");
    double qty = 0;
    for (const Json& line : cart)
        qty += json::doubleOr(json::member(line, "quantity"));
    // Sums of fractions can miss a whole number by a rounding error, hence the tolerance. Lines of
    // 1 and 1.5 read "2 items · qty 2.50"; lines of 1 and 2 read "qty 3".
    const bool whole = std::abs(qty - std::round(qty)) < 1e-9;
    const int n = int(cart.size());
    return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
        QStringLiteral(" · qty ") + QString::number(qty, 'f', whole ? 0 : 2);
}

QString PosScreenState::cartLinesText() const
{
    const int n = int(cart.size());
    return QString::number(n) + (n == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

namespace {
// Copies the cart and leaves it as it is; the callers empty it. No customer is stored as null,
// which _restoreCart turns back into none.
Json heldOf(const RetailCartStore& store, const std::vector<Json>& cart, double discount,
            const std::optional<QString>& customer, double total)
{
    // A held bill keeps its id: recalled and confirmed, it goes with it.
    const QString billId = store.ensureBillId();
    Json lines = Json::array();
    for (const Json& l : cart)
        lines.push_back(l);
    Json held = Json::object();
    held["cart"] = std::move(lines);
    held["discount"] = discount;
    held["customer"] = customer ? Json(json::toStd(*customer)) : Json();
    held["total"] = total;
    held["offline_id"] = json::toStd(billId);
    return held;
}
}  // namespace

bool PosScreenState::_holdCart()
{
    if (cart.empty())
        return false;
    if (int(heldCarts.size()) >= kMaxHeldCarts) {
        Q_EMIT message(QStringLiteral("You can only hold up to 5 carts at a time."), ErrorMessage);
        return false;
    }
    // Taken before anything below is reset, as it reads the lines, discount, customer and bill id.
    // The newest held cart is at index 0.
    heldCarts.insert(heldCarts.begin(), heldOf(cartStore, cart, billDiscount, selectedCustomerId, finalTotal()));
    _disposePriceCtrls();
    cart.clear();
    cartStore.setBillId(QString());
    billDiscount = 0;
    selectedCustomerId.reset();
    paymentMethod = QStringLiteral("cash");
    Q_EMIT cartChanged();
    Q_EMIT changed();
    return true;
}

void PosScreenState::_restoreCart(int index)
{
    if (index < 0 || index >= int(heldCarts.size()))
        return;
    // Moved out first, since its slot is then overwritten or erased.
    Json taken = std::move(heldCarts[size_t(index)]);
    // A cart in progress takes the recalled one's slot, so the held list does not grow and needs
    // no limit check.
    if (!cart.empty())
        heldCarts[size_t(index)] = heldOf(cartStore, cart, billDiscount, selectedCustomerId, finalTotal());
    else
        heldCarts.erase(heldCarts.begin() + index);
    _disposePriceCtrls();
    cart.clear();
    const Json& lines = json::member(taken, "cart");
    if (lines.is_array())
        for (const Json& l : lines)
            cart.push_back(l);
    billDiscount = json::doubleOr(json::member(taken, "discount"));
    const Json& heldId = json::member(taken, "offline_id");
    // Set before cartChanged, whose first listener ensures an id for a cart with lines. Otherwise
    // the recalled lines would go on under the id of the cart just put aside.
    cartStore.setBillId(heldId.is_string() ? json::toQ(heldId.get<std::string>()) : QString());
    const Json& customer = json::member(taken, "customer");
    if (customer.is_null())
        selectedCustomerId.reset();
    else
        selectedCustomerId = json::textOf(customer);
    // The payment method is not part of a held cart, so it starts again.
    paymentMethod = QStringLiteral("cash");
    // The recalled cart may have as many lines as the old one, so the summary's length check alone
    // would miss the swap.
    Q_EMIT cartChanged();
    Q_EMIT changed();
}
