/*
 * Shows the held carts as a strip of clickable cards that paint themselves.
 * HeldRailView::refresh() throws the cards away and builds new ones from the HeldCarts list; a
 * click sends the card's position in that list back to HeldCarts to restore the cart. Cards copy
 * their texts and positions when made, so refresh() has to follow each change to the list. The
 * strip is empty until the first call.
 */
#include "restaurant/order/held_rail_view.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/rail_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

namespace {
constexpr quint32 kOrange = 0xFFFB8C00;
constexpr double kCardHeight = 58;
// 58 + 4 = 62: the card height plus the margins of 2 above and 2 below.
constexpr RailStrip::Lengths kHeldRailLengths{kCardHeight + 4, QMarginsF(0, 2, 0, 2), 10};
}  // namespace

HeldCartCard::HeldCartCard(const Json& held, bool dark, QWidget* parent)
    : QAbstractButton(parent), _customer(HeldCarts::customerText(held)), _count(HeldCarts::itemCount(held)),
      _kotSent(json::member(held, "kot_sent") == Json(true)), _dark(dark)
{
    const Json& table = json::member(held, "table");
    // The button's own text holds the table name; paintEvent() draws it, and it doubles as the
    // accessible name.
    setText(table.is_null() ? QStringLiteral("Table") : json::textOf(table));
    setAccessibleName(text());
    const auto total = json::toDouble(json::member(held, "total"));
    // A total that cannot be read as a number shows as zero.
    _total = money::rupees(total.value_or(0), money::Places::Whole, money::Grouping::None);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize HeldCartCard::sizeHint() const { return QSize(look::dpi(kWidth), look::dpi(kCardHeight)); }

void HeldCartCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double badge = look::dp(20);
    // The card stops half a badge short of the top and right edges, leaving room for the count
    // badge to overhang the corner. With a badge of 20 and a height of 58, the card runs from 10
    // to 57; less 4 at both ends, 39 remain, or 19.5 a line.
    const QRectF card = QRectF(rect()).adjusted(1, badge / 2, -badge / 2, -1);
    p.setPen(QPen(colour::argb(kOrange), 1.5));
    p.setBrush(glassCardColor(_dark));
    p.drawRoundedRect(card, look::dp(12), look::dp(12));
    // Two lines: the ticket and its total, then the customer and the kitchen mark.
    const QRectF inner = card.adjusted(look::dp(10), look::dp(4), -look::dp(10), -look::dp(4));
    const QColor nameColour = _dark ? QColor(Qt::white) : colour::argb(0xFF15151C);
    const double lineH = inner.height() / 2;
    const QFont totalFont = look::font(13, 800);
    const double totalW = QFontMetrics(totalFont).horizontalAdvance(_total);
    const QRectF top(inner.left(), inner.top(), inner.width(), lineH);
    p.setFont(totalFont);
    p.setPen(nameColour);
    p.drawText(top, Qt::AlignVCenter | Qt::AlignRight, _total);
    const QFont nameFont = look::font(13, 700);
    p.setFont(nameFont);
    // The total is shown whole and the name gets the rest: of 150, a total 40 wide and a gap of 8
    // leave 102. The floor of 0 covers a total wider than the line.
    const int nameW = int(std::max(0.0, inner.width() - totalW - look::dp(8)));
    p.drawText(QRectF(inner.left(), inner.top(), nameW, lineH), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nameFont).elidedText(text(), Qt::ElideRight, nameW));
    double customerW = inner.width();
    if (_kotSent) {
        const QFont f = look::font(9, 800);
        const QString t = QStringLiteral("KOT SENT");
        const double w = QFontMetrics(f).horizontalAdvance(t) + look::dp(10);
        const QRectF b(inner.right() - w, inner.top() + lineH + (lineH - look::dp(16)) / 2, w, look::dp(16));
        p.setPen(Qt::NoPen);
        p.setBrush(colour::argb(0xFF12B76A));
        p.drawRoundedRect(b, look::dp(8), look::dp(8));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, t);
        // The customer's text gives way to the mark: with 150 available, a mark 60 wide and a gap
        // of 6 leave 84.
        customerW -= w + look::dp(6);
    }
    const QFont small = look::font(11, 500);
    p.setFont(small);
    p.setPen(_dark ? colour::argb(0xFFA3A8B2) : colour::argb(0xFF5F6570));
    p.drawText(QRectF(inner.left(), inner.top() + lineH, customerW, lineH), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(small).elidedText(_customer, Qt::ElideRight, int(customerW)));
    // Drawn last so that it covers the card's border, centred within about a pixel of the top
    // right corner.
    const QRectF count(width() - badge - 1, 0, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::argb(0xFFE53935));
    p.drawEllipse(count);
    p.setFont(look::font(10, 800));
    p.setPen(Qt::white);
    p.drawText(count, Qt::AlignCenter, QString::number(_count));
}

HeldRailView::HeldRailView(ResPosScreenState& state, HeldCarts& held, QWidget* parent)
    : QWidget(parent), s(state), _held(held), _lane(RailStrip::build(this, kHeldRailLengths))
{
}

QList<HeldCartCard*> HeldRailView::cards() const
{
    QList<HeldCartCard*> out;
    // The closing stretch has no widget and is skipped, so card i stands for held cart i.
    for (int i = 0; i < _lane.row->count(); ++i)
        if (auto* c = qobject_cast<HeldCartCard*>(_lane.row->itemAt(i)->widget()))
            out << c;
    return out;
}

void HeldRailView::refresh()
{
    while (QLayoutItem* item = _lane.row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Restoring a cart from a click may lead back here while that card is still handling
            // the click, so its deletion waits for the event loop. Hiding it makes it vanish at
            // once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool dark = theme::isDark();
    int position = 0;
    for (const Json& h : _held.heldCarts()) {
        auto* card = new HeldCartCard(h, dark, _lane.strip);
        // The position is captured by value, so each card keeps its own number while the loop
        // counts on.
        connect(card, &HeldCartCard::clicked, this, [this, position] { _held._restoreCart(position); });
        _lane.row->addWidget(card);
        ++position;
    }
    // Takes up the spare width so that a few cards stay together at the start of the strip.
    _lane.row->addStretch(1);
}
