/*
 * Provides the colours, painting helpers and widgets of the glass look, most of them chosen by a
 * dark flag. The bar surface paints the blurred backdrop first and a translucent red gradient over
 * it. The app bar stacks that surface beneath its title and menu button, and one relayout places
 * all three whenever the size, the title or the button's visibility changes. The full-screen
 * background draws its gradients into a pixmap and copies from it until the size, pixel ratio or
 * theme changes.
 */
#include "look/restaurant_glass.h"

#include "core/colour.h"
#include "look/backdrop_blur.h"
#include "look/icons.h"
#include "look/metrics.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QToolButton>

QColor glassBorderColor(bool dark) { return colour::withOpacity(0xFFFFFFFF, dark ? 0.16 : 0.85); }
QColor glassCardColor(bool dark) { return colour::withOpacity(0xFFFFFFFF, dark ? 0.07 : 0.60); }
QColor glassHeaderColor(bool dark) { return colour::withOpacity(0xFFFFFFFF, dark ? 0.09 : 0.70); }
QColor glassFieldEdge(bool dark) { return dark ? colour::withOpacity(0xFFFFFFFF, 0.45) : colour::argb(0xFF7D838C); }
QColor glassFieldFill(bool dark) { return dark ? colour::withOpacity(0xFFFFFFFF, 0.07) : colour::argb(0xFFF4F5F7); }
QColor glassFieldHint(bool dark) { return dark ? colour::withOpacity(0xFFFFFFFF, 0.60) : colour::argb(0xFF5F6673); }
QColor glassPillFill(const QColor& accent) { return colour::readableOn(accent, QColor(Qt::white), 4.6); }
// The top byte is the alpha: 0xF2 is about 95 %, 0xF7 about 97 %.
QColor glassDialogColor(bool dark) { return colour::argb(dark ? 0xF215151C : 0xF7FFFFFF); }

QColor glassPanelColor(bool dark)
{
    QColor c = glassDialogColor(dark);
    c.setAlpha(255);
    return c;
}

void paintGlassPanel(QPainter& p, const QRectF& box, double radius, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(glassBorderColor(dark), 1));
    p.setBrush(glassPanelColor(dark));
    // Half a pixel in on each side centres the 1 px pen on whole pixels: for a box from 0 to 100
    // the line runs at 0.5 and 99.5, and so stays inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// --- Bar surface --------------------------------------------------------

GlassBarSurface::GlassBarSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

GlassBarSurface* glassBarSurface(QWidget* parent) { return new GlassBarSurface(parent); }

// The gradient runs from corner to corner, stronger at the top left. QRectF::bottom() is the true
// lower edge, so in a bar 56 high the hairline covers 55 to 56.
void GlassBarSurface::paintTint(QPainter& p, const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, colour::withOpacity(0xFFF44336, 0.65));
    g.setColorAt(1, colour::withOpacity(0xFFFF5A5F, 0.38));
    p.fillRect(r, g);
    // A hairline along the bottom edge, inside the rectangle.
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), colour::withOpacity(0xFFFFFFFF, 0.20));
}

void GlassBarSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    p.setClipRect(r);
    QPainterPath clip;
    clip.addRect(r);
    // The blur must come before the tint, which is translucent and would otherwise be covered by
    // it.
    backdrop::paint(p, this, clip, look::dp(kBlurSigma));
    paintTint(p, r);
}

// --- App bar --------------------------------------------------------------

GlassAppBar::GlassAppBar(QWidget* title, QWidget* parent)
    : QWidget(parent), _surface(new GlassBarSurface(this)), _menu(new QToolButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    _menu->setAutoRaise(true);
    _menu->setCursor(Qt::PointingHandCursor);
    _menu->setToolTip(tr("Open navigation menu"));
    _menu->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    // Hidden explicitly, or showing the bar would show the button along with it.
    _menu->setVisible(false);
    connect(_menu, &QToolButton::clicked, this, &GlassAppBar::menuRequested);
    setTitle(title);
}

// The label starts without a parent; setTitle puts it under the bar, which then owns it.
GlassAppBar* glassAppBar(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return new GlassAppBar(label, parent);
}

// Takes over `title` and disposes of the former one; passing the present title again keeps it, and
// null leaves the bar without one. The show() is needed because setParent hides a widget.
void GlassAppBar::setTitle(QWidget* title)
{
    if (_title && _title != title)
        _title->deleteLater();
    _title = title;
    if (_title) {
        _title->setParent(this);
        _title->show();
    }
    relayout();
}

void GlassAppBar::setMenuButtonVisible(bool on)
{
    _menu->setVisible(on);
    relayout();
}

QSize GlassAppBar::sizeHint() const { return QSize(look::dpi(360), look::dpi(kHeight)); }

void GlassAppBar::resizeEvent(QResizeEvent*) { relayout(); }

void GlassAppBar::relayout()
{
    _surface->setGeometry(rect());
    // Kept at the bottom of the stack, so the title and the button paint over it.
    _surface->lower();
    const int h = height();
    int x = look::dpi(16);
    // Asks whether the button would show within the bar, not whether it is on screen now, so a
    // layout made before the bar is shown already leaves room for it.
    if (_menu->isVisibleTo(this)) {
        const int box = look::dpi(48);
        _menu->setIcon(icons::icon(QStringLiteral("menu"), Qt::white, look::dpi(24)));
        _menu->setIconSize(QSize(look::dpi(24), look::dpi(24)));
        _menu->setGeometry(look::dpi(4), (h - box) / 2, box, box);
        // In design px the title starts at 4 + 48 + 12 = 64 beside the button, against 16 without
        // it.
        x = look::dpi(4) + box + look::dpi(12);
    }
    if (_title) {
        const int th = _title->sizeHint().height();
        // A bar narrower than the margins gives the title width 0, not a negative one. At 360
        // design px with the button shown, 360 - 64 - 16 = 280 remain.
        _title->setGeometry(x, (h - th) / 2, qMax(0, width() - x - look::dpi(16)), th);
    }
}

// --- Background -----------------------------------------------------------

LiquidGlassBackground::LiquidGlassBackground(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted opaque: what lies beneath is not painted again
    // when something small over it repaints (the board's scrolling lines).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiquidGlassBackground::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    // The theme is not part of the test in paintEvent, so the old picture has to be dropped here
    // or it would be shown again.
    _painted = QPixmap();
    update();
}

void LiquidGlassBackground::paintEvent(QPaintEvent*)
{
    if (size().isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    // The picture is held in device pixels but drawn in logical ones: a 400 x 300 widget at ratio
    // 1.5 gets a 600 x 450 pixmap, and setDevicePixelRatio lets paint() work in 400 x 300.
    if (_painted.size() != pixels || _painted.devicePixelRatio() != dpr || _painted.isNull()) {
        _painted = QPixmap(pixels);
        _painted.setDevicePixelRatio(dpr);
        QPainter cp(&_painted);
        paint(cp, rect(), _dark);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _painted);
}

namespace {

// Each blob is tied to one horizontal and one vertical edge; a negative distance pushes it out
// beyond that edge.
struct Blob {
    quint32 darkColour, lightColour;
    double diameter;
    double darkOpacity, lightOpacity;
    // Distances of the blob's square from the named edges; kNone where unused.
    double top, left, right, bottom;
};

// Small negative distances are real values here, so the mark for "unused" lies far outside their
// range. It is compared exactly and must be assigned as it stands.
constexpr double kNone = -1e9;

const Blob kBlobs[] = {
    {0xFFFF3B30, 0xFFFF3B30, 280, 0.45, 0.35, -90, -70, kNone, kNone},
    {0xFFFF9500, 0xFFFF9500, 220, 0.28, 0.20, 130, kNone, -80, kNone},
    {0xFF5E5CE6, 0xFF7AA8FF, 320, 0.40, 0.28, kNone, kNone, -60, -120},
    {0xFF30D158, 0xFF9EE6B4, 240, 0.20, 0.16, kNone, -90, kNone, 40},
};

}  // namespace

void LiquidGlassBackground::paint(QPainter& p, const QRectF& r, bool dark)
{
    p.save();
    QLinearGradient g(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    g.setColorAt(0.0, colour::argb(dark ? 0xFF1B0A11 : 0xFFFFE7EC));
    g.setColorAt(0.5, colour::argb(dark ? 0xFF0A0A0F : 0xFFEFF1FA));
    g.setColorAt(1.0, colour::argb(dark ? 0xFF0A0A0F : 0xFFF6F7FB));
    p.fillRect(r, g);

    // Intersecting keeps a clip the caller has already set; blobs reaching over the edge are cut
    // at `r`.
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Blob& b : kBlobs) {
        const double d = look::dp(b.diameter);
        // The left edge wins when it is set; otherwise the place is counted back from the right.
        // In an `r` from 0 to 1000 at scale 1, the second blob (right -80, diameter 220) starts at
        // 1000 + 80 - 220 = 860 and ends at 1080, 80 past the edge.
        const double x = b.left != kNone ? r.left() + look::dp(b.left) : r.right() - look::dp(b.right) - d;
        const double y = b.top != kNone ? r.top() + look::dp(b.top) : r.bottom() - look::dp(b.bottom) - d;
        const QRectF box(x, y, d, d);
        const quint32 c = dark ? b.darkColour : b.lightColour;
        // The colour fades to nothing exactly at the circle's rim, so the blob shows no outline.
        QRadialGradient rg(box.center(), d / 2);
        rg.setColorAt(0, colour::withOpacity(c, dark ? b.darkOpacity : b.lightOpacity));
        rg.setColorAt(1, colour::withOpacity(c, 0));
        p.setBrush(rg);
        p.drawEllipse(box);
    }
    p.restore();
}
