/*
 * Draws and maintains the horizontal rail of pills from which a cashier starts or picks a ticket.
 * TicketRailView::refresh() works out the wanted pills from the state and the rail, reuses those
 * whose key is known, creates or drops the rest, and lays them out again only if the order
 * changed. Each RailPill measures itself from its text and look and paints through a face cache.
 * Clicks go to the TicketRail, which is expected to change the state; the view shows the outcome
 * at its next refresh().
 */
#include "restaurant/order/ticket_rail_view.h"

#include "core/colour.h"
#include "core/json.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/rail_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <utility>

namespace {
constexpr quint32 kGreen = 0xFF12B76A;
constexpr quint32 kRailMarkerOrange = 0xFFF79009;
constexpr double kHeight = 38;
// The first length is 44: a pill's 38 plus the margins of 3 above and 3 below.
constexpr RailStrip::Lengths kTicketRailLengths{kHeight + 6, QMarginsF(2, 3, 2, 3), 8};

// A known channel decides the icon first. Otherwise the prefix does, so "Delivery 2" gets the
// scooter and any other name the bag.
QString railTicketIcon(const QString& name)
{
    if (const auto c = OrderChannels::match(name))
        return c->icon;
    return name.startsWith(QLatin1String("Delivery")) ? QStringLiteral("two_wheeler") : QStringLiteral("shopping_bag");
}

quint32 ticketAccent(const QString& name)
{
    if (const auto c = OrderChannels::match(name))
        return c->brandColour;
    return 0xFFE5303B;
}
}  // namespace

// The text is set before applyLook(), which measures it to fix the pill's size.
RailPill::RailPill(const QString& text, const Look& look, QWidget* parent) : QAbstractButton(parent), _look(look)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // A tap leaves the keyboard where the cashier types (the dish search).
    setFocusPolicy(Qt::TabFocus);
    applyLook();
}

// The return value tells refresh() whether the rail needs another look at its scroll position. The
// comparison covers the whole Look, so a field added there takes part by itself.
bool RailPill::setLook(const QString& text, const Look& look)
{
    if (text == this->text() && look == _look)
        return false;
    setText(text);
    _look = look;
    applyLook();
    update();
    return true;
}

// The order matters here: the font and the close button must be settled before sizeHint() measures
// them, and the button can be placed only once the pill has its new width.
void RailPill::applyLook()
{
    setAccessibleName(text());
    setFont(look::font(13, _look.selected || _look.action ? 700 : 600));
    if (_look.showClear && !_close) {
        _close = new QToolButton(this);
        _close->setAutoRaise(true);
        _close->setToolTip(QStringLiteral("Remove ticket"));
        _close->setAccessibleName(QStringLiteral("Remove ticket"));
        _close->setIconSize(QSize(look::dpi(16), look::dpi(16)));
        _close->setFixedSize(look::dpi(22), look::dpi(22));
        _close->setCursor(Qt::PointingHandCursor);
        connect(_close, &QToolButton::clicked, this, &RailPill::closeClicked);
        // Qt does not show a child that is added to a parent already on screen, so it is shown by
        // hand. On a hidden pill it appears together with the pill.
        if (isVisible())
            _close->show();
    } else if (!_look.showClear && _close) {
        // Hidden at once because deleteLater() waits for the event loop. Clearing the pointer
        // makes sizeHint() and paintFace() leave the button out from now on.
        _close->hide();
        _close->deleteLater();  // it may be the sender of the click being handled
        _close = nullptr;
    }
    // Set on each call, not just at creation, since selecting the ticket turns the cross from red
    // to white.
    if (_close)
        _close->setIcon(icons::icon(QStringLiteral("close"),
                                    _look.selected ? QColor(Qt::white) : colour::argb(0xFFE53935), look::dpi(16)));
    setToolTip(_look.marker);
    setAccessibleDescription(_look.marker);
    setFixedSize(sizeHint());
    placeClose();
}

// Adds up the parts in the order paintFace() draws them. Where dpi() returns its argument, a text
// 60 wide gives 12+18+6+60+12 = 108; a one-digit count adds 6+20 for 134, and a close button
// another 10+22 for 166. A change to a width here must also be made in badgeRect(), markerX() and
// paintFace().
QSize RailPill::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = look::dpi(12) + look::dpi(18) + look::dpi(6) + fm.horizontalAdvance(text()) + look::dpi(12);
    if (_look.action)
        w += look::dpi(22);
    if (_look.count > 0)
        w += look::dpi(6) +
            qMax(look::dpi(20),
                 QFontMetrics(look::font(11, 800)).horizontalAdvance(QString::number(_look.count)) + look::dpi(10));
    if (!_look.marker.isEmpty())
        w += look::dpi(6) + QFontMetrics(look::font(10, 700)).horizontalAdvance(_look.marker);
    if (_close)
        w += look::dpi(10) + look::dpi(22);
    return QSize(w, look::dpi(kHeight));
}

// Starts 6 after the text; the 24 is the icon's 18 plus its gap of 6. With a text 60 wide at scale
// 1, x is 12+24+60+6 = 102. The badge is at least 20 wide and grows with longer numbers.
QRectF RailPill::badgeRect() const
{
    const QFontMetrics fm(font());
    const double x =
        look::dp(12) + (_look.action ? look::dp(22) : 0) + look::dp(24) + fm.horizontalAdvance(text()) + look::dp(6);
    const double w = qMax(
        look::dp(20), QFontMetrics(look::font(11, 800)).horizontalAdvance(QString::number(_look.count)) + look::dp(10));
    return QRectF(x, (height() - look::dp(20)) / 2, w, look::dp(20));
}

// The marker follows the badge if there is one, otherwise the text. In the same example it starts
// at 128 behind a badge 20 wide and at 102 without one.
double RailPill::markerX() const
{
    if (_look.count > 0)
        return badgeRect().right() + look::dp(6);
    const QFontMetrics fm(font());
    return look::dp(12) + (_look.action ? look::dp(22) : 0) + look::dp(24) + fm.horizontalAdvance(text()) + look::dp(6);
}

void RailPill::resizeEvent(QResizeEvent*) { placeClose(); }

void RailPill::placeClose()
{
    // Measured from the right edge, so it has to run again whenever the width changes. A pill 166
    // wide with a button 22 wide puts it at 166-8-22 = 136.
    if (_close)
        _close->move(width() - look::dpi(8) - _close->width(), (height() - _close->height()) / 2);
}

void RailPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A pill's face changes with its ticket, not with each repaint around it.
    const QString key = QStringLiteral("rail-pill|%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                            .arg(text(), _look.icon, _look.marker)
                            .arg(_look.accent)
                            .arg(_look.action)
                            .arg(_look.selected)
                            .arg(_look.count)
                            .arg(_look.dark)
                            .arg(font().key())
                            .arg(_close ? _close->x() : -1);
    // The key must name whatever paintFace() reads, or a changed pill would go on showing its old
    // face. The close button's x is part of it because the separator is drawn from that position;
    // -1 marks a pill without a button.
    look::paintCachedFace(this, painter, key, [this](QPainter& p) { paintFace(p); });
}

void RailPill::paintFace(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = _look.dark;
    const QColor accent = colour::argb(_look.accent);
    // Half of the widest outline, 1.4, is 0.7, so an inset of 0.75 keeps the stroke from being cut
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double r = box.height() / 2;
    QColor fg;
    // An action pill is tested first, so it keeps its tinted look even if selected were set as
    // well.
    if (_look.action) {
        p.setPen(QPen(colour::withOpacity(accent, 0.55), 1.2));
        p.setBrush(colour::withOpacity(accent, dark ? 0.16 : 0.08));
        p.drawRoundedRect(box, r, r);
        fg = ResPosScreenState::_onTint(accent, dark);
        const QRectF plus(look::dp(10), (height() - look::dp(18)) / 2, look::dp(18), look::dp(18));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(plus, look::dp(5), look::dp(5));
        icons::paint(p, plus.adjusted(2, 2, -2, -2), QStringLiteral("add"), Qt::white);
    } else if (_look.selected) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, accent);
        // The far end of the gradient is the accent at 70 percent per channel: 0xE5303B, or 229,
        // 48, 59, becomes 160, 34, 41.
        g.setColorAt(1, QColor(qRound(accent.red() * 0.7), qRound(accent.green() * 0.7), qRound(accent.blue() * 0.7)));
        p.setPen(QPen(Qt::white, 1.4));
        p.setBrush(g);
        p.drawRoundedRect(box, r, r);
        fg = Qt::white;
    } else {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, dark ? colour::withOpacity(Qt::white, 0.11) : colour::withOpacity(Qt::white, 0.95));
        g.setColorAt(1, dark ? colour::withOpacity(Qt::white, 0.04) : colour::withOpacity(Qt::white, 0.65));
        // A ticket that holds items gets a green edge, so it stands out before its count is read.
        p.setPen(QPen(_look.count > 0 ? colour::withOpacity(kGreen, 0.65) : glassBorderColor(dark), 1.2));
        p.setBrush(g);
        p.drawRoundedRect(box, r, r);
        fg = dark ? QColor(Qt::white) : colour::argb(0xFF15151C);
    }
    // The extra 22 makes room for the plus square, which spans 10 to 28 at scale 1; the icon then
    // begins at 34.
    double x = look::dp(12) + (_look.action ? look::dp(22) : 0);
    const QRectF iconBox(x, (height() - look::dp(18)) / 2, look::dp(18), look::dp(18));
    icons::paint(p, iconBox, _look.icon, fg);
    x += look::dp(24);
    p.setPen(fg);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (_look.count > 0) {
        const QRectF b = badgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(_look.selected ? QColor(Qt::white) : colour::argb(kGreen));
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
        // On a selected pill the badge is reversed, with the accent as the number's colour on
        // white, as the pill behind it is already accent-coloured.
        p.setPen(_look.selected ? accent : QColor(Qt::white));
        p.setFont(look::font(11, 800));
        p.drawText(b, Qt::AlignCenter, QString::number(_look.count));
    }
    if (!_look.marker.isEmpty()) {
        const double mx = markerX();
        p.setPen(_look.selected ? QColor(Qt::white) : colour::argb(kRailMarkerOrange));
        p.setFont(look::font(10, 700));
        p.drawText(QRectF(mx, 0, width() - mx, height()), Qt::AlignVCenter | Qt::AlignLeft, _look.marker);
    }
    if (_close) {
        // The separator stands 5 to the left of the button and covers the middle half of the
        // height.
        const double dx = _close->x() - look::dp(5);
        p.setPen(QPen(_look.selected ? colour::withOpacity(Qt::white, 0.5) : glassBorderColor(dark), 1));
        p.drawLine(QPointF(dx, height() * 0.25), QPointF(dx, height() * 0.75));
    }
}

// Builds just the empty strip; the pills arrive with the first refresh(). _scale starts at 0, so
// that refresh also sets the strip's lengths for the real display scale.
TicketRailView::TicketRailView(ResPosScreenState& state, TicketRail& rail, QWidget* parent)
    : QWidget(parent), s(state), _rail(rail), _lane(RailStrip::build(this, kTicketRailLengths))
{
}

// Walks the layout and skips action pills, because an action label such as "Delivery" could equal
// a ticket's name. The divider and the closing stretch fail the cast and are passed over.
RailPill* TicketRailView::pillFor(const QString& ticket) const
{
    for (int i = 0; i < _lane.row->count(); ++i) {
        auto* p = qobject_cast<RailPill*>(_lane.row->itemAt(i)->widget());
        if (p && !p->look().action && p->text() == ticket)
            return p;
    }
    return nullptr;
}

QStringList TicketRailView::ticketNames() const
{
    QStringList out;
    for (int i = 0; i < _lane.row->count(); ++i)
        if (auto* p = qobject_cast<RailPill*>(_lane.row->itemAt(i)->widget()); p && !p->look().action)
            out << p->text();
    return out;
}

// The handlers capture their ticket or kind by value and stay connected for the pill's life. That
// holds because a pill is reused only under the same key, and a ticket pill's key is its text.
RailPill* TicketRailView::makePill(const QString& key, const QString& text, const RailPill::Look& look)
{
    auto* pill = new RailPill(text, look, _lane.strip);
    if (look.action) {
        // Drops the leading plus sign: the key "+Pickup" starts a ticket of kind "Pickup".
        connect(pill, &RailPill::clicked, this, [this, kind = key.mid(1)] {
            _rail._startNewSpecialTicket(kind);
            Q_EMIT ticketChosen();
        });
    } else {
        connect(pill, &RailPill::clicked, this, [this, text] {
            _rail.selectTicket(text);
            Q_EMIT ticketChosen();
        });
        connect(pill, &RailPill::closeClicked, this, [this, text] { _rail.requestRemoval(text); });
    }
    return pill;
}

void TicketRailView::layOut(const QList<QWidget*>& order)
{
    // Deletes the layout items, not the widgets they hold; those still belong to the strip and are
    // added again below. The old stretch goes the same way.
    while (QLayoutItem* item = _lane.row->takeAt(0))
        delete item;
    for (QWidget* w : order)
        _lane.row->addWidget(w);
    _lane.row->addStretch(1);
    _laidOut = order;
}

void TicketRailView::refresh()
{
    // Read before anything is changed, since removing pills can shrink the scroll range and move
    // the bar.
    const int before = _lane.area->horizontalScrollBar()->value();
    const bool dark = theme::isDark();
    bool changed = false;
    if (look::scale() != _scale) {
        // Another display scale: every pill and length anew.
        _scale = look::scale();
        // The pills are hidden and deleted later, not on the spot, because a refresh may be
        // running inside a click on one of them.
        for (RailPill* p : std::as_const(_pills)) {
            p->hide();
            p->deleteLater();
        }
        _pills.clear();
        delete _divider;
        _divider = nullptr;
        _lane.setLengths(kTicketRailLengths);
    }
    // Empties _pills to be filled anew. place() takes each pill still wanted out of old, so what
    // is left there at the end has lost its ticket.
    QHash<QString, RailPill*> old = std::exchange(_pills, {});
    QList<QWidget*> order;
    // A pill of the same key is kept (its taps name the same ticket or kind) and takes the new look.
    auto place = [&](const QString& key, const QString& text, const RailPill::Look& look) {
        if (_pills.contains(key))
            return;  // a second table of the same name has no pill of its own
        RailPill* pill = old.take(key);
        if (!pill) {
            pill = makePill(key, text, look);
            changed = true;
        } else if (pill->setLook(text, look)) {
            changed = true;
        }
        _pills.insert(key, pill);
        order << pill;
    };
    auto action = [&](const QString& label, const QString& icon, quint32 accent, const QString& kind) {
        RailPill::Look l;
        l.icon = icon;
        l.accent = accent;
        l.action = true;
        l.dark = dark;
        // The plus sign keeps an action's key apart from that of a ticket with the same name:
        // "+Delivery" against "Delivery".
        place(QStringLiteral("+") + kind, label, l);
    };
    action(QStringLiteral("Delivery"), QStringLiteral("two_wheeler"), 0xFFE5303B, QStringLiteral("Delivery"));
    action(QStringLiteral("Pickup"), QStringLiteral("shopping_bag"), 0xFFE5303B, QStringLiteral("Pickup"));
    for (const OrderChannel& c : OrderChannels::enabled())
        action(c.orderType, c.icon, c.brandColour, c.displayName);

    if (!_divider) {
        _divider = new QWidget(_lane.strip);
        _divider->setFixedSize(look::dpi(1), look::dpi(24));
        // Set to the opposite of the current theme so that the test below finds a difference and
        // styles the new divider.
        _dividerDark = !dark;
    }
    if (_dividerDark != dark) {
        _dividerDark = dark;
        _divider->setStyleSheet(QStringLiteral("background:%1;").arg(glassBorderColor(dark).name(QColor::HexArgb)));
        changed = true;
    }
    order << _divider;

    auto ticket = [&](const QString& name, const QString& icon, quint32 accent, bool showClear) {
        RailPill::Look l;
        l.icon = icon;
        l.accent = accent;
        l.selected = name == s.selectedTable.name();
        l.count = TicketRail::itemCount(s.masterCarts.linesOf(name));
        l.showClear = showClear;
        l.dark = dark;
        l.marker = _rail.saleMarkerOf(name);
        place(name, name, l);
    };
    // Open orders are placed before the tables and carry a close button. If a table shares an open
    // order's name, the order's pill is the one that stays.
    for (const QString& name : _rail.openOrders())
        ticket(name, railTicketIcon(name), ticketAccent(name), true);
    for (const Json& t : _rail._tablesInSequence()) {
        const Json& n = json::member(t, "name");
        // A table whose name is null is shown as "Table"; several of them would share that key and
        // so a single pill.
        ticket(n.is_null() ? QStringLiteral("Table") : json::textOf(n), QStringLiteral("table_restaurant"), 0xFFE5303B,
               false);
    }

    for (RailPill* gone : std::as_const(old)) {
        _lane.row->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        changed = true;
    }
    // Compares widget pointers, so a pill that merely took a new look in place does not cause a
    // new layout.
    if (order != _laidOut) {
        layOut(order);
        changed = true;
    }
    // Skipped when nothing changed, so that a routine refresh does not pull the rail away from
    // where the cashier has scrolled it.
    if (changed)
        keepSelectedInSight(before);
}

void TicketRailView::keepSelectedInSight(int before)
{
    // Show and lay the new pills out now (a shown rail would show them on the
    // next turn of the loop), so the range and the pill's place are known.
    for (int i = 0; i < _lane.row->count(); ++i)
        if (QWidget* w = _lane.row->itemAt(i)->widget())
            w->show();
    const QSize viewport = _lane.area->viewport()->size();
    // The strip is at least as wide as the viewport, and the layout is activated at once so that
    // the pill geometry read below is current.
    _lane.strip->resize(std::max(_lane.strip->sizeHint().width(), viewport.width()), viewport.height());
    _lane.row->activate();
    QScrollBar* bar = _lane.area->horizontalScrollBar();
    int value = qBound(bar->minimum(), before, bar->maximum());
    if (RailPill* pill = pillFor(s.selectedTable.name())) {
        const QRect g = pill->geometry();
        const int margin = look::dpi(8);
        // With a viewport 300 wide at position 0, a pill from 350 to 449 and a margin of 8 gives
        // 449+8-300 = 157, just enough to show it whole. The left edge is tested first, so a pill
        // hidden on that side is brought in by its start.
        if (g.left() - margin < value)
            value = g.left() - margin;
        else if (g.right() + margin > value + viewport.width())
            value = g.right() + margin - viewport.width();
    }
    bar->setValue(qBound(bar->minimum(), value, bar->maximum()));
}

void TicketRailView::scrollToSelected()
{
    RailPill* pill = pillFor(s.selectedTable.name());
    if (!pill)
        return;
    // Brings the strip to its full size first, since the target is worked out from the pill's
    // geometry.
    _lane.strip->adjustSize();
    QScrollBar* bar = _lane.area->horizontalScrollBar();
    // The scroll position that puts the pill in the middle: a centre at 600 in a viewport 400 wide
    // gives 400. The bounds below stop it at either end of the rail, where a pill cannot be
    // centred.
    const int centre = pill->geometry().center().x() - _lane.area->viewport()->width() / 2;
    // No start value is set, so the animation begins at the bar's current position. The bar owns
    // it, and it deletes itself once stopped.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(qBound(bar->minimum(), centre, bar->maximum()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
