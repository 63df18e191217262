/*
 * Shows a dialog centred over a blurred and tinted picture of the page. push() wraps the dialog in
 * a pane and hands the pane to the navigator as the route's content. Showing or resizing the pane
 * drops the stored blur and places the dialog again; the next paint takes a fresh picture. A press
 * outside the dialog pops the route if that is allowed.
 */
#include "look/blur_barrier.h"

#include "look/backdrop_blur.h"
#include "look/blur.h"
#include "look/metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

BlurBarrier::BlurBarrier(QWidget* dialog, const QColor& tint, double sigma, bool dismissible, QMargins insets,
                         QWidget* parent)
    : QWidget(parent), _dialog(dialog), _tint(tint), _sigma(sigma), _dismissible(dismissible), _insets(insets)
{
    setObjectName(QStringLiteral("blur-barrier"));
    if (_dialog) {
        // The dialog becomes the pane's child and is deleted with it.
        _dialog->setParent(this);
        _dialog->installEventFilter(this);
    }
}

QSize BlurBarrier::sizeHint() const
{
    // As large as the route lets it be.
    return parentWidget() ? parentWidget()->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

QRect BlurBarrier::dialogGeometry() const
{
    if (!_dialog)
        return {};
    const QRect avail = rect().marginsRemoved(_insets);
    const QSize hint = _dialog->sizeHint().expandedTo(_dialog->minimumSizeHint()).expandedTo(_dialog->minimumSize());
    // The dialog's maximum caps its hint and the room within the insets caps both: a hint of 600
    // with a maximum of 480 and 400 available gives 400.
    const int w = std::clamp(std::min(hint.width(), _dialog->maximumWidth()), 0, std::max(0, avail.width()));
    int h = _dialog->hasHeightForWidth() ? _dialog->heightForWidth(w) : hint.height();
    // A negative answer means no height is known for this width, so the hint stands in.
    if (h < 0)
        h = hint.height();
    h = std::clamp(std::min(std::max(h, _dialog->minimumHeight()), _dialog->maximumHeight()), 0,
                   std::max(0, avail.height()));
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(w, h), avail);
}

void BlurBarrier::place()
{
    if (_dialog)
        _dialog->setGeometry(dialogGeometry());
}

bool BlurBarrier::eventFilter(QObject* watched, QEvent* e)
{
    // The filter sees the request before the dialog does; queuing place() lets the dialog handle
    // it first, so the size hints read are current.
    if (watched == _dialog && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &BlurBarrier::place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

void BlurBarrier::paintEvent(QPaintEvent*)
{
    if (_blurred.isNull() && _sigma > 0 && width() > 0 && height() > 0) {
        // Taken once: the dialog's own repaints do not render the page beneath again.
        const double sigmaPx = look::dp(_sigma) * devicePixelRatioF();
        // A sigma of 20 device pixels gives factor 8 and a blur of 2.5 on the reduced image.
        const int factor = sigmaPx < 3.0 ? 1 : std::clamp(int(sigmaPx / 2.0), 2, 8);
        // What lies beneath the route that holds the pane (the route itself would paint the window colour).
        QWidget* route = parentWidget() && parentWidget()->size() == size() ? parentWidget() : this;
        const QImage full = backdrop::beneath(route, 1.0);
        const QImage under = full.scaled(std::max(1, full.width() / factor), std::max(1, full.height() / factor),
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        _blurred = blur::gaussianExact(under, sigmaPx / factor);
    }
    QPainter p(this);
    if (!_blurred.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(), QSizeF(size())), _blurred);
    }
    p.fillRect(rect(), _tint);
}

void BlurBarrier::mousePressEvent(QMouseEvent* e)
{
    // Accepting keeps the press from travelling on to the parent widgets, also when the pane is
    // not dismissible. Presses the dialog ignores arrive here too, hence the geometry test.
    e->accept();
    if (_dismissible && !dialogGeometry().contains(e->position().toPoint()))
        Navigator::popOnce(this);
}

void BlurBarrier::resizeEvent(QResizeEvent*)
{
    _blurred = QImage();
    place();
}

void BlurBarrier::showEvent(QShowEvent*)
{
    _blurred = QImage();
    place();
}

RouteFuture BlurBarrier::push(QWidget* context, QWidget* dialog, const QColor& tint, double sigma, bool dismissible,
                              const QString& name, QMargins insets)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // push() owns the dialog from the call on, so it is deleted here when there is no
        // navigator to take it.
        delete dialog;
        return RouteFuture();
    }
    auto* pane = new BlurBarrier(dialog, tint, sigma, dismissible, insets);
    pane->setAccessibleName(dismissible ? QStringLiteral("Dismiss") : QString());
    // The pane paints the barrier; the route's own stays clear and never closes the route.
    RouteOptions o = RouteOptions::dialog(Qt::transparent, false, Transition::dialog());
    o.name = name;
    return nav->pushRoute(pane, o);
}
