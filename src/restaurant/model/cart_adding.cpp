/*
 * Turns taps on product cards into lines of the selected ticket and takes units off again. A plain
 * product goes straight from handleProductTap to _addExactItemToCart; one with choices leaves
 * through variantChooserWanted and comes back to confirmChoice as a VariantChoice, which ends in
 * the same add. Adding and removing both edit a copy of the ticket's lines, put it back in
 * masterCarts, then save and raise the cart version, in that order.
 */
#include "restaurant/model/cart_adding.h"

#include "core/money.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/product_card_info.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"

namespace {
bool looseOf(const Json& p)
{
    // Json comparison tells a number, a text and a boolean apart, so each form of the flag needs
    // its own test.
    const Json& v = json::member(p, "allow_loose_sale");
    return v == Json(1) || v == Json("1") || v == Json(true);
}

QString unitOf(const Json& p)
{
    const QString u = json::textOr(json::member(p, "unit_type"));
    return u.isEmpty() ? QStringLiteral("unit") : u;
}

const QString kGone = QStringLiteral("This line changed on another terminal meanwhile; nothing was changed.");
}  // namespace

VariantChoice::VariantChoice(Json product) : _product(std::move(product))
{
    const double small = ProductCardInfo::priceOf(_product, "price_small");
    const double medium = ProductCardInfo::priceOf(_product, "price_medium");
    const double large = ProductCardInfo::priceOf(_product, "price_large");
    const double selling = ProductCardInfo::priceOf(_product, "selling_price");
    // Loose sale wins over the three size prices. Otherwise only sizes with a price are offered:
    // small 0, medium 80 and large 120 give Medium and Large, with Medium chosen at first.
    if (looseOf(_product)) {
        _sizes << Size{QStringLiteral("Half"), ProductCardInfo::priceOf(_product, "price_per_sub_unit")}
               << Size{QStringLiteral("Full"), selling};
    } else {
        if (small > 0)
            _sizes << Size{QStringLiteral("Small"), small};
        if (medium > 0)
            _sizes << Size{QStringLiteral("Medium"), medium};
        if (large > 0)
            _sizes << Size{QStringLiteral("Large"), large};
        // The list must never be empty, because chosenSize() indexes it without a check.
        if (_sizes.isEmpty())
            _sizes << Size{QStringLiteral("Base"), selling};
    }
}

void VariantChoice::choose(int index)
{
    if (index < 0 || index >= _sizes.size())
        return;
    _chosen = index;
    // Runs after _chosen changes, since options() answers for the chosen size.
    picks.keepOnly(options());
}

QStringList VariantChoice::options() const { return lineaddons::_addonOptionsOf(_product, chosenSize().label); }

QHash<QString, double> VariantChoice::prices() const
{
    return lineaddons::_addonPricesOf(_product, chosenSize().label);
}

QString VariantChoice::buttonText() const
{
    // A size at 120 with 30 of extras and a quantity of 2 shows 300.
    return QStringLiteral("ADD TO CART • ") +
        money::rupees(unitPrice() * qty, money::Places::Whole, money::Grouping::None);
}

CartAdding::CartAdding(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, TicketRail& rail,
                       QObject* parent)
    : QObject(parent), s(state), _sync(sync), _guard(guard), _rail(rail)
{
}

Json CartAdding::comboCartFields(const Json& product)
{
    // An empty object lets the caller copy the fields without asking whether the product is a
    // combo.
    if (!ProductCardInfo::isComboProduct(product))
        return Json::object();
    Json items = Json::array();
    for (const Json& e : json::member(product, "combo_items"))
        if (e.is_object())
            items.push_back(e);
    Json holder = Json{{"combo_items", items}};
    return Json{{"combo_items", items}, {"comboItemsText", json::toStd(ComboContents::of(holder).summary())}};
}

void CartAdding::handleProductTap(const Json& product)
{
    // Comes first because the add, made now or later from the chooser, writes to the selected
    // table's ticket.
    _rail._ensureTableSelected();
    const bool sizes = ProductCardInfo::priceOf(product, "price_small") > 0 ||
        ProductCardInfo::priceOf(product, "price_medium") > 0 || ProductCardInfo::priceOf(product, "price_large") > 0;
    const Json& addons = json::member(product, "addons");
    if (sizes || looseOf(product) || (addons.is_array() && !addons.empty())) {
        Q_EMIT variantChooserWanted(product);
        return;
    }
    _addExactItemToCart(json::intOr(json::member(product, "id")), json::textOr(json::member(product, "name")),
                        json::textOr(json::member(product, "sku")), 1, unitOf(product),
                        ProductCardInfo::priceOf(product, "selling_price"), QStringLiteral("base"), QString());
}

void CartAdding::confirmChoice(const VariantChoice& c)
{
    // The line's price includes the extras and the last argument does not: size 120 with extras 30
    // is stored as price 150 and base_price 120.
    const Json& p = c.product();
    _addExactItemToCart(json::intOr(json::member(p, "id")), c.name(), json::textOr(json::member(p, "sku")), c.qty,
                        unitOf(p), c.unitPrice(), c.chosenSize().label, c.notes(), c.chosenSize().price);
}

// Merges into the first unpaid line with the same id, variant and notes, or else appends one.
// Price is not compared, so a merged line keeps the price it was made with. A quantity below 1
// counts as 1.
bool CartAdding::_addExactItemToCart(qint64 id, const QString& name, const QString& sku, qint64 qty,
                                     const QString& unit, double price, const QString& variant, const QString& notes,
                                     std::optional<double> basePrice)
{
    qty = qMax<qint64>(1, qty);
    const QString ticket = s.selectedTable.name();
    Json lines = s.masterCarts.linesOf(ticket);
    const std::string v = json::toStd(variant), n = json::toStd(notes);
    bool newLine = true;
    for (Json& l : lines) {
        const Json& lid = json::member(l, "id");
        // A line paid online is not added to: what is added now is still to pay.
        if (lid.is_number_integer() && lid.get<qint64>() == id && json::member(l, "variant") == Json(v) &&
            json::member(l, "notes") == Json(n) && ResCartLine::paidOnlineOf(l) <= 0) {
            // sent_qty stays as it was, so a line with 2 sent that grows to 3 has 1 left to send.
            l["qty"] = ResCartLine::qtyOf(l) + qty;
            newLine = false;
            break;
        }
    }
    if (newLine) {
        Json line = Json::object();
        line["id"] = id;
        line["name"] = json::toStd(name);
        line["sku"] = json::toStd(sku);
        line["price"] = price;
        line["base_price"] = basePrice.value_or(price);
        line["qty"] = qty;
        line["sent_qty"] = 0;
        line["unit"] = json::toStd(unit);
        line["variant"] = v;
        line["notes"] = n;
        if (!s.currentUserName.isEmpty())
            line["added_by"] = json::toStd(s.currentUserName);
        for (const Json& p : s.shopData.products())
            if (json::toInt(json::member(p, "id")) == id) {
                const Json extra = comboCartFields(p);
                for (auto it = extra.begin(); it != extra.end(); ++it)
                    line[it.key()] = it.value();
                break;
            }
        lines.push_back(std::move(line));
    }
    s.masterCarts.set(ticket, std::move(lines));
    _sync._saveCartAndSync();
    s.bumpCartVersion();
    // Made of the same three values the merge compares, for example 7|Large|no onion.
    const QString key = QString::number(id) + QLatin1Char('|') + variant + QLatin1Char('|') + notes;
    Q_EMIT added(newLine, name, key);
    return newLine;
}

void CartAdding::_decrementProduct(const Json& product)
{
    const QString ticket = s.selectedTable.name();
    if (ticket.isEmpty() || !s.masterCarts.contains(ticket))
        return;
    const Json& lines = s.masterCarts.linesOf(ticket);
    const QString id = json::textOf(json::member(product, "id"));
    int index = -1;
    // Searched from the end, and by id alone, so the product's last line loses the unit whatever
    // its size or notes. Ids are compared as text here, while the merge above accepts only
    // whole-number ids.
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (json::textOf(json::member(lines[size_t(i)], "id")) == id) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    const Json& line = lines[size_t(index)];
    // With 3 ordered and 2 sent, one unit comes off without a passcode; with 2 of 2 sent, the
    // guard asks first.
    const bool sent = ResCartLine::sentQtyOf(line) >= ResCartLine::qtyOf(line);
    const QString key = ResCartLine::flashKey(line);
    QPointer<CartAdding> self(this);
    // May run only after the passcode is given, so it captures the ticket, key and index by value
    // and checks that the screen is still there.
    auto step = [self, ticket, key, index] {
        if (!self || !self->s.mounted)
            return;
        auto& st = self->s;
        // Found again by identity: a poll or a peer may have replaced the lines meanwhile.
        int at = -1;
        const Json& now = st.masterCarts.linesOf(ticket);
        // The old position is tried first, because a line paid online and its unpaid twin can
        // share id, variant and notes, and a search by key alone could pick the other one.
        if (index < int(now.size()) && ResCartLine::flashKey(now[size_t(index)]) == key)
            at = index;
        else
            at = self->_guard.findLine(ticket, key).value_or(-1);
        if (at < 0) {
            st.notify(kGone, ResPosScreenState::kRed);
            return;
        }
        Json lines = now;
        Json& l = lines[size_t(at)];
        const qint64 qty = ResCartLine::qtyOf(l);
        if (qty > 1) {
            l["qty"] = qty - 1;
            // Keeps sent_qty from exceeding qty: 2 of 2 sent becomes 1 of 1.
            if (ResCartLine::sentQtyOf(l) > qty - 1)
                l["sent_qty"] = qty - 1;
        } else {
            lines.erase(lines.begin() + at);
        }
        st.masterCarts.set(ticket, std::move(lines));
        // The ticket is named because another table may have been selected while the passcode was
        // asked for.
        self->_sync._saveCartAndSync(QStringList{ticket});
        st.bumpCartVersion();
    };
    if (sent)
        _guard._guardedRemove(step, true);
    else
        step();
}

// Adds up the lines of all sizes and notes, so 2 Small and 1 Large of a product count as 3.
qint64 CartAdding::getCartQty(const Json& productId) const
{
    const QString id = json::textOf(productId);
    qint64 n = 0;
    for (const Json& l : s.currentCart())
        if (json::textOf(json::member(l, "id")) == id)
            n += ResCartLine::qtyOf(l);
    return n;
}

void CartAdding::_rememberAddOrigin(const QRectF& rect, quint32 tint)
{
    _addOriginRect = rect;
    _addOriginTint = tint;
}
