/*
 * Draws a vertical gradient with four fading blobs into an image and shows that image as the
 * widget's content. paintEvent calls render when the cache is empty or its pixel size no longer
 * fits; setDark, a resize and a look change simply empty the cache. An event filter on the parent
 * keeps the widget at the parent's full rectangle.
 */
#include "look/retail_glass_background.h"

#include "core/colour.h"
#include "look/face_cache.h"
#include "look/gradient.h"
#include "look/metrics.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

using namespace look;

namespace {
// Lengths are design pixels, scaled in render. Each blob gives one horizontal and one vertical
// edge distance; a negative one pushes it past that edge.
struct Blob {
    quint32 colourDark, colourLight;
    double diameter;
    double opacityDark, opacityLight;
    // Distances from the edges (NaN: unused).
    double top, left, right, bottom;
};
// Zero and negative numbers are valid distances, so NaN marks an unused one. It must be tested
// with isnan, as NaN never equals itself.
constexpr double N = std::numeric_limits<double>::quiet_NaN();
const Blob kBlobs[] = {
    {0xFF10B981, 0xFF10B981, 300, 0.40, 0.32, -100, -80, N, N},
    {0xFF14B8A6, 0xFF14B8A6, 230, 0.26, 0.20, 140, N, -90, N},
    {0xFF0EA5E9, 0xFF7DD3FC, 330, 0.30, 0.24, N, N, -70, -130},
    {0xFFA3E635, 0xFFBBF7D0, 250, 0.18, 0.22, N, -100, N, 30},
};
}  // namespace

RetailGlassBackground::RetailGlassBackground(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the area before painting, so the image has to cover it; the gradient's
    // opaque stops do that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    look::onLookChanged(this, [this] {
        // A new scale moves the blobs even when the widget keeps its size, which the size test in
        // paintEvent would not notice.
        _cache = QImage();
        update();
    });
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool RetailGlassBackground::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

void RetailGlassBackground::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    _cache = QImage();
    update();
}

QImage RetailGlassBackground::render(const QSize& size, bool dark, qreal dpr)
{
    // The pixels are physical but painting stays in logical units: 400 x 300 at a ratio of 2 makes
    // an 800 x 600 image.
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size.width(), size.height());
    const QList<QColor> stops = dark
        ? QList<QColor>{colour::argb(0xFF06231A), colour::argb(0xFF070B0A), colour::argb(0xFF070B0A)}
        : QList<QColor>{colour::argb(0xFFDDF6EC), colour::argb(0xFFEFF5F9), colour::argb(0xFFF3F8F6)};
    p.fillRect(box, LinearGradient::vertical(stops).toQt(box));
    p.setClipRect(box);
    for (const Blob& b : kBlobs) {
        const double d = dp(b.diameter);
        // At scale 1 in a box 400 wide, the blob with diameter 330 and right -70 gets x = 400 + 70
        // - 330 = 140, so it ends at 470, 70 past the edge.
        const double x = !std::isnan(b.left) ? dp(b.left) : box.width() - dp(b.right) - d;
        const double y = !std::isnan(b.top) ? dp(b.top) : box.height() - dp(b.bottom) - d;
        const QRectF circle(x, y, d, d);
        const QColor c =
            colour::withOpacity(dark ? b.colourDark : b.colourLight, dark ? b.opacityDark : b.opacityLight);
        // Same colour at alpha 0, so the blob fades out at the rim without a visible outline.
        QColor edge = c;
        edge.setAlpha(0);
        QRadialGradient g(circle.center(), d / 2);
        g.setColorAt(0, c);
        g.setColorAt(1, edge);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(circle);
    }
    return img;
}

void RetailGlassBackground::resizeEvent(QResizeEvent*) { _cache = QImage(); }

void RetailGlassBackground::paintEvent(QPaintEvent* e)
{
    const qreal dpr = devicePixelRatioF();
    // The size test also catches a changed pixel ratio, as when the window moves to another screen
    // without a resize.
    if (_cache.isNull() || _cache.size() != size() * dpr)
        _cache = render(size(), _dark, dpr);
    // Only what is repainted, in bands: a whole-window copy goes through
    // Qt's thread pool, whose hand-offs stall a frame on a busy machine.
    QPainter p(this);
    look::blitRegion(p, e->region(), _cache);
}
