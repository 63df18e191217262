#include "core/colour.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/loop_clock.h"
#include "look/metrics.h"
#include "shell/login_decorations.h"
#include "shell/login_decorations_geometry.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace logindeco {

namespace {

    struct Lobe {
        quint32 colour;
        double phase, radius, dark, light;
    };
    constexpr Lobe kLobes[] = {
        {0xFF10B981, 0.0, 1.0, 0.3, 0.24},
        {0xFF06B6D4, 0.37, 0.86, 0.24, 0.18},
        {0xFF84CC16, 0.71, 0.7, 0.16, 0.14},
    };

    void paintAuroraGradients(QPainter& p, QSizeF size, double t, bool dark, double unit, bool withBand = true)
    {
        const double w = size.width(), h = size.height();
        QLinearGradient base(0, 0, w, h);
        const quint32 stops[2][3] = {{0xFFE6F6EE, 0xFFEDF4FA, 0xFFEFF7F3}, {0xFF04100C, 0xFF06171B, 0xFF04100C}};
        for (int i = 0; i < 3; ++i)
            base.setColorAt(i / 2.0, QColor::fromRgba(stops[dark][i]));
        p.fillRect(QRectF(0, 0, w, h), base);

        const double s = 0.72 * std::min(w, h);
        p.setPen(Qt::NoPen);
        for (const Lobe& l : kLobes) {
            const QPointF c = auroraLobeCentre(size, t, l.phase);
            const double r = l.radius * s;
            QRadialGradient g(c, r);
            g.setColorAt(0, colour::withOpacity(l.colour, dark ? l.dark : l.light));
            g.setColorAt(1, colour::withOpacity(l.colour, 0));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
        }

        if (!withBand)
            return;
        // Band positions count in design pixels of the area.
        const double top = scanBandTop(t, h / unit) * unit;
        QLinearGradient band(0, top, 0, top + 130 * unit);
        band.setColorAt(0, colour::withOpacity(kEmerald, 0));
        band.setColorAt(0.5, colour::withOpacity(kEmerald, dark ? 0.07 : 0.05));
        band.setColorAt(1, colour::withOpacity(kEmerald, 0));
        p.fillRect(QRectF(0, top, w, 130 * unit), band);
    }

    void paintAuroraGrid(QPainter& p, QSizeF size, bool dark, double unit)
    {
        const QColor c = dark ? colour::withOpacity(0xFFFFFFFF, 0.045) : colour::withOpacity(0xFF000000, 0.035);
        paintGridLines(p, size, 34 * unit, [&](int) { return std::pair{c, 0.7 * unit}; });
    }

    // A soft glow around a small circle, as a radial gradient.
    void paintDotGlow(QPainter& p, QPointF c, double r, double blur, const QColor& colour)
    {
        QRadialGradient g(c, r + blur);
        g.setColorAt(0, colour);
        g.setColorAt(r / (r + blur), colour);
        QColor clear = colour;
        clear.setAlpha(0);
        g.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r + blur, r + blur);
    }
}  // namespace

void paintAurora(QPainter& p, QSizeF size, double t, bool dark, double unit)
{
    paintAuroraGradients(p, size, t, dark, unit);
    paintAuroraGrid(p, size, dark, unit);
}

namespace {
    struct RingGeometry {
        QPointF c;
        double a, b;  // the outer and inner radii
    };
    RingGeometry ringGeometry(QSizeF size, double unit)
    {
        const double r0 = std::min(size.width(), size.height()) / 2;
        return {QPointF(size.width() / 2, size.height() / 2), r0 - 2 * unit, 0.72 * r0};
    }

    void paintRingStill(QPainter& p, const RingGeometry& g, bool dark, double unit)
    {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour::withOpacity(kEmerald, dark ? 0.22 : 0.2), 1.1 * unit));
        p.drawEllipse(g.c, g.a, g.a);
        p.setPen(QPen(colour::withOpacity(kEmerald, dark ? 0.14 : 0.13), 0.8 * unit));
        p.drawEllipse(g.c, g.b, g.b);
    }

    // The comet on the outer ring, its tail at `phi`.
    void paintRingComet(QPainter& p, const RingGeometry& g, double phi, double unit)
    {
        const QPointF c = g.c;
        const double a = g.a;
        // Qt counts angles counter-clockwise; the ring's run clockwise on screen.
        constexpr double kSweepDeg = 0.62 * 180;
        // Past the head the colour stays opaque, behind the tail transparent, so
        // the tail's round cap (just before the start) shows no bright dot.
        QConicalGradient comet(c, -phi);
        comet.setColorAt(0, colour::withOpacity(kEmerald, 0));
        comet.setColorAt(1 - kSweepDeg / 360, QColor::fromRgba(kEmerald));
        comet.setColorAt(1, colour::withOpacity(kEmerald, 0));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(comet), 2.4 * unit, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(c.x() - a, c.y() - a, 2 * a, 2 * a), int(-phi * 16), int(-kSweepDeg * 16));
    }

    // One bead and its halo.
    void paintBead(QPainter& p, QPointF at, double unit)
    {
        p.setPen(Qt::NoPen);
        QColor solid = QColor::fromRgba(kEmerald);
        solid.setAlpha(230);
        p.setBrush(solid);
        p.drawEllipse(at, 3.2 * unit, 3.2 * unit);
        QColor halo = QColor::fromRgba(kEmerald);
        halo.setAlpha(46);
        p.setBrush(halo);
        p.drawEllipse(at, 7 * unit, 7 * unit);
    }

    // The three beads on the outer ring, the first at `phi`.
    void paintRingBeads(QPainter& p, const RingGeometry& g, double phi, double unit)
    {
        for (int i = 0; i < 3; ++i) {
            const double th = (phi + 120 * i) * M_PI / 180;
            paintBead(p, QPointF(g.c.x() + g.a * std::cos(th), g.c.y() + g.a * std::sin(th)), unit);
        }
    }

    // The short arc on the inner ring, starting at `start`.
    void paintRingCounter(QPainter& p, const RingGeometry& g, double start, double unit)
    {
        const double b = g.b;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour::withOpacity(kCyan, 0.75), 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(g.c.x() - b, g.c.y() - b, 2 * b, 2 * b), int(-start * 16), int(-72 * 16));
    }
}  // namespace

void paintScanRing(QPainter& p, QSizeF size, double t, bool dark, double unit)
{
    const RingGeometry g = ringGeometry(size, unit);
    paintRingStill(p, g, dark, unit);
    paintRingComet(p, g, ringSweepStartDeg(t), unit);
    paintRingCounter(p, g, ringCounterStartDeg(t), unit);
    paintRingBeads(p, g, ringSweepStartDeg(t), unit);
}

void paintScanBorder(QPainter& p, const QRectF& box, double radius, double t, bool dark, double unit)
{
    const QRectF r = box.adjusted(0.7 * unit, 0.7 * unit, -0.7 * unit, -0.7 * unit);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::withOpacity(kEmerald, dark ? 0.3 : 0.26), 1.3 * unit));
    p.drawPath(path);
    // Clockwise stops 0, 0.72, 0.85, 1 mirrored into Qt's counter-clockwise gradient.
    QConicalGradient streak(r.center(), -360.0 * t);
    streak.setColorAt(0, colour::withOpacity(kEmerald, 0));
    streak.setColorAt(0.15, colour::withOpacity(kCyan, 0.95));
    streak.setColorAt(0.28, colour::withOpacity(kEmerald, 0));
    streak.setColorAt(1, colour::withOpacity(kEmerald, 0));
    p.setPen(QPen(QBrush(streak), 1.9 * unit));
    p.drawPath(path);
}

// ---------------------------------------------------------------- aurora backdrop

namespace {
    constexpr int kAuroraDownscale = 8;  // the gradients are smooth: drawn small, scaled up
}

RetailAuroraBackdrop::RetailAuroraBackdrop(bool dark, QWidget* parent)
    : QWidget(parent), _dark(dark), _c(new Driver(kAuroraMs, Driver::Repeat, this, kFrameMs))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_c, &Driver::ticked, this, [this] { frame(); });
}

void RetailAuroraBackdrop::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    // Both layers are drawn again once, in the other palette; the driver runs on.
    _stale = true;
    _grid = QImage();
    update();
}

void RetailAuroraBackdrop::frame()
{
    // The lights drift slowly: they are drawn again on every few frames; in
    // between only the rows of the scan band (where it was and where it is) are.
    QRegion region;
    if (++_frames % kLightsEvery == 0 || _stale) {
        _stale = true;
        region = rect();
    } else {
        const double dpr = devicePixelRatioF();
        const auto [top, rows] = bandRows(_c->value());
        if (top == _bandTop && rows == _bandRows)
            return;
        for (auto [y, n] : {std::pair{_bandTop, _bandRows}, std::pair{top, rows}})
            if (n > 0)
                region += QRect(0, int(std::floor(y / dpr)), width(), int(std::ceil(n / dpr)) + 1);
    }
    if (_quiet && _quiet->isVisible()) {
        // Only the part of it on screen: a card scrolled partly out of its
        // view leaves what now stands there (the showcase band) to the frames.
        const QPoint at = _quiet->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
        region -= _quiet->visibleRegion().translated(at);
    }
    if (!region.isEmpty())
        update(region);
}

std::pair<int, int> RetailAuroraBackdrop::bandRows(double t) const
{
    const double unit = look::dp(1);
    const double dpr = devicePixelRatioF();
    const double top = scanBandTop(t, height() / unit) * unit * dpr;
    const int first = std::max(0, int(std::floor(top)));
    const int end = std::min(int(std::ceil(top + 130 * unit * dpr)), int(height() * dpr));
    return {first, std::max(0, end - first)};
}

namespace {
    // Paints the gradients of `area` into `img` (its size set by the caller).
    void renderAuroraInto(QImage& img, QSizeF full, const QRectF& area, double t, bool dark, bool withBand = true)
    {
        img.fill(Qt::transparent);
        if (area.isEmpty())
            return;
        QPainter p(&img);
        // No antialiasing (every shape fades out before its edge), in bands of
        // fewer rows than Qt's raster engine hands to its thread pool.
        constexpr int kBand = 64;
        for (int y = 0; y < img.height(); y += kBand) {
            p.resetTransform();
            p.setClipRect(QRect(0, y, img.width(), kBand));
            // Scale to the image's exact size: with 1/downscale a width that is not a
            // multiple of it would leave the last column and row unpainted.
            p.scale(img.width() / area.width(), img.height() / area.height());
            p.translate(-area.topLeft());
            paintAuroraGradients(p, full, t, dark, look::dp(1), withBand);
        }
    }

    // Premultiplied `src` scaled by `cover`/255, over `dst`.
    inline quint32 overCovered(quint32 src, quint32 cover, quint32 dst)
    {
        auto scale = [](quint32 c, quint32 f) {  // each channel · f/255
            quint32 rb = (c & 0x00ff00ffu) * f + 0x00800080u;
            rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            quint32 ag = ((c >> 8) & 0x00ff00ffu) * f + 0x00800080u;
            ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
            return rb | ag;
        };
        const quint32 s = cover >= 255 ? src : scale(src, cover);
        return s + scale(dst, 255 - (s >> 24));
    }

    // a + (b − a)·f/256 on each premultiplied channel.
    inline quint32 mix(quint32 a, quint32 b, quint32 f)
    {
        const quint32 g = 256 - f;
        const quint32 rb = (((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
        const quint32 ag = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
        return rb | ag;
    }

// Whole rows a byte at a time, in a form the compiler turns into vector
// instructions: a frame's rows cost a fifth of what they did pixel by pixel
// (and half as much again with the wider vectors of processors that have them).
#if defined(__GNUC__) && !defined(__clang__)
#define AURORA_ROWS __attribute__((optimize("tree-vectorize"), target_clones("avx2", "default")))
#else
#define AURORA_ROWS
#endif

    // out = a + (b − a)·f/256, each channel (as mix()).
    AURORA_ROWS void mixRow(const quint32* __restrict a, const quint32* __restrict b, quint32* __restrict out, int n,
                            quint32 f)
    {
        const auto* pa = reinterpret_cast<const quint8*>(a);
        const auto* pb = reinterpret_cast<const quint8*>(b);
        auto* po = reinterpret_cast<quint8*>(out);
        const quint16 g = quint16(256 - f), k = quint16(f);
        for (int i = 0; i < 4 * n; ++i)
            po[i] = quint8((quint16(pa[i]) * g + quint16(pb[i]) * k) >> 8);
    }

    // A premultiplied colour over each pixel of a row (as overCovered() at full
    // cover), sixteen bytes at a time.
    AURORA_ROWS void overRow(quint32* __restrict out, int n, quint32 colour)
    {
        quint8 c[16];
        for (int i = 0; i < 16; ++i)
            c[i] = quint8(colour >> (8 * (i & 3)));
        const quint16 keep = quint16(255 - (colour >> 24));
        auto* po = reinterpret_cast<quint8*>(out);
        auto over = [keep](quint8 dst, quint8 src) {
            const quint16 t = quint16(dst * keep + 128);
            return quint8(src + ((t + (t >> 8)) >> 8));
        };
        const int bytes = 4 * n;
        int i = 0;
        for (; i + 16 <= bytes; i += 16)
            for (int j = 0; j < 16; ++j)
                po[i + j] = over(po[i + j], c[j]);
        for (; i < bytes; ++i)
            po[i] = over(po[i], c[i & 15]);
    }

    // Where output pixel i of n samples a source of m pixels (pixel centres
    // aligned, as a smooth scaled drawImage does): the left neighbour and the weight
    // of the right one in 1/256.
    void sampleTable(int n, int m, std::vector<int>& index, std::vector<quint32>& weight)
    {
        index.resize(n);
        weight.resize(n);
        for (int i = 0; i < n; ++i) {
            const double s = std::clamp((i + 0.5) * m / n - 0.5, 0.0, double(m - 1));
            const int k = std::min(int(s), std::max(0, m - 2));
            index[i] = k;
            weight[i] = m > 1 ? quint32(std::lround((s - k) * 256)) : 0;
        }
    }

    // Each row of a premultiplied image scaled to `width` (bilinear): the first
    // half of scaling it up, done once per picture of the lights.
    void widenRows(const QImage& src, QImage& wide, int width)
    {
        const int sw = src.width(), sh = src.height();
        if (wide.size() != QSize(width, sh))
            wide = QImage(width, sh, QImage::Format_ARGB32_Premultiplied);
        std::vector<int> xi;
        std::vector<quint32> xf;
        sampleTable(width, sw, xi, xf);
        for (int y = 0; y < sh; ++y) {
            const auto* in = reinterpret_cast<const quint32*>(src.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(wide.scanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] = mix(in[xi[x]], in[std::min(xi[x] + 1, sw - 1)], xf[x]);
        }
    }

    // Rows [y0, y1) of `dst` from the widened rows (the second half of a
    // bilinear scaling), on this thread: the painter's smooth scaling of a whole
    // window is spread over the pool's threads, whose hand-offs cost more than
    // the scaling itself. The grid's pixels are laid over each row, then the
    // band's colour for that row (premultiplied, 0: none).
    void scaleUp(const QImage& wide, QImage& dst, const AuroraGridPixels& grid, int y0, int y1,
                 const std::function<quint32(int)>& bandAt)
    {
        const int sh = wide.height(), dw = dst.width(), dh = dst.height();
        std::vector<int> yi;
        std::vector<quint32> yf;
        sampleTable(dh, sh, yi, yf);
        for (int y = std::max(0, y0); y < std::min(dh, y1); ++y) {
            const auto* a = reinterpret_cast<const quint32*>(wide.constScanLine(yi[y]));
            const auto* b = reinterpret_cast<const quint32*>(wide.constScanLine(std::min(yi[y] + 1, sh - 1)));
            auto* out = reinterpret_cast<quint32*>(dst.scanLine(y));
            mixRow(a, b, out, dw, yf[y]);
            if (size_t(y) + 1 < grid.rowStart.size())
                for (qsizetype k = grid.rowStart[y]; k < grid.rowStart[y + 1]; ++k)
                    out[grid.x[k]] = overCovered(grid.pixel[k], 255, out[grid.x[k]]);
            if (const quint32 band = bandAt(y))
                overRow(out, dw, band);
        }
    }
}  // namespace

QImage RetailAuroraBackdrop::renderArea(const QRectF& area, int downscale) const
{
    const QSize small(std::max(1, int(std::ceil(area.width() / downscale))),
                      std::max(1, int(std::ceil(area.height() / downscale))));
    QImage img(small, QImage::Format_ARGB32_Premultiplied);
    renderAuroraInto(img, size(), area, _c->value(), _dark);
    return img;
}

void RetailAuroraBackdrop::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    look::blitRegion(p, e->region(), currentFrame());
}

RetailAuroraBackdrop* RetailAuroraBackdrop::behind(const QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* a = p->findChild<RetailAuroraBackdrop*>(QString(), Qt::FindDirectChildrenOnly))
            return a;
    return nullptr;
}

QPoint RetailAuroraBackdrop::offsetOf(const QWidget* w) const
{
    return w->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
}

void RetailAuroraBackdrop::paintUnder(QPainter& p, const QWidget* w, const QRegion& region)
{
    const QImage& frame = currentFrame();
    const QPoint at = offsetOf(w);
    p.save();
    p.translate(-at);
    look::blitRegion(p, region.translated(at), frame);
    p.restore();
}

const QImage& RetailAuroraBackdrop::currentFrame()
{
    const qreal dpr = devicePixelRatioF();
    const QSize device = size() * dpr;
    if (_grid.isNull() || _grid.size() != device) {
        _grid = QImage(device, QImage::Format_ARGB32_Premultiplied);
        _grid.setDevicePixelRatio(dpr);
        _grid.fill(Qt::transparent);
        QPainter g(&_grid);
        g.setRenderHint(QPainter::Antialiasing);
        paintAuroraGrid(g, size(), _dark, look::dp(1));
        g.end();
        // Kept as its pixels, row by row: a frame lays them over the lights.
        _gridPixels = AuroraGridPixels();
        _gridPixels.rowStart.reserve(size_t(device.height()) + 1);
        for (int y = 0; y < device.height(); ++y) {
            _gridPixels.rowStart.push_back(qsizetype(_gridPixels.x.size()));
            const auto* line = reinterpret_cast<const quint32*>(_grid.constScanLine(y));
            for (int x = 0; x < device.width(); ++x)
                if (line[x]) {
                    _gridPixels.x.push_back(x);
                    _gridPixels.pixel.push_back(line[x]);
                }
        }
        _gridPixels.rowStart.push_back(qsizetype(_gridPixels.x.size()));
        _stale = true;
    }
    // The frame is composed once per tick; pieces repainted between ticks
    // copy their part of it.
    const double t = _c->value();
    const auto [top, rows] = bandRows(t);
    const double unit = look::dp(1);
    const double bandH = 130 * unit * dpr;
    const double bandTop = scanBandTop(t, height() / unit) * unit * dpr;
    const double peak = _dark ? 0.07 : 0.05;
    const QColor emerald = QColor::fromRgba(kEmerald);
    auto bandAt = [&](int y) -> quint32 {
        // The band's gradient: clear at its edges, `peak` in its middle.
        const double f = (y + 0.5 - bandTop) / bandH;
        if (f <= 0 || f >= 1)
            return 0;
        const double a = peak * (1 - std::abs(2 * f - 1));
        return qPremultiply(qRgba(emerald.red(), emerald.green(), emerald.blue(), int(std::lround(a * 255))));
    };
    if (_stale || _frame.size() != device) {
        const QSize small(std::max(1, int(std::ceil(width() / double(kAuroraDownscale)))),
                          std::max(1, int(std::ceil(height() / double(kAuroraDownscale)))));
        if (_low.size() != small)
            _low = QImage(small, QImage::Format_ARGB32_Premultiplied);
        renderAuroraInto(_low, size(), rect(), t, _dark, false);
        widenRows(_low, _wide, device.width());
        if (_frame.size() != device) {
            // Opaque: copies of it to the screen need no blending.
            _frame = QImage(device, QImage::Format_RGB32);
            _frame.setDevicePixelRatio(dpr);
        }
        scaleUp(_wide, _frame, _gridPixels, 0, device.height(), bandAt);
        _stale = false;
    } else if (top != _bandTop || rows != _bandRows) {
        // The band moved: the rows it left and the rows it took, over the same lights.
        if (_bandRows > 0 && rows > 0 && _bandTop <= top + rows && top <= _bandTop + _bandRows) {
            scaleUp(_wide, _frame, _gridPixels, std::min(_bandTop, top), std::max(_bandTop + _bandRows, top + rows),
                    bandAt);
        } else {
            scaleUp(_wide, _frame, _gridPixels, _bandTop, _bandTop + _bandRows, bandAt);
            scaleUp(_wide, _frame, _gridPixels, top, top + rows, bandAt);
        }
    }
    _bandTop = top;
    _bandRows = rows;
    return _frame;
}

// ---------------------------------------------------------------- showcase

TelemetryChip::TelemetryChip(const QString& icon, const QString& label, bool dark, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(label), _dark(dark)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {
    QFont chipFont() { return look::font(9.5, 900, 1.1); }
}  // namespace

void TelemetryChip::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    _cache.clear();
    update();
}

QSize TelemetryChip::sizeHint() const
{
    const QFontMetricsF fm(chipFont());
    const double w = look::dp(13 + 13 + 6 + 13) + fm.horizontalAdvance(_label);
    const double h = look::dp(16) + std::max(look::dp(13), fm.height());
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void TelemetryChip::paintEvent(QPaintEvent* e)
{
    QPainter out(this);
    _cache.paint(this, out, e->region(), [this](QPainter& p) {
        const double u = look::dp(1);
        const QRectF r = QRectF(rect()).adjusted(0.5 * u, 0.5 * u, -0.5 * u, -0.5 * u);
        QPainterPath path;
        const double rad = std::min(30 * u, r.height() / 2);
        path.addRoundedRect(r, rad, rad);
        p.fillPath(path, colour::withOpacity(0xFFFFFFFF, _dark ? 0.05 : 0.65));
        p.setPen(QPen(colour::withOpacity(kEmerald, 0.28), u));
        p.drawPath(path);
        const QRectF icon(13 * u, (height() - 13 * u) / 2, 13 * u, 13 * u);
        icons::paint(p, icon, _icon, QColor::fromRgba(kEmerald));
        p.setFont(chipFont());
        p.setPen(_dark ? colour::withOpacity(0xFFFFFFFF, 0.7) : QColor::fromRgba(0xFF0F5132));
        p.drawText(QRectF(icon.right() + 6 * u, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    });
}

namespace {
    constexpr int kRetailArcSectors = ArcSectors::kCount;
    using RetailArcSectors = ArcSectors;
    using RetailArcMarks = std::array<bool, kRetailArcSectors>;

    inline int retailArcSector(double turns)
    {
        turns -= std::floor(turns);
        return std::min(kRetailArcSectors - 1, int(turns * kRetailArcSectors));
    }

    // Sorts `pixels` by sector (`turnsOf`: a pixel's angle in turns) and
    // notes where each sector's pixels are (`pointOf`: its device pixel).
    template <class Pixel, class Turns, class Point>
    RetailArcSectors retailArcSort(std::vector<Pixel>& pixels, Turns turnsOf, Point pointOf)
    {
        std::stable_sort(pixels.begin(), pixels.end(), [&](const Pixel& a, const Pixel& b) {
            return retailArcSector(turnsOf(a)) < retailArcSector(turnsOf(b));
        });
        RetailArcSectors s;
        size_t i = 0;
        for (int k = 0; k < kRetailArcSectors; ++k) {
            s.begin[k] = i;
            for (; i < pixels.size() && retailArcSector(turnsOf(pixels[i])) == k; ++i)
                s.box[k] |= QRect(pointOf(pixels[i]), QSize(1, 1));
        }
        s.begin[kRetailArcSectors] = pixels.size();
        return s;
    }

    // Marks the sectors that a span of `length` turns from `from` touches,
    // with one more at each end.
    void retailArcMark(RetailArcMarks& marks, double from, double length)
    {
        const int first = int(std::floor(from * kRetailArcSectors)) - 1;
        const int last =
            std::min(int(std::floor((from + length) * kRetailArcSectors)) + 1, first + kRetailArcSectors - 1);
        for (int k = first; k <= last; ++k)
            marks[size_t(((k % kRetailArcSectors) + kRetailArcSectors) % kRetailArcSectors)] = true;
    }

    // The marked sectors' bounds in widget pixels, as a few rectangles: the
    // boxes of neighbouring sectors are joined while that adds little area
    // (a region of many small pieces costs more to clip to than it saves).
    QRegion retailArcRegion(const RetailArcSectors& s, const RetailArcMarks& marks, qreal dpr)
    {
        const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        QRegion region;
        QRect run;
        qint64 parts = 0;
        int from = 0;  // a sector where no run goes on, so that one round the zero angle stays whole
        while (from < kRetailArcSectors && marks[size_t(from)])
            ++from;
        for (int i = 0; i < kRetailArcSectors; ++i) {
            const auto k = size_t((from + i) % kRetailArcSectors);
            const QRect& b = s.box[k];
            if (!marks[k] || b.isEmpty()) {
                region += run;
                run = QRect();
                parts = 0;
                continue;
            }
            const QRect box(QPoint(int(std::floor(b.left() / dpr)) - 1, int(std::floor(b.top() / dpr)) - 1),
                            QPoint(int(std::ceil((b.right() + 1) / dpr)), int(std::ceil((b.bottom() + 1) / dpr))));
            const QRect joined = run | box;
            if (!run.isEmpty() && area(joined) > 2 * (parts + area(box)) + 256) {
                region += run;
                run = box;
                parts = area(box);
            } else {
                run = joined;
                parts += area(box);
            }
        }
        return region + run;
    }
}  // namespace

ScanRing::ScanRing(bool dark, double side, double iconSize, QWidget* parent)
    : QWidget(parent), _dark(dark), _icon(iconSize), _c(new Driver(kShowcaseRingMs, Driver::Repeat, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(look::dpSize(side, side));
    connect(_c, &Driver::ticked, this, [this] { updateArcs(); });
}

void ScanRing::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    _still = QImage();
    _updatedAt = -1;
    update();
}

namespace {
    // How much of a device pixel a stroke of `width` covers whose middle runs `d` from its centre.
    inline double ringStrokeCover(double d, double width) { return std::clamp(width / 2 + 0.5 - d, 0.0, 1.0); }

    // How far a pixel lies from an arc of radius `r` running clockwise from
    // `from` over `sweep` degrees (round ends), by its place on the ring.
    inline double ringArcDistance(float x, float y, float radius, float angle, double r, double from, double sweep,
                                  QPointF head, QPointF tail)
    {
        double along = angle - from;
        along -= 360 * std::floor(along / 360);
        if (along <= sweep)
            return std::abs(radius - r);
        // Well away from both ends: far enough for any stroke.
        if (std::min(along - sweep, 360 - along) * r * (M_PI / 180) > r * 0.1 + 8)
            return 1e9;
        const double dt = (x - tail.x()) * (x - tail.x()) + (y - tail.y()) * (y - tail.y());
        const double dh = (x - head.x()) * (x - head.x()) + (y - head.y()) * (y - head.y());
        return std::sqrt(std::min(dt, dh));
    }
}  // namespace

void ScanRing::prepare(qreal dpr)
{
    const double u = look::dp(1);
    const RingGeometry g = ringGeometry(size(), u);
    _still = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    _still.setDevicePixelRatio(dpr);
    _still.fill(Qt::transparent);
    {
        QPainter p(&_still);
        p.setRenderHint(QPainter::Antialiasing);
        paintRingStill(p, g, _dark, u);
        const double s = _icon * u;
        icons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), QStringLiteral("point_of_sale"),
                     QColor::fromRgba(kEmerald));
    }
    _frame = _still.copy();
    _frame.setDevicePixelRatio(dpr);
    for (QImage& b : _beads)
        b = QImage();
    // The pixels each arc may cover: a band round its ring.
    _outer.clear();
    _inner.clear();
    const QPointF c = g.c * dpr;
    const double reach = 2.5 * u * dpr;
    for (int y = 0; y < _still.height(); ++y)
        for (int x = 0; x < _still.width(); ++x) {
            const double dx = x + 0.5 - c.x(), dy = y + 0.5 - c.y();
            const double radius = std::hypot(dx, dy);
            double angle = std::atan2(dy, dx) * 180 / M_PI;
            if (angle < 0)
                angle += 360;
            const RingPixel px{qsizetype(y) * _still.bytesPerLine() / 4 + x, float(dx), float(dy), float(radius),
                               float(angle)};
            if (std::abs(radius - g.a * dpr) <= reach)
                _outer.push_back(px);
            else if (std::abs(radius - g.b * dpr) <= reach)
                _inner.push_back(px);
        }
    const auto turns = [](const RingPixel& px) { return px.angle / 360.0; };
    const auto point = [c](const RingPixel& px) {
        return QPoint(int(std::floor(px.x + c.x())), int(std::floor(px.y + c.y())));
    };
    _outerSectors = retailArcSort(_outer, turns, point);
    _innerSectors = retailArcSort(_inner, turns, point);
    _composedAt = -1;
}

void ScanRing::markArcs(double t, RetailArcMarks& outer, RetailArcMarks& inner) const
{
    // An arc's round end reaches past it by at most what ringArcDistance() looks at.
    const qreal dpr = _still.isNull() ? devicePixelRatioF() : _still.devicePixelRatio();
    const RingGeometry g = ringGeometry(size(), look::dp(1));
    const auto reach = [](double r) { return (0.1 * r + 8) / std::max(1.0, r) * 180 / M_PI; };
    const double ra = reach(g.a * dpr), rb = reach(g.b * dpr);
    retailArcMark(outer, (ringSweepStartDeg(t) - ra) / 360, (0.62 * 180 + 2 * ra) / 360);
    retailArcMark(inner, (ringCounterStartDeg(t) - rb) / 360, (72 + 2 * rb) / 360);
}

QRegion ScanRing::arcsRegion(double t) const
{
    RetailArcMarks outer{}, inner{};
    markArcs(t, outer, inner);
    const qreal dpr = _still.devicePixelRatio();
    QRegion r = retailArcRegion(_outerSectors, outer, dpr) + retailArcRegion(_innerSectors, inner, dpr);
    // The beads and their halos, drawn over the rings.
    const double u = look::dp(1);
    const RingGeometry g = ringGeometry(size(), u);
    const double reach = 7 * u + 1;
    for (int i = 0; i < 3; ++i) {
        const double th = (ringSweepStartDeg(t) + 120 * i) * M_PI / 180;
        const QPointF bead(g.c.x() + g.a * std::cos(th), g.c.y() + g.a * std::sin(th));
        r += QRectF(bead.x() - reach, bead.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    return r;
}

void ScanRing::updateArcs()
{
    const double t = _c->value();
    if (_still.isNull() || _updatedAt < 0) {
        update();
        _lastArcs = QRegion();
    } else {
        if (_lastArcs.isEmpty())
            _lastArcs = arcsRegion(_updatedAt);
        const QRegion now = arcsRegion(t);
        update(_lastArcs + now);
        _lastArcs = now;
    }
    _updatedAt = t;
}

const QImage& ScanRing::beadSprite(int fx, int fy)
{
    // A bead on a device pixel grid offset by a quarter pixel at most: drawn
    // as a picture at whole pixels, it stands where the drawn circles would.
    QImage& img = _beads[fy * 4 + fx];
    if (!img.isNull())
        return img;
    const qreal dpr = _still.devicePixelRatio();
    const double u = look::dp(1) * dpr;
    const int half = int(std::ceil(7 * u)) + 2;
    img = QImage(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintBead(p, QPointF(half + fx / 4.0, half + fy / 4.0), u);
    p.end();
    img.setDevicePixelRatio(dpr);
    return img;
}

void ScanRing::paintBeads(QPainter& p, double t)
{
    const qreal dpr = _still.devicePixelRatio();
    const RingGeometry g = ringGeometry(size(), look::dp(1));
    const double phi = ringSweepStartDeg(t);
    for (int i = 0; i < 3; ++i) {
        const double th = (phi + 120 * i) * M_PI / 180;
        // The bead's centre in device pixels, split into a whole pixel and a quarter.
        const double x = (g.c.x() + g.a * std::cos(th)) * dpr, y = (g.c.y() + g.a * std::sin(th)) * dpr;
        const int qx = int(std::lround(x * 4)), qy = int(std::lround(y * 4));
        const int px = int(std::floor(qx / 4.0)), py = int(std::floor(qy / 4.0));
        const QImage& sprite = beadSprite(qx - 4 * px, qy - 4 * py);
        const int half = sprite.width() / 2;
        p.drawImage(QPointF(px - half, py - half) / dpr, sprite);
    }
}

void ScanRing::compose(double t)
{
    // Each tick only recolours the pixels round the rings: the comet (its
    // colour by its conical gradient, round ends) on the outer one, the
    // short cyan arc on the inner one.
    const qreal dpr = _still.devicePixelRatio();
    const double u = look::dp(1) * dpr;
    const RingGeometry g = ringGeometry(size(), look::dp(1));
    const double a = g.a * dpr, b = g.b * dpr;
    const auto* still = reinterpret_cast<const quint32*>(_still.constBits());
    auto* out = reinterpret_cast<quint32*>(_frame.bits());
    auto ends = [](double r, double from, double sweep) {
        const double t0 = from * M_PI / 180, t1 = (from + sweep) * M_PI / 180;
        return std::pair{QPointF(r * std::cos(t0), r * std::sin(t0)), QPointF(r * std::cos(t1), r * std::sin(t1))};
    };
    // The comet: clear at its tail, full emerald at its head and past it.
    constexpr double kSweep = 0.62 * 180;
    const double phi = int(ringSweepStartDeg(t) * 16) / 16.0;
    const auto [tail, head] = ends(a, phi, kSweep);
    const QColor emerald = QColor::fromRgba(kEmerald);
    // Only the sectors the arcs left or entered since the last composition.
    RetailArcMarks outerMarks{}, innerMarks{};
    if (_composedAt >= 0)
        markArcs(_composedAt, outerMarks, innerMarks);
    markArcs(t, outerMarks, innerMarks);
    const auto marked = [](const std::vector<RingPixel>& all, const ArcSectors& sectors, const RetailArcMarks& marks,
                           auto&& each) {
        for (int k = 0; k < ArcSectors::kCount; ++k)
            if (marks[size_t(k)])
                for (size_t i = sectors.begin[size_t(k)]; i < sectors.begin[size_t(k) + 1]; ++i)
                    each(all[i]);
    };
    marked(_outer, _outerSectors, outerMarks, [&](const RingPixel& px) {
        const double cover =
            ringStrokeCover(ringArcDistance(px.x, px.y, px.radius, px.angle, a, phi, kSweep, head, tail), 2.4 * u);
        quint32 colour = still[px.offset];
        if (cover > 0) {
            double along = px.angle - phi;
            along -= 360 * std::floor(along / 360);
            // Qt's gradient runs counter-clockwise: position 1 at the tail, 1 − sweep/360 at the head.
            const double pos = along == 0 ? 0 : 1 - along / 360;
            const double stop = 1 - kSweep / 360;
            const double alpha = pos <= stop ? pos / stop : (1 - pos) / (1 - stop);
            const int a8 = int(std::lround(255 * alpha * cover));
            if (a8 > 0)
                colour =
                    overCovered(qPremultiply(qRgba(emerald.red(), emerald.green(), emerald.blue(), a8)), 255, colour);
        }
        out[px.offset] = colour;
    });
    // The inner arc, 72 degrees of cyan at 0.75.
    const double start = int(ringCounterStartDeg(t) * 16) / 16.0;
    const auto [from, to] = ends(b, start, 72);
    const QColor cyan = QColor::fromRgba(kCyan);
    marked(_inner, _innerSectors, innerMarks, [&](const RingPixel& px) {
        const double cover =
            ringStrokeCover(ringArcDistance(px.x, px.y, px.radius, px.angle, b, start, 72, to, from), 1.6 * u);
        quint32 colour = still[px.offset];
        const int a8 = int(std::lround(255 * 0.75 * cover));
        if (a8 > 0)
            colour = overCovered(qPremultiply(qRgba(cyan.red(), cyan.green(), cyan.blue(), a8)), 255, colour);
        out[px.offset] = colour;
    });
    _composedAt = t;
}

void ScanRing::paintEvent(QPaintEvent* e)
{
    const qreal dpr = devicePixelRatioF();
    if (_still.isNull() || _still.size() != size() * dpr || _still.devicePixelRatio() != dpr)
        prepare(dpr);
    const double t = _c->value();
    if (t != _composedAt)
        compose(t);
    QPainter p(this);
    look::blitRegion(p, e->region(), _frame);
    paintBeads(p, t);
}

namespace {
    // "RETAIL POS": white letters multiplied by an emerald-to-cyan gradient.
    class GradientTitle : public QWidget {
    public:
        GradientTitle(const QString& text, const QFont& font, QWidget* parent)
            : QWidget(parent), _text(text), _font(font)
        {
            const QFontMetricsF fm(font);
            setFixedSize(int(std::ceil(fm.horizontalAdvance(text))) + 2, int(std::ceil(fm.height() * 1.05)));
        }

    protected:
        void paintEvent(QPaintEvent* e) override
        {
            QPainter out(this);
            _cache.paint(this, out, e->region(), [this](QPainter& p) {
                QLinearGradient g(0, 0, width(), 0);
                g.setColorAt(0, QColor::fromRgba(kEmerald));
                g.setColorAt(1, QColor::fromRgba(kCyan));
                p.setFont(_font);
                p.setPen(QPen(QBrush(g), 1));
                p.drawText(rect(), Qt::AlignCenter, _text);
            });
        }

    private:
        QString _text;
        QFont _font;
        PaintCache _cache;
    };

    // A centred line of static text, drawn once (again after a change of colour).
    class Caption : public QLabel {
    public:
        using QLabel::QLabel;

    protected:
        void changeEvent(QEvent* e) override
        {
            if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange)
                _cache.clear();
            QLabel::changeEvent(e);
        }
        void paintEvent(QPaintEvent* e) override
        {
            QPainter out(this);
            _cache.paint(this, out, e->region(), [this](QPainter& p) {
                p.setFont(font());
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
            });
        }

    private:
        PaintCache _cache;
    };

    // Chips in centred rows, `gap` apart and between rows, wrapping when the
    // width runs out.
    class CentredWrap : public QWidget {
    public:
        CentredWrap(int gap, QWidget* parent) : QWidget(parent), _gap(gap)
        {
            QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
            sp.setHeightForWidth(true);
            setSizePolicy(sp);
        }
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int w) const override { return place(w, false); }
        QSize sizeHint() const override
        {
            int w = 0;
            for (QWidget* c : chips())
                w += (w > 0 ? _gap : 0) + c->sizeHint().width();
            return {w, heightForWidth(w)};
        }
        QSize minimumSizeHint() const override
        {
            int w = 0;
            for (QWidget* c : chips())
                w = std::max(w, c->sizeHint().width());
            return {w, heightForWidth(w)};
        }

    protected:
        void resizeEvent(QResizeEvent*) override { place(width(), true); }

    private:
        QList<QWidget*> chips() const { return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }
        int place(int w, bool apply) const
        {
            const QList<QWidget*> all = chips();
            int y = 0;
            for (int i = 0; i < all.size();) {
                // One row: as many chips as fit (at least one).
                int j = i, rowW = 0, rowH = 0;
                while (j < all.size()) {
                    const int cw = all[j]->sizeHint().width();
                    if (j > i && rowW + _gap + cw > w)
                        break;
                    rowW += (j > i ? _gap : 0) + cw;
                    rowH = std::max(rowH, all[j]->sizeHint().height());
                    ++j;
                }
                if (apply) {
                    int x = (w - rowW) / 2;
                    for (int k = i; k < j; ++k) {
                        const QSize cs = all[k]->sizeHint();
                        all[k]->setGeometry(x, y + (rowH - cs.height()) / 2, cs.width(), cs.height());
                        x += cs.width() + _gap;
                    }
                }
                y += rowH + (j < all.size() ? _gap : 0);
                i = j;
            }
            return y;
        }
        int _gap;
    };

    void styleCaption(QWidget* l, bool dark)
    {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, dark ? colour::withOpacity(0xFFFFFFFF, 0.6) : QColor::fromRgba(0xFF5A6E67));
        l->setPalette(pal);
    }

    QLabel* caption(const QString& text, const QFont& font, bool dark, QWidget* parent)
    {
        auto* l = new Caption(text, parent);
        l->setFont(font);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        styleCaption(l, dark);
        return l;
    }
}  // namespace

RetailShowcasePanel::RetailShowcasePanel(bool dark, bool compact, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto v = [compact](double c, double n) { return compact ? c : n; };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(v(16, 40), 0, v(16, 40), 0));
    col->setSpacing(0);
    col->addStretch(1);
    _ring = new ScanRing(dark, v(96, 210), v(34, 66), this);
    col->addWidget(_ring, 0, Qt::AlignHCenter);
    col->addSpacing(look::dpi(v(12, 30)));
    col->addWidget(new GradientTitle(QStringLiteral("RETAIL POS"), look::font(v(20, 38), 900, v(4, 8)), this), 0,
                   Qt::AlignHCenter);
    if (!compact) {
        col->addSpacing(look::dpi(10));
        _captions << caption(QStringLiteral("Bags · Boxes · Kilos · Tablets — counted right, every sale."),
                             look::font(12.5, 600, 0.4), dark, this);
        col->addWidget(_captions.last());
        col->addSpacing(look::dpi(30));
        auto* chips = new CentredWrap(look::dpi(10), this);
        chips->setObjectName(QStringLiteral("showcase-chips"));
        new TelemetryChip(QStringLiteral("inventory_2"), QStringLiteral("LIVE STOCK"), dark, chips);
        new TelemetryChip(QStringLiteral("cloud_off"), QStringLiteral("OFFLINE READY"), dark, chips);
        new TelemetryChip(QStringLiteral("receipt_long"), QStringLiteral("THERMAL BILLING"), dark, chips);
        col->addWidget(chips);
    } else {
        col->addSpacing(look::dpi(6));
        _captions << caption(QStringLiteral("RETAIL EDITION"), look::font(8.5, 800, 2.6), dark, this);
        col->addWidget(_captions.last());
    }
    col->addStretch(1);
}

void RetailShowcasePanel::setDark(bool dark)
{
    _ring->setDark(dark);
    for (QWidget* c : _captions)
        styleCaption(c, dark);
    for (TelemetryChip* chip : findChildren<TelemetryChip*>())
        chip->setDark(dark);
}

// ---------------------------------------------------------------- scan border

namespace {
    // The streak's colours along its gradient, premultiplied, from Qt's own
    // interpolation of the stops.
    std::vector<quint32> streakTable()
    {
        constexpr int kSteps = 1024;
        QLinearGradient g(0, 0, kSteps, 0);
        g.setColorAt(0, colour::withOpacity(kEmerald, 0));
        g.setColorAt(0.15, colour::withOpacity(kCyan, 0.95));
        g.setColorAt(0.28, colour::withOpacity(kEmerald, 0));
        g.setColorAt(1, colour::withOpacity(kEmerald, 0));
        QImage img(kSteps, 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter(&img).fillRect(img.rect(), g);
        const auto* px = reinterpret_cast<const quint32*>(img.constScanLine(0));
        return std::vector<quint32>(px, px + kSteps);
    }

}  // namespace

// The still stroke is drawn once per size and brightness; each tick only
// recolours the pixels the streak's stroke covers, by their angle round the
// centre, as Qt's conical gradient would.
class ScanBorder::Overlay : public QWidget {
public:
    Overlay(bool dark, Driver* driver, QWidget* parent) : QWidget(parent), _dark(dark), _c(driver)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool isDark() const { return _dark; }
    void setDark(bool dark)
    {
        _dark = dark;
        _base = QImage();
        _updatedAt = -1;
        update();
    }
    // Only the sectors of the border the streak left and entered: the card
    // under it is not repainted whole.
    void updateBand()
    {
        const double t = _c->value();
        const double was = std::exchange(_updatedAt, t);
        if (!_base.isNull() && _base.size() == size() * devicePixelRatioF() && was >= 0) {
            RetailArcMarks marks{};
            markStreak(marks, was);
            markStreak(marks, t);
            update(retailArcRegion(_sectors, marks, _base.devicePixelRatio()));
            return;
        }
        const int edge = look::dpi(3);
        const int corner = look::dpi(26);
        QRegion band = QRegion(rect()) - QRegion(rect().adjusted(edge, edge, -edge, -edge));
        const QRect r = rect();
        band += QRect(r.topLeft(), QSize(corner, corner));
        band += QRect(QPoint(r.right() - corner + 1, r.top()), QSize(corner, corner));
        band += QRect(QPoint(r.left(), r.bottom() - corner + 1), QSize(corner, corner));
        band += QRect(QPoint(r.right() - corner + 1, r.bottom() - corner + 1), QSize(corner, corner));
        update(band);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const qreal dpr = devicePixelRatioF();
        if (_base.isNull() || _base.size() != size() * dpr)
            prepare(dpr);
        const double t = _c->value();
        if (t != _drawnAt) {
            compose(t);
            _drawnAt = t;
        }
        QPainter p(this);
        look::blitRegion(p, e->region(), _frame);
    }

private:
    struct BandPixel {
        qsizetype offset;  // in pixels from the image's start
        float pos;         // the gradient position at t = 0
        quint32 cover;     // 0..255
    };

    void prepare(qreal dpr)
    {
        const double u = look::dp(1);
        const QRectF box = QRectF(rect()).adjusted(0.7 * u, 0.7 * u, -0.7 * u, -0.7 * u);
        const double radius = look::dp(26);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        auto stroke = [&](QImage& img, const QPen& pen) {
            img = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(pen);
            p.drawPath(path);
        };
        stroke(_base, QPen(colour::withOpacity(kEmerald, _dark ? 0.3 : 0.26), 1.3 * u));
        QImage mask;
        stroke(mask, QPen(Qt::white, 1.9 * u));
        _frame = _base.copy();
        _frame.setDevicePixelRatio(dpr);
        _band.clear();
        const QPointF c = box.center() * dpr;
        for (int y = 0; y < mask.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                const quint32 cover = line[x] >> 24;
                if (!cover)
                    continue;
                const double angle = std::atan2(y + 0.5 - c.y(), x + 0.5 - c.x());
                double pos = 1 - angle / (2 * M_PI);
                pos -= std::floor(pos);
                _band.push_back({qsizetype(y) * mask.bytesPerLine() / 4 + x, float(pos), cover});
            }
        }
        const qsizetype stride = mask.bytesPerLine() / 4;
        _sectors = retailArcSort(
            _band, [](const BandPixel& b) { return double(b.pos); },
            [stride](const BandPixel& b) { return QPoint(int(b.offset % stride), int(b.offset / stride)); });
        if (_table.empty())
            _table = streakTable();
        _drawnAt = -1;
    }

    // The streak at `t` colours the pixels whose position at 0 lies in (−t, 0.28 − t].
    static void markStreak(RetailArcMarks& marks, double t) { retailArcMark(marks, -t, kStreakSpan); }
    static constexpr double kStreakSpan = 0.28;

    void compose(double t)
    {
        const auto* base = reinterpret_cast<const quint32*>(_base.constBits());
        auto* out = reinterpret_cast<quint32*>(_frame.bits());
        const int n = int(_table.size());
        // Only the sectors the streak left or entered since the last composition.
        RetailArcMarks marks{};
        if (_drawnAt >= 0)
            markStreak(marks, _drawnAt);
        markStreak(marks, t);
        // The gradient starts at −360·t degrees: positions move on by t.
        for (int k = 0; k < kRetailArcSectors; ++k) {
            if (!marks[size_t(k)])
                continue;
            for (size_t i = _sectors.begin[size_t(k)]; i < _sectors.begin[size_t(k) + 1]; ++i) {
                const BandPixel& b = _band[i];
                double pos = b.pos + t;
                pos -= std::floor(pos);
                const quint32 colour = _table[std::min(n - 1, int(pos * n))];
                out[b.offset] = colour ? overCovered(colour, b.cover, base[b.offset]) : base[b.offset];
            }
        }
    }

    bool _dark;
    Driver* _c;
    QImage _base;   // the still stroke
    QImage _frame;  // the still stroke with the streak over it
    std::vector<BandPixel> _band;
    ArcSectors _sectors;
    std::vector<quint32> _table;
    double _drawnAt = -1;
    double _updatedAt = -1;  // the value the last repaint asked for showed
};

ScanBorder::ScanBorder(QWidget* child, bool dark, QWidget* parent)
    : QWidget(parent), _child(child), _c(new Driver(kScanBorderMs, Driver::Repeat, this))
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) {
        l->addWidget(child);
        child->installEventFilter(this);
    }
    _overlay = new Overlay(dark, _c, this);
    _overlay->raise();
    connect(_c, &Driver::ticked, _overlay, [this] { _overlay->updateBand(); });
}

bool ScanBorder::isDark() const { return _overlay->isDark(); }

void ScanBorder::setDark(bool dark)
{
    if (dark != _overlay->isDark())
        _overlay->setDark(dark);
}

bool ScanBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _child && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        _overlay->setGeometry(_child->geometry());
        _overlay->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- live dot

LivePulseDot::LivePulseDot(QWidget* parent)
    : QWidget(parent), _c(new Driver(kPulseMs, Driver::BackAndForth, this, kBreathFrameMs))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    connect(_c, &Driver::ticked, this, [this] { update(); });
}

QSize LivePulseDot::sizeHint() const { return look::dpSize(7 + 2 * 8, 7 + 2 * 8); }

void LivePulseDot::paintEvent(QPaintEvent* e)
{
    // Drawn once at full strength; the pulse only sets how strongly it shows.
    QPainter out(this);
    out.setOpacity(pulseOpacity(_c->value()));
    _face.paint(this, out, e->region(), [this](QPainter& p) {
        const double u = look::dp(1);
        const QPointF c(width() / 2.0, height() / 2.0);
        paintDotGlow(p, c, 4.5 * u, 7 * u, colour::withOpacity(kEmerald, 0.55));
        p.setBrush(QColor::fromRgba(kEmerald));
        p.drawEllipse(c, 3.5 * u, 3.5 * u);
    });
}

}  // namespace logindeco
