/*
 * Raises, lowers and deletes cart lines of the selected ticket. A raise happens at once, while the
 * other two hand a callback to the passcode guard, which passes in the index to act on. Each
 * change edits a copy of the ticket's lines, stores it whole, then saves, syncs and bumps the cart
 * version in one shared last step.
 */
#include "restaurant/model/cart_line_steps.h"

#include "restaurant/model/master_carts.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>

CartLineSteps::CartLineSteps(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _guard(guard)
{
}

void CartLineSteps::after()
{
    _sync._saveCartAndSync();
    s.bumpCartVersion();
}

void CartLineSteps::plus(int index)
{
    Json lines = s.masterCarts.linesOf(s.selectedTable.name());
    if (index < 0 || size_t(index) >= lines.size())
        return;
    const QString key = ResCartLine::flashKey(lines[size_t(index)]);
    lines[size_t(index)]["qty"] = ResCartLine::qtyOf(lines[size_t(index)]) + 1;
    s.masterCarts.set(s.selectedTable.name(), std::move(lines));
    ++s.cartBump;
    after();
    Q_EMIT grew(key);
}

void CartLineSteps::minus(int index)
{
    const QString ticket = s.selectedTable.name();
    const Json& lines = s.masterCarts.linesOf(ticket);
    if (index < 0 || size_t(index) >= lines.size())
        return;
    const qint64 qty = ResCartLine::qtyOf(lines[size_t(index)]);
    const qint64 sent = ResCartLine::sentQtyOf(lines[size_t(index)]);
    QPointer<CartLineSteps> self(this);
    // With 3 units of which 2 were sent, one can go without touching the kitchen's part, so the
    // flag is false; with 2 of 2 it is true.
    _guard.guardedLineAction(ticket, index, sent >= qty, [self, ticket](int at) {
        if (!self)
            return;
        // Read again because the cart may have changed while the passcode was awaited; the ticket
        // is the captured one, even if another is selected by now.
        Json now = self->s.masterCarts.linesOf(ticket);
        Json& line = now[size_t(at)];
        const qint64 q = ResCartLine::qtyOf(line);
        if (q <= 1) {
            now.erase(now.begin() + at);
        } else {
            line["qty"] = q - 1;
            // Keeps the sent count within the quantity: 2 of 2 sent becomes 1 of 1.
            if (q - 1 < ResCartLine::sentQtyOf(line))
                line["sent_qty"] = q - 1;
        }
        self->s.masterCarts.set(ticket, std::move(now));
        self->after();
    });
}

void CartLineSteps::remove(int index)
{
    const QString ticket = s.selectedTable.name();
    const Json& lines = s.masterCarts.linesOf(ticket);
    if (index < 0 || size_t(index) >= lines.size())
        return;
    const bool sent = ResCartLine::sentQtyOf(lines[size_t(index)]) > 0;
    QPointer<CartLineSteps> self(this);
    _guard.guardedLineAction(ticket, index, sent, [self, ticket](int at) {
        if (!self)
            return;
        Json now = self->s.masterCarts.linesOf(ticket);
        now.erase(now.begin() + at);
        self->s.masterCarts.set(ticket, std::move(now));
        self->after();
    });
}
