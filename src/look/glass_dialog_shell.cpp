#include "look/glass_dialog_shell.h"

#include "look/face_cache.h"

#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/shadow.h"

#include <QPainter>
#include <QPainterPath>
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
    // Drawn once per size and box: a change of the content beneath repaints a copy.
    QPainter p(this);
    const QRectF box = boxRect();
    const QString key = QStringLiteral("dialogshell-%1-%2,%3,%4,%5-%6")
                            .arg(_dark)
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(dp(1));
    look::paintCachedFace(this, p, key, [this, box](QPainter& f) {
        f.setRenderHint(QPainter::Antialiasing);
        const double r = dp(26);
        QPainterPath clip;
        clip.addRoundedRect(box, r, r);
        f.setClipPath(clip);
        shadow::paint(f, box, r,
                      BoxShadow{QColor::fromRgba(_dark ? 0x8C000000 : 0x2E000000), QPointF(0, dp(18)), dp(40), 0});
        // Opaque: nothing of the screen beneath shows through the panel.
        f.fillPath(clip, panelColour(_dark));
        const double bw = dp(1.4);
        f.setPen(QPen(retailBorderColor(_dark), bw));
        f.setBrush(Qt::NoBrush);
        f.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r - bw / 2, r - bw / 2);
    });
}
