#include "look/backdrop_blur.h"

#include "look/blur.h"

#include <QPainter>
#include <QWidget>

namespace backdrop {

QImage beneath(QWidget* self)
{
    const qreal dpr = self->devicePixelRatioF();
    QImage img(self->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);

    // From the window down to self's parent: each ancestor's own paint, then
    // its children that lie below the next link of the chain.
    QList<QWidget*> chain;
    for (QWidget* w = self; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget* a = chain[i];
        QWidget* next = chain[i + 1];
        const QPoint aOffset = a->mapTo(self->window(), QPoint()) - self->mapTo(self->window(), QPoint());
        a->render(&p, aOffset, QRegion(), QWidget::DrawWindowBackground);
        for (QObject* o : a->children()) {
            if (o == next)
                break;
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow() || !c->isVisible())
                continue;
            const QPoint cOffset = c->mapTo(self->window(), QPoint()) - self->mapTo(self->window(), QPoint());
            if (!QRect(cOffset, c->size()).intersects(QRect(QPoint(), self->size())))
                continue;
            c->render(&p, cOffset, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    p.end();
    return img;
}

void paint(QPainter& p, QWidget* self, const QPainterPath& clip, double sigma)
{
    if (!self || sigma <= 0)
        return;
    const QImage blurred = blur::gaussian(beneath(self), sigma * self->devicePixelRatioF());
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawImage(QRectF(QPointF(), QSizeF(self->size())), blurred);
    p.restore();
}

}
