/*
 * Opens and saves the price or the notes of one cart line. Opening copies the line's values into a
 * PriceEdit or NotesEdit together with its ticket and key; saving looks the key up again and
 * writes the changed line through write(). Where the passcode may be needed, the change is a
 * closure handed to PasscodeGuard, and the closure repeats the lookup because the lines may have
 * moved before it runs. Both saves set price and base_price together, so that their difference
 * stays the add-on part.
 */
#include "restaurant/model/line_editors.h"

#include "core/money.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/menu_pricing.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>
#include <cmath>

namespace {
// A null value and text that is not a number both give the fallback.
double numOr(const Json& v, double fallback)
{
    if (v.is_null())
        return fallback;
    return json::toDouble(json::textOf(v).trimmed()).value_or(fallback);
}
}  // namespace

QString PriceEdit::initialText() const
{
    if (price <= 0)
        return QString();
    return std::floor(price) == price ? money::fixed(price, 0) : money::fixed(price, 2);
}

QString PriceEdit::note() const
{
    return qty >= 2 ? QStringLiteral("Price for ONE — the line has ") + QString::number(qty) : QString();
}

QString NotesEdit::extraChipText(const QString& option) const
{
    const double p = prices.value(option, 0.0);
    QString t = QStringLiteral("Extra ") + option;
    if (p > 0)
        t += QStringLiteral("  +") + money::rupees(p, money::Places::TwoUnlessWhole, money::Grouping::None);
    return t;
}

LineEditors::LineEditors(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _guard(guard)
{
}

const QString& LineEditors::goneMessage()
{
    static const QString m = QStringLiteral("This line changed on another terminal meanwhile; nothing was saved.");
    return m;
}

std::optional<PriceEdit> LineEditors::openPrice(int index) const
{
    const Json& lines = s.currentCart();
    if (index < 0 || size_t(index) >= lines.size())
        return std::nullopt;
    const Json& l = lines[size_t(index)];
    PriceEdit e;
    e.ticket = s.selectedTable.name();
    e.key = ResCartLine::flashKey(l);
    e.name = json::textOr(json::member(l, "name"), QStringLiteral("Item"));
    e.price = numOr(json::member(l, "price"), 0);
    e.base = numOr(json::member(l, "base_price"), e.price);
    e.qty = ResCartLine::qtyOf(l);
    e.sent = ResCartLine::sentQtyOf(l);
    return e;
}

// The key includes the notes, so a line whose notes were changed elsewhere counts as gone. If
// several lines share a key, the first is taken.
std::optional<int> LineEditors::find(const QString& ticket, const QString& key) const
{
    const Json& lines = s.masterCarts.linesOf(ticket);
    for (size_t i = 0; i < lines.size(); ++i)
        if (ResCartLine::flashKey(lines[i]) == key)
            return int(i);
    s.notify(goneMessage(), ResPosScreenState::kRed);
    return std::nullopt;
}

void LineEditors::write(const QString& ticket, int index, const Json& line)
{
    // The edit is made on a copy and handed back through set(), which lets MasterCarts record the
    // earlier lines before they are replaced. The index must be fresh from find(), as it is not
    // checked here.
    Json lines = s.masterCarts.linesOf(ticket);
    lines[size_t(index)] = line;
    s.masterCarts.set(ticket, std::move(lines));
    _sync._saveCartAndSync(QStringList{ticket});
    s.bumpCartVersion();
}

void LineEditors::savePrice(const PriceEdit& e, double amount)
{
    if (amount < 0 || !std::isfinite(amount) || !s.mounted)
        return;
    // The closure may outlive this call, so it holds the edit and the amount by value and checks
    // that the editor still exists.
    QPointer<LineEditors> self(this);
    auto apply = [self, e, amount] {
        if (!self || !self->s.mounted)
            return;
        const auto at = self->find(e.ticket, e.key);
        if (!at)
            return;
        Json line = self->s.masterCarts.linesOf(e.ticket)[size_t(*at)];
        line["price"] = amount;
        // The typed amount includes the add-ons. A line opened at price 120 with base 100 and
        // saved at 150 gets base 130, keeping 20 for the add-ons.
        line["base_price"] = amount - e.addonPart();
        // The other tills keep a price set here instead of the menu's.
        line[MenuPrices::kPriceSetKey] = true;
        self->write(e.ticket, *at, line);
    };
    _guard._guardedRemove(apply, e.sent > 0);
}

std::optional<NotesEdit> LineEditors::openNotes(int index) const
{
    if (!s.masterCarts.contains(s.selectedTable.name()))
        return std::nullopt;
    const Json& lines = s.currentCart();
    if (index < 0 || size_t(index) >= lines.size())
        return std::nullopt;
    const Json& l = lines[size_t(index)];
    NotesEdit e;
    e.ticket = s.selectedTable.name();
    e.key = ResCartLine::flashKey(l);
    e.name = json::textOr(json::member(l, "name"), QStringLiteral("Item"));
    const Json& variantValue = json::member(l, "variant");
    const QString variant = variantValue.is_null() ? QStringLiteral("base") : json::textOf(variantValue);
    // When the product is not on the menu, options and prices stay empty and all the notes are
    // shown as free text.
    if (const Json* p = lineaddons::productOfLine(s.shopData.products(), l)) {
        e.options = lineaddons::_addonOptionsOf(*p, variant);
        e.prices = lineaddons::_addonPricesOf(*p, variant);
    }
    const auto parsed = lineaddons::parseNotes(json::textOr(json::member(l, "notes")), e.options);
    e.picks = parsed.picks;
    // Kept apart from picks, which change during editing: saveNotes may need the extras that the
    // old price was made of.
    e.extrasAtOpening = parsed.picks.extras;
    e.freeText = parsed.freeText;
    return e;
}

void LineEditors::saveNotes(const NotesEdit& e)
{
    if (!s.mounted)
        return;
    const auto at = find(e.ticket, e.key);
    if (!at)
        return;
    const Json& line = s.masterCarts.linesOf(e.ticket)[size_t(*at)];
    const double current = numOr(json::member(line, "price"), 0);
    double base = 0;
    if (const auto b = json::member(line, "base_price").is_null()
            ? std::nullopt
            : json::toDouble(json::textOf(json::member(line, "base_price")).trimmed()))
        base = *b;
    else {
        // Without a usable base_price the base is worked back from the current price. At 120 with
        // an opening extra worth 20 the base is 100; adding another extra worth 15 then makes the
        // price 135.
        lineaddons::AddonPicks before;
        before.extras = e.extrasAtOpening;
        base = current - before.extrasTotal(e.prices);
    }
    const double price = base + e.picks.extrasTotal(e.prices);
    const QString notes = e.picks.notes(e.freeText);
    const bool sent = ResCartLine::sentQtyOf(line) > 0;
    QPointer<LineEditors> self(this);
    auto apply = [self, e, base, price, notes] {
        if (!self || !self->s.mounted)
            return;
        const auto now = self->find(e.ticket, e.key);
        if (!now)
            return;
        Json l = self->s.masterCarts.linesOf(e.ticket)[size_t(*now)];
        // Changed notes give the line a new key, so this NotesEdit will not find it a second time.
        l["notes"] = json::toStd(notes);
        l["base_price"] = base;
        l["price"] = price;
        self->write(e.ticket, *now, l);
    };
    // A sent line whose price stays the same or rises, as when just the free text changes, is
    // saved without asking.
    if (sent && price < current)
        _guard._guardedRemove(apply, true);
    else
        apply();
}
