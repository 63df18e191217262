#include "look/face_cache.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QWidget>

namespace look {

namespace {
template <typename Picture, typename Draw>
void blitEach(QPainter& p, const QRegion& region, const Picture& picture, Draw draw)
{
    const qreal dpr = picture.devicePixelRatio();
    p.save();
    for (const QRect& r : region) {
        p.setClipRect(r);
        draw(QRectF(r), QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }
    p.restore();
}
} // namespace

void blitRegion(QPainter& p, const QRegion& region, const QImage& img)
{
    blitEach(p, region, img, [&](const QRectF& to, const QRectF& from) { p.drawImage(to, img, from); });
}

void blitRegion(QPainter& p, const QRegion& region, const QPixmap& pm)
{
    blitEach(p, region, pm, [&](const QRectF& to, const QRectF& from) { p.drawPixmap(to, pm, from); });
}

QString colourKey(const QColor& c) { return QString::number(c.rgba64(), 16); }

void paintCachedFace(QWidget* widget, QPainter& p, const QString& key, const std::function<void(QPainter&)>& draw)
{
    const qreal dpr = widget->devicePixelRatioF();
    const QSize px = (QSizeF(widget->size()) * dpr).toSize();
    if (px.isEmpty())
        return;
    const QString full = QStringLiteral("pos-face-%1x%2@%3-").arg(px.width()).arg(px.height()).arg(dpr) + key;
    QPixmap face;
    if (!QPixmapCache::find(full, &face)) {
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter f(&img);
            draw(f);
        }
        face = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(full, face);
    }
    p.drawPixmap(0, 0, face);
}

} // namespace look
