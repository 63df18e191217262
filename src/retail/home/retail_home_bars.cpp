/*
 * Paints and labels a four-tab bottom bar; setState keeps the theme flag for the painter and
 * passes the selected index and tab colours to the base class.
 */
#include "retail/home/retail_home_bars.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/retail_glass.h"

#include <QPainter>

namespace {
constexpr quint32 kSelected = 0xFF059669;
}  // namespace

RetailHomeBottomBar::RetailHomeBottomBar(QWidget* parent)
    : BottomNavBar({{QStringLiteral("dashboard"), QStringLiteral("Home")},
                    {QStringLiteral("point_of_sale"), QStringLiteral("POS")},
                    {QStringLiteral("payment"), QStringLiteral("Direct-Pay")},
                    {QStringLiteral("paid"), QStringLiteral("Cash Out")}},
                   kHeight, parent)
{
    setObjectName(QStringLiteral("RetailHomeBottomBar"));
    // Starts on the first tab in the light look, so the bar has valid colours before its owner
    // calls setState.
    setState(0, false);
}

void RetailHomeBottomBar::setState(int selected, bool dark)
{
    _dark = dark;
    applyLook(selected, {colour::argb(kSelected), colour::argb(dark ? 0xFFC5D4CE : 0xFF3E4F48)});
}

void RetailHomeBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    p.fillRect(r, colour::withOpacity(0xFFFFFFFF, _dark ? 0.06 : 0.72));
    // Never thinner than one pixel, even when dp(1) scales below 1.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), std::max(1.0, look::dp(1))), retailBorderColor(_dark));
}
