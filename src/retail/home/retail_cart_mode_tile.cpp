/*
 * Draws the switch by hand and keeps no on or off state of its own: value() reads the shared
 * RetailCartMode, a click writes the opposite back to it, and the mode's change signal asks for a
 * repaint. A change made elsewhere therefore reaches the tile by the same route as its own click.
 * The constructor makes sure the mode is loaded before it connects, and paintEvent reads the value
 * once so that badge, switch and subtitle agree.
 */
#include "retail/home/retail_cart_mode_tile.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "offline/retail_cart_mode.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using look::dp;

QString RetailCartModeTile::subtitle(bool separate)
{
    return separate ? QStringLiteral("Same item again = new line, own price")
                    : QStringLiteral("Same item again = adds to quantity");
}

RetailCartModeTile::RetailCartModeTile(const Settings& settings, QWidget* parent)
    : QAbstractButton(parent), _s(settings)
{
    setObjectName(QStringLiteral("RetailCartModeTile"));
    // paintEvent draws title() itself; this text is what the base class offers to accessibility
    // tools.
    setText(title());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    RetailCartMode::ensureLoaded();
    // With the tile as context object the connection ends with it, so a later change cannot call
    // into a destroyed widget.
    connect(RetailCartMode::separateLines().notifier(), &ObservableNotifier::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { RetailCartMode::set(!value()); });
}

bool RetailCartModeTile::value() const { return RetailCartMode::separateLines().value(); }

QSize RetailCartModeTile::sizeHint() const { return {look::dpi(260), look::dpi(72)}; }

void RetailCartModeTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = value();
    const double radius = dp(16);
    // The 1 dp border is centred on the outline, so half of it is taken off each side to keep it
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    p.fillPath(path, colour::withOpacity(0xFFFFFFFF, _s.dark ? 0.05 : 0.55));
    p.setPen(QPen(_s.borderColor, dp(1)));
    p.drawPath(path);

    // The badge: split when on, merge when off.
    const QRectF badge(dp(12), (height() - dp(34)) / 2, dp(34), dp(34));
    QPainterPath b;
    b.addRoundedRect(badge, dp(10), dp(10));
    p.fillPath(b, colour::withOpacity(_s.accent, _s.dark ? 0.22 : 0.14));
    icons::paint(p, badge.adjusted(dp(8), dp(8), -dp(8), -dp(8)),
                 on ? QStringLiteral("call_split") : QStringLiteral("merge"), _s.accent);

    // The switch at the end.
    const QRectF track(width() - dp(12) - dp(40), (height() - dp(22)) / 2, dp(40), dp(22));
    p.setPen(Qt::NoPen);
    p.setBrush(on ? _s.accent : colour::withOpacity(_s.subtitleColor, 0.35));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = dp(18);
    // With a 40 dp track, an 18 dp knob and a 2 dp gap, the knob starts 20 dp into the track when
    // on and 2 dp when off.
    const double kx = on ? track.right() - dp(2) - knob : track.left() + dp(2);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(kx, track.top() + dp(2), knob, knob));

    // Title and a subtitle of at most two lines.
    const double left = badge.right() + dp(10);
    const double right = track.left() - dp(8);
    const QFont tf = look::font(13.5, 700);
    const QFont sf = look::font(11.5);
    const QFontMetricsF tm(tf), sm(sf);
    // Room for two subtitle lines is reserved even when the text fills one, so the title keeps its
    // height in both modes.
    const double top = (height() - tm.height() - 2 * sm.height()) / 2;
    p.setFont(tf);
    p.setPen(_s.titleColor);
    p.drawText(QRectF(left, top, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title(), Qt::ElideRight, right - left));
    p.setFont(sf);
    p.setPen(_s.subtitleColor);
    p.drawText(QRectF(left, top + tm.height(), right - left, 2 * sm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle(on));
}
