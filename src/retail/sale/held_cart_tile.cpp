/*
 * Reads a held bill once, in the constructor, into two strings, and paints from those alone, so a
 * later change to the bill does not show. The size hint leaves 6 px above and to the right of the
 * 68 × 40 box, and the painting relies on that same geometry. A tap counts on release and goes to
 * the callback given at construction.
 */
#include "retail/sale/held_cart_tile.h"

#include "core/money.h"
#include "look/metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

HeldCartTile::HeldCartTile(const Json& held, bool dark, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _dark(dark), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("heldCartTile"));
    const double total = json::doubleOr(json::member(held, "total"));
    _total = money::rupees(total, money::Places::Whole, money::Grouping::None);
    const Json& lines = json::member(held, "cart");
    // A cart that is not an array counts as 0 lines.
    _badge = QString::number(lines.is_array() ? lines.size() : 0);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(_total);
}

// 68 × 40 and 6 px over the top right for the badge.
QSize HeldCartTile::sizeHint() const { return look::dpSize(68 + 6, 40 + 6); }

void HeldCartTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, look::dp(6), look::dp(68), look::dp(40));
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(_dark ? 0xFFEA580C : 0xFFFB923C));
    g.setColorAt(1, QColor::fromRgba(_dark ? 0xFFC2410C : 0xFFF97316));
    // Three faint shapes, widest first and shifted 2 px down, overlap into a shadow that is
    // densest near the box.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(249, 115, 22, 18));
        p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), look::dp(16) + i, look::dp(16) + i);
    }
    p.setBrush(g);
    p.setPen(QPen(QColor::fromRgba(0xFFFFAB40), look::dp(1.3)));
    p.drawRoundedRect(box.adjusted(0.65, 0.65, -0.65, -0.65), look::dp(16), look::dp(16));
    p.setPen(Qt::white);
    QFont f = look::font(13, 900);
    p.setFont(f);
    p.drawText(box.adjusted(look::dp(4), 0, -look::dp(4), 0), Qt::AlignCenter,
               QFontMetrics(f).elidedText(_total, Qt::ElideRight, int(box.width() - look::dp(8))));
    const double d = look::dp(18);
    // At a scale of 1 the badge spans x 56 to 74 and y 0 to 18, over the box's top right corner,
    // so it is painted after the box.
    const QRectF badge(width() - d, 0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFEF4444));
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    p.setFont(look::font(10, 900));
    p.drawText(badge, Qt::AlignCenter, _badge);
}

void HeldCartTile::mousePressEvent(QMouseEvent* e)
{
    // Taken here: a press the screen sees would take the keyboard from the search.
    e->accept();
}

void HeldCartTile::mouseReleaseEvent(QMouseEvent* e)
{
    // A press dragged off the tile is dropped here.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}
