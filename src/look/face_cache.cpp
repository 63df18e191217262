/*
 * Saves paint time by drawing costly faces once and copying them after, and by splitting large
 * paints into small pieces. KeptFace holds the picture of one widget in the object itself;
 * paintCachedFace() puts it in the application's QPixmapCache, where widgets with equal size,
 * pixel ratio and key share it. In both, the key must name whatever else the drawing depends on,
 * or an old face stays in use.
 */
#include "look/face_cache.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace look {

void blitRegion(QPainter& p, const QRegion& region, const QImage& img)
{
    const qreal dpr = img.devicePixelRatio();
    // In bands of fewer device rows than Qt's raster engine hands to its
    // thread pool: for a copy, the hand-offs cost more than the pixels.
    const int band = std::max(1, int(64 / dpr));
    if (dpr == std::floor(dpr) && p.deviceTransform().type() <= QTransform::TxTranslate) {
        // Whole device pixels: each piece is an exact copy and needs no clip
        // of its own (setting one costs more than a small piece's pixels).
        const int k = int(dpr);
        for (const QRect& r : region)
            for (int y = r.top(); y <= r.bottom(); y += band) {
                // bottom() is the last row inside, hence the + 1; with a band of 64, a rectangle
                // of 100 rows gives pieces of 64 and 36.
                const QRect piece(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y));
                p.drawImage(piece.topLeft(), img, QRect(piece.topLeft() * k, piece.size() * k));
            }
        return;
    }
    p.save();
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); y += band) {
            const QRect piece(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y));
            // This replaces the painter's clip; the restore() after the loops brings the caller's
            // back.
            p.setClipRect(piece);
            p.drawImage(QRectF(piece), img, QRectF(QPointF(piece.topLeft()) * dpr, QSizeF(piece.size()) * dpr));
        }
    p.restore();
}

namespace {
    // `draw` once per cell of `area`, clipped to it: cells `rows` device pixels
    // tall and `cols` wide (0: the whole width).
    void paintInCells(QPainter& p, const QRectF& area, int rows, int cols, const std::function<void()>& draw)
    {
        const QTransform& t = p.deviceTransform();
        // Turns device pixels into painter units: at scale 2, 16 rows make cells 8 units tall. The
        // lower bound avoids a division by zero.
        const double tall = rows / std::max(1e-6, std::hypot(t.m12(), t.m22()));
        const double wide = cols > 0 ? cols / std::max(1e-6, std::hypot(t.m11(), t.m21())) : area.width();
        for (double y = area.top(); y < area.bottom(); y += tall)
            for (double x = area.left(); x < area.right(); x += wide) {
                p.save();
                // Intersecting keeps the caller's own clip in force. `draw` runs once per cell, so
                // it must paint the same picture each time.
                p.setClipRect(QRectF(x, y, std::min(wide, area.right() - x), std::min(tall, area.bottom() - y)),
                              Qt::IntersectClip);
                draw();
                p.restore();
            }
    }
}  // namespace

// The limit holds for the global pool as a whole: other work queued there waits for the same
// thread.
void limitPaintThreads() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

void paintInBands(QPainter& p, const QRectF& area, const std::function<void()>& draw, int rows)
{
    paintInCells(p, area, rows, 0, draw);
}

void paintInTiles(QPainter& p, const QRectF& area, const std::function<void()>& draw)
{
    paintInCells(p, area, 8, 8, draw);
}

void paintNinePatch(QPainter& p, const QRectF& outer, const QPixmap& pm, int corner, bool middle)
{
    const qreal dpr = pm.devicePixelRatio();
    // Corners are given in device pixels, the target in painter units: 12 pixels at a ratio of 1.5
    // are 8 units.
    const double c = corner / dpr;
    const double xs[] = {outer.left(), outer.left() + c, outer.right() - c, outer.right()};
    const double ys[] = {outer.top(), outer.top() + c, outer.bottom() - c, outer.bottom()};
    const int sx[] = {0, corner, pm.width() - corner, pm.width()};
    const int sy[] = {0, corner, pm.height() - corner, pm.height()};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1 && !middle)
                continue;
            const QRectF target(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QRectF source(QPointF(sx[i], sy[j]), QPointF(sx[i + 1], sy[j + 1]));
            // When `outer` is narrower than two corners, the middle strip has a negative width and
            // is skipped: 12 units with corners of 8 give -4.
            if (target.width() > 0 && target.height() > 0)
                p.drawPixmap(target, pm, source);
        }
}

void KeptFace::paint(QWidget* w, QPainter& p, const QRegion& region, const QString& key,
                     const std::function<void(QPainter&)>& draw)
{
    const qreal dpr = w->devicePixelRatioF();
    if (_img.isNull() || _img.size() != w->size() * dpr || _img.devicePixelRatio() != dpr || key != _key) {
        _img = QImage(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        _img.setDevicePixelRatio(dpr);
        // A new QImage starts with undefined pixels, and the face need not cover all of them.
        _img.fill(Qt::transparent);
        _key = key;
        QPainter c(&_img);
        c.setRenderHint(QPainter::Antialiasing);
        c.setRenderHint(QPainter::TextAntialiasing);
        draw(c);
    }
    // The overload without a region passes an empty one, which here means the whole face.
    if (region.isEmpty())
        p.drawImage(0, 0, _img);
    else
        blitRegion(p, region, _img);
}

void KeptFace::paint(QWidget* w, QPainter& p, const QRegion& region, const std::function<void(QPainter&)>& draw)
{
    paint(w, p, region, QString(), draw);
}

void KeptFace::paint(QWidget* w, QPainter& p, const std::function<void(QPainter&)>& draw)
{
    paint(w, p, QRegion(), QString(), draw);
}

void KeptFace::redraw(QWidget* w, const QRegion& region, const std::function<void(QPainter&)>& draw)
{
    const qreal dpr = w->devicePixelRatioF();
    // A picture of the wrong size or ratio is left alone, as the next paint() replaces it anyway.
    // The key is not compared here.
    if (_img.isNull() || _img.size() != w->size() * dpr || _img.devicePixelRatio() != dpr)
        return;
    QPainter c(&_img);
    c.setClipRegion(region);
    // Source mode overwrites the old pixels with transparency; blended over them, a transparent
    // fill would change nothing and antialiased edges would build up.
    c.setCompositionMode(QPainter::CompositionMode_Source);
    c.fillRect(region.boundingRect(), Qt::transparent);
    c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    c.setRenderHint(QPainter::Antialiasing);
    c.setRenderHint(QPainter::TextAntialiasing);
    draw(c);
}

void KeptFace::clear() { _img = QImage(); }

// Alpha is part of the value, so colours that differ only in opacity get different keys.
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
            // No render hints are set here, unlike in KeptFace, so `draw` sets those it needs. The
            // inner block ends the painter before the image is moved from.
            QPainter f(&img);
            draw(f);
        }
        face = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(full, face);
    }
    p.drawPixmap(0, 0, face);
}

}  // namespace look
