#include "look/shadow.h"

#include "look/blur.h"
#include "look/face_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cmath>

namespace shadow {

namespace {
    // The shadows are cached in their colour at full strength and painted with
    // the colour's alpha as opacity: a shadow whose strength is animated hits the
    // cache on every frame.
    QColor opaque(const QColor& c)
    {
        QColor o = c;
        o.setAlpha(255);
        return o;
    }

    // A nine-patch: the blurred shadow of the smallest box with this corner; its
    // straight middle is stretched to any size.
    QPixmap ninePatch(double radius, double sigma, const QColor& colour, qreal dpr, int& corner, int& margin)
    {
        margin = int(std::ceil(sigma * 3.0 * dpr));
        const int r = int(std::ceil(radius * dpr));
        corner = r + 2 * margin + 1;
        const int side = 2 * corner + 2;
        const QString key = QStringLiteral("pos-shadow-%1-%2-%3-%4").arg(radius).arg(sigma).arg(colour.rgba()).arg(dpr);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const QRectF box(margin, margin, side - 2 * margin, side - 2 * margin);
            p.drawRoundedRect(box, radius * dpr, radius * dpr);
        }
        // The downscaled blur: a wide shadow made exactly took a third of start-up.
        pm = QPixmap::fromImage(blur::gaussian(img, sigma * dpr));
        pm.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // The whole blurred shadow of one box size, for boxes too small for the nine-patch.
    QPixmap whole(const QSizeF& size, double radius, double sigma, const QColor& colour, qreal dpr, int& margin)
    {
        margin = int(std::ceil(sigma * 3.0 * dpr));
        const QSize px(int(std::ceil(size.width() * dpr)) + 2 * margin,
                       int(std::ceil(size.height() * dpr)) + 2 * margin);
        const QString key = QStringLiteral("pos-shadoww-%1x%2-%3-%4-%5-%6")
                                .arg(px.width())
                                .arg(px.height())
                                .arg(radius)
                                .arg(sigma)
                                .arg(colour.rgba())
                                .arg(dpr);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(margin, margin, size.width() * dpr, size.height() * dpr), radius * dpr,
                              radius * dpr);
        }
        pm = QPixmap::fromImage(blur::gaussian(img, sigma * dpr));
        QPixmapCache::insert(key, pm);
        return pm;
    }
}  // namespace

void paintWithin(QPainter& p, const QRectF& box, double radius, const BoxShadow& s)
{
    QPainterPath inside;
    inside.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(inside, Qt::IntersectClip);
    paint(p, box, radius, s);
    p.restore();
}

double reach(const BoxShadow& s)
{
    const double sigma = blur::sigmaForRadius(s.blur);
    return std::ceil(sigma * 3.0) + std::max(0.0, s.spread) + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
}

void paint(QPainter& p, const QRectF& box, double radius, const BoxShadow& s)
{
    if (s.color.alpha() == 0)
        return;
    QRectF r = box.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const double rad = std::max(0.0, std::min({radius + s.spread, r.width() / 2, r.height() / 2}));
    const double sigma = blur::sigmaForRadius(s.blur);
    if (sigma < 0.2) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawRoundedRect(r, rad, rad);
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    int corner = 0, margin = 0;
    const QColor full = opaque(s.color);
    const QPixmap pm = ninePatch(rad, sigma, full, dpr, corner, margin);
    // Slices in source pixels, targets in painter units.
    const double m = margin / dpr;
    const double c = corner / dpr;
    const QRectF outer = r.adjusted(-m, -m, m, m);
    const bool wide = outer.width() >= 2 * c + 1, tall = outer.height() >= 2 * c + 1;
    if (!wide || !tall) {
        // Too short (or too narrow) for the nine-patch: the whole shadow, made
        // at the least length of its long side, whose straight middle is
        // stretched; a box that only changes length draws no new shadow.
        QSizeF base = r.size();
        if (wide)
            base.setWidth((2 * corner + 1 - 2 * margin) / dpr);
        else if (tall)
            base.setHeight((2 * corner + 1 - 2 * margin) / dpr);
        int wm = 0;
        const QPixmap w = whole(base, rad, sigma, full, dpr, wm);
        const double wmu = wm / dpr;
        const QRectF area = r.adjusted(-wmu, -wmu, wmu, wmu);
        p.save();
        p.setOpacity(p.opacity() * s.color.alphaF());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!wide && !tall) {
            p.drawPixmap(QRectF(area.topLeft(), QSizeF(w.width() / dpr, w.height() / dpr)), w, QRectF(w.rect()));
        } else {
            const int len = wide ? w.width() : w.height();
            const double cu = corner / dpr;
            const double from = wide ? area.left() : area.top();
            const double to = wide ? area.right() : area.bottom();
            const double ts[] = {from, from + cu, to - cu, to};
            const int ss[] = {0, corner, len - corner, len};
            for (int i = 0; i < 3; ++i) {
                const QRectF target = wide ? QRectF(QPointF(ts[i], area.top()), QPointF(ts[i + 1], area.bottom()))
                                           : QRectF(QPointF(area.left(), ts[i]), QPointF(area.right(), ts[i + 1]));
                const QRectF source = wide ? QRectF(QPointF(ss[i], 0), QPointF(ss[i + 1], w.height()))
                                           : QRectF(QPointF(0, ss[i]), QPointF(w.width(), ss[i + 1]));
                if (target.width() > 0 && target.height() > 0)
                    p.drawPixmap(target, w, source);
            }
        }
        p.restore();
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * s.color.alphaF());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    look::paintNinePatch(p, outer, pm, corner);
    p.restore();
}

}  // namespace shadow
