/*
 * Supplies three tabs and their colours to BottomNavBar and paints a blurred, tinted background,
 * with setState() keeping the theme flag that the painting reads.
 */
#include "restaurant/home/res_bottom_bar.h"

#include "core/colour.h"
#include "look/backdrop_blur.h"
#include "look/metrics.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr quint32 kRed = 0xFFF44336;
}  // namespace

ResBottomBar::ResBottomBar(QWidget* parent)
    : BottomNavBar({{QStringLiteral("table_restaurant"), QStringLiteral("Tables")},
                    {QStringLiteral("point_of_sale"), QStringLiteral("POS")},
                    {QStringLiteral("soup_kitchen"), QStringLiteral("Sales History")}},
                   kHeight, parent)
{
    // Gives the bar a valid look before the owner first calls setState(): tab 0, light theme.
    setState(0, false);
}

void ResBottomBar::setState(int selected, bool dark)
{
    _dark = dark;
    const QColor secondary = dark ? colour::withOpacity(0xFFFFFFFF, 0.70) : colour::withOpacity(0xFF000000, 0.54);
    applyLook(selected, {colour::argb(kRed), secondary, true, true});
}

void ResBottomBar::paintEvent(QPaintEvent*)
{
    // The order matters: the blur goes down first, then the white veil over it, then the one-pixel
    // top line, which the veil would otherwise dull.
    QPainter p(this);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRect(r);
    backdrop::paint(p, this, clip, look::dp(kBlurSigma));
    p.fillRect(r, colour::withOpacity(0xFFFFFFFF, _dark ? 0.06 : 0.55));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), colour::withOpacity(0xFFFFFFFF, 0.18));
}
