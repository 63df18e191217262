#include "look/glass_dialog_shell.h"

#include "look/face_cache.h"

#include "look/metrics.h"
#include "look/retail_glass.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <cmath>

using namespace look;

GlassDialogShell::GlassDialogShell(QWidget* child, bool dark, double width, const QMarginsF& insetPadding,
                                   QWidget* parent)
    : QWidget(parent), _child(child), _dark(dark), _width(width), _inset(insetPadding)
{
    setObjectName(QStringLiteral("glass-dialog-shell"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(dpMargins(_inset.left(), _inset.top(), _inset.right(), _inset.bottom()));
    lay->setSpacing(0);
    if (child)
        lay->addWidget(child);
    look::onLookChanged(this, [this] {
        layout()->setContentsMargins(dpMargins(_inset.left(), _inset.top(), _inset.right(), _inset.bottom()));
        updateGeometry();
        update();
    });
}

QColor GlassDialogShell::panelColour(bool dark) { return QColor::fromRgba(dark ? 0xFF0D1512 : 0xFFFFFFFF); }

QRectF GlassDialogShell::boxRect() const
{
    return QRectF(rect()).marginsRemoved(
        QMarginsF(dp(_inset.left()), dp(_inset.top()), dp(_inset.right()), dp(_inset.bottom())));
}

QSize GlassDialogShell::sizeHint() const
{
    const int insetW = dpi(_inset.left() + _inset.right());
    // Infinity or the largest double (or anything past a widget's limit) fills the width.
    const bool fills = !std::isfinite(_width) || _width >= QWIDGETSIZE_MAX;
    const int w = fills ? QWIDGETSIZE_MAX : std::min(QWIDGETSIZE_MAX, dpi(_width) + insetW);
    const int inner = fills ? dpi(560) : dpi(_width);
    return {w, heightForWidth(std::min(w, inner + insetW))};
}

int GlassDialogShell::heightForWidth(int w) const
{
    const QMargins m = layout()->contentsMargins();
    const int inner = std::max(0, w - m.left() - m.right());
    int h = 0;
    if (_child)
        h = std::min(_child->hasHeightForWidth() ? _child->heightForWidth(inner) : _child->sizeHint().height(),
                     _child->maximumHeight());
    return h + m.top() + m.bottom();
}

void GlassDialogShell::paintEvent(QPaintEvent*)
{
    // The box is a nine-patch of a small face drawn once per look and scale,
    // so a dialog that opens at a new height draws nothing new and each paint
    // copies only its corners and edges; the middle is a plain fill.
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    // On whole device pixels, so the stretched edges meet the fill exactly.
    const QRect px = QRectF(boxRect().topLeft() * dpr, boxRect().size() * dpr).toRect();
    const QRectF box(QPointF(px.topLeft()) / dpr, QSizeF(px.size()) / dpr);
    const double r = dp(26);
    const double bw = dp(1.4);
    const int corner = int(std::ceil((r + bw) * dpr)) + 1;
    if (box.width() * dpr < 2 * corner + 2 || box.height() * dpr < 2 * corner + 2)
        return;
    const QString key = QStringLiteral("dialogshell-%1-%2-%3").arg(_dark).arg(dpr).arg(dp(1));
    QPixmap face;
    if (!QPixmapCache::find(key, &face)) {
        QImage img(2 * corner + 2, 2 * corner + 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter f(&img);
            f.setRenderHint(QPainter::Antialiasing);
            const QRectF small(QPointF(0, 0), QSizeF(img.size()) / dpr);
            QPainterPath panel;
            panel.addRoundedRect(small, r, r);
            // Opaque: nothing of the screen beneath shows through the panel.
            f.fillPath(panel, panelColour(_dark));
            f.setPen(QPen(retailBorderColor(_dark), bw));
            f.setBrush(Qt::NoBrush);
            f.drawRoundedRect(small.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r - bw / 2, r - bw / 2);
        }
        face = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(key, face);
    }
    const double c = corner / dpr;
    look::paintInBands(
        p, box,
        [&] {
            look::paintNinePatch(p, box, face, corner, false);
            p.fillRect(box.adjusted(c, c, -c, -c), panelColour(_dark));
        },
        64);
}
