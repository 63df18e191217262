/*
 * Draws one sale as a card that can be tapped or swiped away over a red delete strip. The mouse
 * handlers and the slide animation both move the card through _setOffset, and _dx, the offset it
 * stores, also decides whether the strip is painted. A completed swipe runs requestDismiss, whose
 * answer reaches _dismissAnswered: a no slides the card back, a yes slides it out, collapses the
 * row and calls dismissed. _busy blocks new presses meanwhile, and _collapse01 scales sizeHint,
 * from which RetailSaleList takes the row's height.
 */
#include "retail/home/retail_sale_row.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/glass_card.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_customer_text.h"
#include "look/retail_marquee.h"
#include "platform/coro_callback.h"
#include "retail/home/home_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using look::dp;
using look::dpi;

namespace {

constexpr quint32 kGreen = 0xFF059669;
constexpr quint32 kAccent = 0xFF10B981;
constexpr quint32 kRedAccent = 0xFFFF5252;

QLabel* retailSaleRowLabel(const QString& text, const QFont& f, const QColor& c, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(f);
    // HexArgb keeps the alpha in the style sheet, so a translucent colour stays translucent.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
    return l;
}

}  // namespace

// _record is read from the member _sale, as the parameter has been moved from by then. This relies
// on _sale being declared before _record in the class.
RetailSaleRow::RetailSaleRow(Json sale, bool dark, QWidget* parent)
    : QWidget(parent), _sale(std::move(sale)), _record(RetailPastSale::fromJson(_sale)), _dark(dark)
{
    setObjectName(QStringLiteral("RetailSaleRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor text = homelook::text(dark);
    const QColor subdued = homelook::subdued(dark);
    const bool pending = isPending();

    // The card: radius 16, 15 inside; a queued sale's border is red and wider.
    auto* content = new QWidget;
    GlassCardOptions card;
    card.dark = dark;
    card.radius = 16;
    card.padding = QMarginsF(15, 15, 15, 15);
    if (pending)
        card.borderColor = colour::argb(kRedAccent);
    card.borderWidth = pending ? 1.6 : 1.2;
    _card = new GlassCard(content, card, this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dpi(12));

    auto* left = new QVBoxLayout;
    left->setSpacing(dpi(4));
    left->addWidget(retailSaleRowLabel(_record.invoiceNumber, look::font(16, 900),
                                       pending ? colour::argb(kRedAccent) : text, content));
    auto* line2 = new QHBoxLayout;
    line2->setSpacing(dpi(4));
    auto* clock = new QLabel(content);
    // Refused is tested before pending, in the same order as timeLine, so the icon and the text
    // agree when both are set.
    const QString icon = _record.refused ? QStringLiteral("error_outline")
                         : pending       ? QStringLiteral("cloud_off")
                                         : QStringLiteral("access_time");
    clock->setPixmap(icons::pixmap(icon, dpi(14), subdued, devicePixelRatioF()));
    line2->addWidget(clock);
    auto* time = retailSaleRowLabel(timeLine(), look::font(12), subdued, content);
    time->setObjectName(QStringLiteral("saleTimeLine"));
    line2->addWidget(time, 1);
    left->addLayout(line2);
    // This extra line makes the row taller, which is why RetailSaleList measures rows with and
    // without a customer separately.
    if (_record.hasCustomer()) {
        auto* who = new RetailMarquee(customerLine(), content);  // in its widget font: the retail family reaches it
        who->setFont(look::font(12, 600));
        who->setTextColor(colour::withOpacity(text, 0.8));
        who->setObjectName(QStringLiteral("saleCustomer"));
        left->addWidget(who);
    }
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(dpi(6));
    auto* amount = retailSaleRowLabel(amountText(), look::font(18, 900), colour::argb(kGreen), content);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(amount, 0, Qt::AlignRight);
    auto* badge = retailSaleRowLabel(badgeText(), look::font(10, 800), colour::argb(kGreen), content);
    badge->setObjectName(QStringLiteral("paymentBadge"));
    // This replaces the sheet set by retailSaleRowLabel, so the text colour is given again. The
    // two colours fill %1 and %2 together, then each later arg fills the lowest marker left:
    // radius, vertical padding, horizontal padding.
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: #059669; background: %1; border: 1px solid %2; border-radius: %3px;"
                       " padding: %4px %5px; }")
            .arg(colour::withOpacity(kAccent, 0.18).name(QColor::HexArgb),
                 colour::withOpacity(kAccent, 0.30).name(QColor::HexArgb))
            .arg(dp(6))
            .arg(dp(3))
            .arg(dp(8)));
    right->addWidget(badge, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
}

QString RetailSaleRow::key() const { return _record.id; }

bool RetailSaleRow::isPending() const { return _record.pending; }

QString RetailSaleRow::timeLine() const
{
    // A refused sale waits for nothing: it is never sent again.
    const QString when = _record.refused ? QStringLiteral("Refused, not sent again")
                         : _record.pending ? QStringLiteral("Waiting to Sync")
                                           : homelook::saleTime(_record.createdAt);
    return when + QStringLiteral("  \u00B7  %1 items").arg(_record.itemCount);
}

QString RetailSaleRow::amountText() const { return money::storedRupees(_record.totalText); }

// Only a missing payment method reads as CREDIT; one that is present but empty gives an empty
// badge.
QString RetailSaleRow::badgeText() const
{
    return _record.paymentMethod ? _record.paymentMethod->toUpper() : QStringLiteral("CREDIT");
}

QString RetailSaleRow::customerLine() const
{
    const Json& c = _record.customer;
    QStringList parts;
    // Empty parts are left out so that the separator never stands at an end of the line.
    for (const QString& p : {retailCustomerName(c), retailCustomerSubline(c)})
        if (!p.isEmpty())
            parts << p;
    return parts.join(kRetailCustomerSeparator);
}

// The gap below the card is part of the row and shrinks with it: a card of 84 with a gap of 12
// gives 96, and 48 when _collapse01 is 0.5.
QSize RetailSaleRow::sizeHint() const
{
    const QSize card = _card->sizeHint();
    return {card.width(), int((card.height() + dpi(12)) * _collapse01)};
}

// Width 0 lets a layout make the row narrower than the card would like.
QSize RetailSaleRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void RetailSaleRow::resizeEvent(QResizeEvent*) { _setOffset(_dx); }

// The card keeps its own full height whatever the row's height, so a collapsing row cuts it off
// instead of squeezing it. resizeEvent passes the current _dx again, which fits the card to a new
// width without losing a swipe.
void RetailSaleRow::_setOffset(double dx)
{
    _dx = dx;
    const int cardH = _card->sizeHint().height();
    _card->setGeometry(int(std::lround(dx)), 0, width(), cardH);
    update();
}

void RetailSaleRow::paintEvent(QPaintEvent*)
{
    if (_dx >= 0)
        return;
    // The delete strip beneath the card.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(0, 0, width(), _card->height());
    QPainterPath path;
    path.addRoundedRect(strip, dp(15), dp(15));
    p.fillPath(path, colour::withOpacity(kRedAccent, 0.9));
    // At a scale of 1 and a width of 400, the icon spans x 350 to 380, at the end the card
    // uncovers first.
    const double icon = dp(30);
    icons::paint(p, QRectF(strip.right() - dp(20) - icon, strip.center().y() - icon / 2, icon, icon),
                 QStringLiteral("delete_sweep"), Qt::white);
}

void RetailSaleRow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || _busy)
        return;
    _pressed = true;
    _dragging = false;
    _pressPos = _lastPos = e->position();
    _velocity = 0;
    _moveClock.start();
}

void RetailSaleRow::mouseMoveEvent(QMouseEvent* e)
{
    if (!_pressed)
        return;
    const QPointF d = e->position() - _pressPos;
    // A move of 10 across and 4 down starts a drag at a scale of 1, while 10 across and 12 down
    // does not. A drag the other way counts too: the card stays at 0, but the release is no longer
    // a tap.
    if (!_dragging && std::abs(d.x()) > dp(8) && std::abs(d.x()) > std::abs(d.y()))
        _dragging = true;
    if (!_dragging)
        return;
    // At least 1 ns, so the division below cannot be by zero. A step of -12 px in 10 ms gives
    // -1200 px per second, which is past the fling limit.
    const qint64 ns = std::max<qint64>(1, _moveClock.nsecsElapsed());
    _velocity = (e->position().x() - _lastPos.x()) / (ns / 1e9);
    _moveClock.restart();
    _lastPos = e->position();
    // Only from the end side towards the start.
    _setOffset(std::min(0.0, d.x()));
}

void RetailSaleRow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!_pressed || e->button() != Qt::LeftButton)
        return;
    _pressed = false;
    if (!_dragging) {
        if (rect().contains(e->position().toPoint()) && tapped)
            tapped();
        return;
    }
    _dragging = false;
    // In a row 400 wide the card must be more than 160 px out. A fast enough last move towards the
    // start dismisses from any distance.
    const bool far = -_dx > width() * kDismissFraction;
    const bool flung = _velocity < -kFlingPxPerSecond;
    // The returned task is dropped: a QCoro task starts at once and carries on without its handle.
    if (far || flung)
        requestDismiss();
    else
        _animateOffset(0, 200);
}

void RetailSaleRow::_animateOffset(double to, int ms)
{
    if (!Navigator::animationsEnabled() || ms <= 0) {
        _setOffset(to);
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setStartValue(_dx);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(QEasingCurve::OutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toDouble()); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void RetailSaleRow::_collapse()
{
    if (!Navigator::animationsEnabled()) {
        _collapse01 = 0;
        setFixedHeight(0);
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setStartValue(1.0);
    a->setEndValue(0.0);
    a->setDuration(kCollapseMs);
    a->setEasingCurve(QEasingCurve::InOutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // _collapse01 must change first, because sizeHint computes the new height from it. The
        // fixed height then posts a LayoutRequest to the parent, and that makes RetailSaleList
        // move the rows below.
        _collapse01 = v.toDouble();
        setFixedHeight(sizeHint().height());
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> RetailSaleRow::requestDismiss()
{
    if (_busy)
        co_return;
    _busy = true;
    // Without a confirm callback the answer is no, so the card slides back.
    QCoro::Task<bool> asking = confirm ? confirm() : []() -> QCoro::Task<bool> { co_return false; }();
    QCoro::Task<> answered = corocallback::whileAlive(this, std::move(asking), &RetailSaleRow::_dismissAnswered);
    co_await std::move(answered);
}

// Only a no clears _busy; after a yes the row ignores presses until it is gone. The card is left
// at -width(), and that non-zero dragOffset stops RetailSaleList from dropping the row while it
// scrolls out of reach.
void RetailSaleRow::_dismissAnswered(bool yes)
{
    if (!yes) {
        _busy = false;
        _animateOffset(0, 200);
        return;
    }
    const bool animated = Navigator::animationsEnabled();
    _animateOffset(-width(), kSlideOutMs);
    if (!animated) {
        _collapse();
        if (dismissed)
            dismissed();
        return;
    }
    // Slide out, then collapse, then tell the list.
    QTimer::singleShot(kSlideOutMs, this, [this] {
        _collapse();
        QTimer::singleShot(kCollapseMs, this, [this] {
            if (dismissed)
                dismissed();
        });
    });
}
