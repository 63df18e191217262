/*
 * Draws the cart footer's buttons by hand: the ticket actions, the segments of the pay bar and the
 * order button. Each class leaves text, clicks and enabling to QPushButton and replaces the whole
 * painting, so no native button face shows. The setters store a value and ask for a repaint or a
 * new layout, and the next paintEvent works everything out again from the stored fields, the
 * widget's size and the theme. Only the pay segment moves by itself, through an animation that
 * drives its fill.
 */
#include "restaurant/order/cart_footer_buttons.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/theme.h"
#include "restaurant/model/res_pos_screen_state.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr quint32 kCartFooterButtonsAccent = 0xFFD32F2F;  // under white text at 4.5:1
const QColor kGrey(150, 150, 150);

QColor footerButtonMuted(bool dark) { return dark ? QColor(255, 255, 255, 140) : QColor::fromRgba(0xFF667085); }

// `text` in `base`, made smaller until it fits `width` (down to 60 %).
QFont fitted(const QFont& base, const QString& text, double width)
{
    // Each step scales from `base`, not from the last try, so the factors do not compound. A 10
    // point font is tried at 10, 9.5, 9 and so on. If no step fits, the smallest size tried is
    // returned and the text stays wider than `width`. The base font must be set in points, since
    // pointSizeF() reads -1 for one set in pixels.
    QFont f = base;
    for (double factor = 1.0; factor > 0.6; factor -= 0.05) {
        f.setPointSizeF(base.pointSizeF() * factor);
        if (QFontMetricsF(f).horizontalAdvance(text) <= width)
            break;
    }
    return f;
}
}  // namespace

CartActionButton::CartActionButton(const QString& label, const QString& icon, quint32 accent, QWidget* parent)
    : QPushButton(label, parent), _icon(icon), _accent(accent)
{
    setObjectName(QStringLiteral("cart-action-") + label.toLower());
    setMinimumHeight(look::dpi(56));
    setFont(look::font(11, 800));
    setCursor(Qt::PointingHandCursor);
}

QSize CartActionButton::sizeHint() const { return QSize(look::dpi(40), look::dpi(_compact ? 34 : 56)); }

void CartActionButton::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    // sizeHint() reads _compact, so the field has to be stored before the new minimum height is
    // taken from it.
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

void CartActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isEnabled() ? colour::argb(_accent) : kGrey;
    // Moved in by half a pixel, so the one pixel outline lies inside the widget and is not cut at
    // its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double rad = look::dp(10);
    p.setPen(QPen(colour::withOpacity(fill, isEnabled() ? 0.55 : 0.35), 1));
    // Pressed wins over hovered, and a disabled button shows no hover tint, only the plain 0.07
    // fill.
    p.setBrush(colour::withOpacity(fill, isDown() ? 0.18 : underMouse() && isEnabled() ? 0.12 : 0.07));
    p.drawRoundedRect(r, rad, rad);
    // The label and glyph in the accent as accent texts are drawn on a light face.
    // On the dark face the accent is lightened, so the label reads at 4.5:1.
    const bool dark = theme::isDark();
    const QColor c = !isEnabled() ? kGrey
        : dark                    ? colour::mix(fill, QColor(Qt::white), 0.35)
                                  : ResPosScreenState::_onTint(fill, false);
    if (_compact) {
        const double g = look::dp(16), gap = look::dp(4);
        const QFont f = fitted(font(), text(), width() - g - gap - look::dp(8));
        const double textW = QFontMetricsF(f).horizontalAdvance(text());
        // Icon, gap and text are centred as one block. At a scale of 1, with a width of 100 and a
        // text of 40, left is (100 - 16 - 4 - 40) / 2 = 20, so the text runs from 40 to 80.
        const double left = (width() - g - gap - textW) / 2;
        icons::paint(p, QRectF(left, (height() - g) / 2, g, g), _icon, c);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(left + g + gap, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    const double g = look::dp(20), gap = look::dp(3);
    const QFont f = fitted(font(), text(), width() - look::dp(8));
    const double textH = QFontMetricsF(f).height();
    // The same centring, downwards: a height of 56 with a text 15 high gives (56 - 20 - 3 - 15) /
    // 2 = 9 above the icon and 9 below the label.
    const double top = (height() - g - gap - textH) / 2;
    icons::paint(p, QRectF((width() - g) / 2, top, g, g), _icon, c);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, top + g + gap, width(), textH), Qt::AlignHCenter | Qt::AlignTop, text());
}

PaySegment::PaySegment(const QString& label, const QString& icon, Edge edge, QWidget* parent)
    : QPushButton(label, parent), _icon(icon), _edge(edge)
{
    setObjectName(QStringLiteral("pay-") + label.toLower());
    setMinimumHeight(look::dpi(46));
    setFont(look::font(12, 800));
    setCursor(Qt::PointingHandCursor);
}

QSize PaySegment::sizeHint() const { return QSize(look::dpi(60), look::dpi(_compact ? 34 : 46)); }

void PaySegment::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    setMinimumHeight(sizeHint().height());
    updateGeometry();
}

void PaySegment::setChosen(bool chosen)
{
    // _set tells "not chosen" from "never told". Without it a first call with false would match
    // the default and return before the first state was recorded, and the next real change would
    // then count as the first and jump instead of sliding.
    if (_set && chosen == _chosen)
        return;
    const bool first = !_set;
    _set = true;
    _chosen = chosen;
    if (first) {  // the first showing is drawn as it is
        _t = chosen ? 1 : 0;
        update();
        return;
    }
    if (!_slide) {
        _slide = new QVariantAnimation(this);
        _slide->setDuration(180);
        _slide->setEasingCurve(QEasingCurve::OutCubic);
        connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
    }
    // Starts from the fill as it stands, so a change of mind halfway does not jump: at _t = 0.4 a
    // deselected segment runs from 0.4 down to 0. The one animation is reused and belongs to the
    // segment.
    _slide->stop();
    _slide->setStartValue(_t);
    _slide->setEndValue(chosen ? 1.0 : 0.0);
    _slide->start();
}

void PaySegment::paintEvent(QPaintEvent*)
{
    const bool dark = theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colour::argb(kCartFooterButtonsAccent);
    // Only the bar's outer corners are round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double rad = look::dp(12);
    QPainterPath path;
    // On a side that joins a neighbour the shape runs on by twice the radius, which puts its
    // rounded corners and its end line outside the widget, where the clip drops them. A middle
    // segment therefore shows only its top and bottom lines.
    path.addRoundedRect(r.adjusted(_edge == Edge::First ? 0 : -2 * rad, 0, _edge == Edge::Last ? 0 : 2 * rad, 0), rad,
                        rad);
    p.setClipRect(rect());
    p.fillPath(path, colour::withOpacity(accent, _t));
    p.setPen(QPen(colour::withOpacity(accent, 0.45), 1));
    p.drawPath(path);
    // The ink goes to white in step with the fill, both following _t, so the label keeps its
    // contrast during the slide.
    const QColor ink = colour::mix(footerButtonMuted(dark), QColor(Qt::white), _t);
    const double g = look::dp(18), gap = look::dp(6);
    const double textW = QFontMetricsF(font()).horizontalAdvance(text());
    const double left = (width() - g - gap - textW) / 2;
    icons::paint(p, QRectF(left, (height() - g) / 2, g, g), _icon, ink);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(left + g + gap, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

PlaceOrderButton::PlaceOrderButton(QWidget* parent) : QPushButton(QStringLiteral("PLACE ORDER"), parent)
{
    setObjectName(QStringLiteral("place-order"));
    setMinimumHeight(look::dpi(58));
    setFont(look::font(15, 900));
    setCursor(Qt::PointingHandCursor);
}

QSize PlaceOrderButton::sizeHint() const { return QSize(look::dpi(120), look::dpi(_compact ? 44 : 58)); }

void PlaceOrderButton::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    setMinimumHeight(sizeHint().height());
    updateGeometry();
}

void PlaceOrderButton::setAmount(const QString& amount)
{
    if (amount == _amount)
        return;
    _amount = amount;
    update();
}

void PlaceOrderButton::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    update();
}

void PlaceOrderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool live = isEnabled() && !_busy;
    p.setPen(Qt::NoPen);
    p.setBrush(live ? colour::argb(kCartFooterButtonsAccent) : QColor::fromRgba(0xFF9AA0A6));
    p.drawRoundedRect(QRectF(rect()), look::dp(14), look::dp(14));
    // While busy the face stays blank, which leaves the middle free for a child widget such as a
    // spinner.
    if (_busy)
        return;
    const double g = look::dp(20), gap = look::dp(8), pillGap = look::dp(12);
    const QFont pillFont = look::font(13, 900);
    const double textW = QFontMetricsF(font()).horizontalAdvance(text());
    // A width of 0 stands for "no pill" in the rest of the method: it drops the gap from the sum
    // and ends the painting early.
    const double pillW = _amount.isEmpty() ? 0 : QFontMetricsF(pillFont).horizontalAdvance(_amount) + look::dp(20);
    const double whole = g + gap + textW + (pillW > 0 ? pillGap + pillW : 0);
    // With a width of 300, a text of 100 and a pill of 60 at a scale of 1, whole is 20 + 8 + 100 +
    // 12 + 60 = 200. The icon then starts at 50, the text at 78 and the pill at 190, ending at
    // 250.
    double x = (width() - whole) / 2;
    icons::paint(p, QRectF(x, (height() - g) / 2, g, g), QStringLiteral("check_circle"), Qt::white);
    x += g + gap;
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (pillW <= 0)
        return;
    x += textW + pillGap;
    const double pillH = look::dp(26);
    const QRectF pill(x, (height() - pillH) / 2, pillW, pillH);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    p.setFont(pillFont);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, _amount);
}
