/*
 * Opens, prepares and closes dialog routes that slide in sideways. showRetailDialog() and
 * prepareRetailDialog() choose the navigator and the route options through the same two helpers,
 * so what is prepared matches what is shown. While the route animates, the transition's paint
 * function turns the animation value into opacity, shift and scale with frame(), makes a matrix of
 * them with transform(), and draws the dialog's picture through it.
 */
#include "look/retail_dialog.h"

#include "look/curves.h"
#include "look/retail_font.h"

#include <QPainter>
#include <algorithm>

RetailSideSlide::Frame RetailSideSlide::frame(double v, bool closing, bool fromRight, double offsetFraction)
{
    const QEasingCurve c = closing ? (fromRight ? curves::easeInQuart() : curves::easeInCubic())
                                   : (fromRight ? curves::easeOutQuint() : curves::easeOutCubic());
    const double t = c.valueForProgress(v);
    // The sign picks the side: 1 is right, -1 is left. A dialog 460 wide from the right, with a
    // fraction of 0.10, opens from 46 right of its place; closing flips the sign, so at v = 0 it
    // stands 46 to the left. At v = 1 the shift is 0 and the scale 1.
    const double s = ((!closing && fromRight) || (closing && !fromRight)) ? 1.0 : -1.0;
    Frame f;
    f.opacity = std::clamp(curves::easeOut().valueForProgress(v), 0.0, 1.0);
    f.shift = (1.0 - t) * offsetFraction * s;
    f.scale = 0.985 + 0.015 * t;
    return f;
}

QTransform RetailSideSlide::transform(const Frame& f, const QRectF& area)
{
    // Scaled about the centre, then shifted.
    QTransform m;
    // QTransform applies the last call first: the centre moves to the origin, the scale acts, the
    // centre moves back, and the shift comes last, unscaled.
    m.translate(f.shift * area.width(), 0);
    m.translate(area.center().x(), area.center().y());
    m.scale(f.scale, f.scale);
    m.translate(-area.center().x(), -area.center().y());
    return m;
}

Transition RetailSideSlide::transition(bool fromRight)
{
    Transition t;
    t.forwardMs = t.reverseMs = fromRight ? kFromRightMs : kPlainMs;
    const double fraction = offsetFraction(fromRight);
    t.paint = [fromRight, fraction](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool closing) {
        const Frame f = frame(v, closing, fromRight, fraction);
        p.setOpacity(f.opacity);
        p.setTransform(transform(f, area), true);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(area, snap, QRectF(snap.rect()));
    };
    return t;
}

namespace {
// The root navigator, or the caller's own when it has no root.
Navigator* retailDialogNavigator(QWidget* context)
{
    Navigator* nav = Navigator::root();
    return nav ? nav : Navigator::of(context);
}

RouteOptions retailDialogRoute(const RetailDialogOptions& o)
{
    RouteOptions r = RouteOptions::dialog(o.barrierColor.value_or(QColor::fromRgba(0x8A000000)), o.barrierDismissible,
                                          RetailSideSlide::transition(o.fromRight));
    r.name = QStringLiteral("retail-dialog");
    r.barrierLabel = QStringLiteral("Dismiss");
    r.keepContentIn = o.keepContentIn;
    return r;
}
}  // namespace

RouteFuture showRetailDialog(QWidget* context, QWidget* content, const RetailDialogOptions& o)
{
    Navigator* nav = retailDialogNavigator(context);
    if (!nav || !content)
        return {};
    // The dialog stands on the root navigator, outside the caller's scope: it
    // takes the caller's retail family along.
    if (RetailTypeScope::isUnder(context))
        RetailTypeScope::adopt(content);
    return nav->pushRoute(content, retailDialogRoute(o));
}

void prepareRetailDialog(QWidget* context, QWidget* content, const RetailDialogOptions& o)
{
    if (Navigator* nav = retailDialogNavigator(context))
        nav->prepareFor(content, retailDialogRoute(o));
}

bool popOnce(const QWidget* context, const QVariant& result) { return Navigator::popOnce(context, result); }
