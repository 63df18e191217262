#include "shell/splash_screen.h"

#include "core/colour.h"
#include "look/app_loader.h"
#include "look/curves.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "look/theme.h"
#include "session/account/shop_session.h"
#include "shell/first_screen.h"
#include "shell/login_decorations.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

using namespace look;

namespace {
int& handOverOverride()
{
    static int ms = 0;
    return ms;
}

// Qt's raster engine hands a fill of more than about 96 spans to its thread
// pool; on the first frames the hand-offs cost more than the pixels. An
// antialiased shape makes up to three spans a row, so large ones are drawn
// in bands of this many device rows.
constexpr int kBandRows = 24;

// A pulse ring at its largest (scale 2): a red circle 148 dp across drawn
// with a 2 dp pen, 150 dp overall; every scale of it is this picture scaled.
constexpr double kRingMaxScale = 2.0;
const QImage& pulseRing(qreal dpr)
{
    static QImage ring;
    static qreal ringDpr = 0;
    static double ringUnit = 0;
    if (ring.isNull() || ringDpr != dpr || ringUnit != dp(1)) {
        const double side = dp(150) * kRingMaxScale;
        ring = QImage(QSizeF(side * dpr, side * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        ring.setDevicePixelRatio(dpr);
        ring.fill(Qt::transparent);
        QPainter r(&ring);
        r.setRenderHint(QPainter::Antialiasing);
        r.setPen(QPen(colour::argb(0xFFF44336), dp(2) * kRingMaxScale));
        r.setBrush(Qt::NoBrush);
        const double inset = dp(1) * kRingMaxScale;
        for (int y = 0; y < ring.height(); y += kBandRows) {
            r.setClipRect(QRectF(0, y / dpr, side, kBandRows / dpr));
            r.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
        }
        ringDpr = dpr;
        ringUnit = dp(1);
    }
    return ring;
}

// The logo tile, 112 dp, with its border and icon, drawn once per scale (in
// bands of a few rows: its rounded corners make many spans a row).
const QImage& logoTile(qreal dpr)
{
    static QImage tile;
    static qreal tileDpr = 0;
    static double tileUnit = 0;
    if (tile.isNull() || tileDpr != dpr || tileUnit != dp(1)) {
        const double side = dp(112);
        tile = QImage(QSizeF(side * dpr, side * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter t(&tile);
        t.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, side, side);
        const double r = dp(28);
        for (int y = 0; y < tile.height(); y += kBandRows / 4) {
            t.setClipRect(QRectF(0, y / dpr, side, kBandRows / 4 / dpr));
            t.setBrush(LinearGradient::diagonal({colour::argb(0xFFFF5A5F), colour::argb(0xFFE5303B)}).toQt(box));
            t.setPen(QPen(colour::withOpacity(0xFFFFFFFF, 0.35), dp(1.2)));
            t.drawRoundedRect(box.adjusted(dp(0.6), dp(0.6), -dp(0.6), -dp(0.6)), r, r);
            icons::paint(t, QRectF(dp(28), dp(28), dp(56), dp(56)), QStringLiteral("point_of_sale"), Qt::white);
        }
        tileDpr = dpr;
        tileUnit = dp(1);
    }
    return tile;
}

QVariantAnimation* animation(QObject* parent, int ms, int loops)
{
    auto* a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setLoopCount(loops);
    return a;
}

constexpr double kColumnHeight = 260;  // the ring area; the title and loader follow

QFont titleFont() { return look::font(34, 900, 5); }
QFont tagFont() { return look::font(10, 900, 3); }

// The title, a 10 gap and the tag line.
double titleBlockHeight() { return QFontMetricsF(titleFont()).height() + dp(10) + QFontMetricsF(tagFont()).height(); }
}  // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent), _animationController(animation(this, 2000, -1)), _logoIn(animation(this, 700, 1)),
      _titleIn(animation(this, 900, 1)), _loader(new AppLoader(40, this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _logoIn->setEasingCurve(curves::easeOutBack());
    _titleIn->setEasingCurve(curves::easeOutCubic());
    // Only the column moves; the grid and the glows behind it stay put.
    for (auto* a : {_animationController, _logoIn, _titleIn})
        connect(a, &QVariantAnimation::valueChanged, this, [this] { update(movingArea()); });
    if (Navigator::animationsEnabled()) {
        _animationController->start();
        _logoIn->start();
        _titleIn->start();
    } else {
        _logoIn->setCurrentTime(_logoIn->duration());
        _titleIn->setCurrentTime(_titleIn->duration());
    }
    // The hand-over timer runs on; only the motion rests while hidden.
    new logindeco::PauseWhileHidden(this, {_animationController, _logoIn, _titleIn});
    onLookChanged(this, [this] {
        _backdrop = QPixmap();
        layoutLoader();
        update();
    });
    _checkLoginStatus();
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::setHandOverMsForTest(int ms) { handOverOverride() = ms; }
bool SplashScreen::handOverPending() const { return _handOverTimer && _handOverTimer->isActive(); }

void SplashScreen::_checkLoginStatus()
{
    // A token this account cannot open is no session (as at start-up): sign in.
    _hadToken = !ShopSession::storedAuthToken().value_or(QString()).isEmpty();
    _handOverTimer = new QTimer(this);
    _handOverTimer->setSingleShot(true);
    connect(_handOverTimer, &QTimer::timeout, this, [this] { _handOver(); });
    _handOverTimer->start(handOverOverride() > 0 ? handOverOverride() : kHandOverMs);
}

void SplashScreen::_handOver()
{
    Navigator* nav = Navigator::of(this);
    if (!nav || !Navigator::isCurrent(this))
        return;
    if (_hadToken)
        nav->replaceNamed(this, routes::kRetailHome, {{QStringLiteral("initialTab"), 0}}, Transition::standardPage());
    else
        nav->replaceNamed(this, routes::kLogin, {}, Transition::standardPage());
}

void SplashScreen::resizeEvent(QResizeEvent*) { layoutLoader(); }

void SplashScreen::layoutLoader()
{
    _loader->setFixedSize(_loader->sizeHint());
    _loader->move(int((width() - _loader->width()) / 2.0),
                  int(columnTop() + dp(kColumnHeight) + titleBlockHeight() + dp(46)));
}

double SplashScreen::columnTop() const
{
    // Column: the 260 ring area, the title block, a 46 gap, the loader; centred vertically.
    const double total = dp(kColumnHeight) + titleBlockHeight() + dp(46) + dp(40);
    return (height() - total) / 2;
}

QRect SplashScreen::movingArea() const
{
    if (_logoIn->state() != QAbstractAnimation::Running && _titleIn->state() != QAbstractAnimation::Running) {
        // Only the pulse rings move on: the square they grow in (twice 150, with their stroke).
        const QPointF c(width() / 2.0, columnTop() + dp(130));
        const double half = dp(155);
        return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    // The rings grow to twice 150 about the tile's centre; the title rises 22 into place.
    const double top = columnTop();
    const double ringTop = top + dp(130) - dp(155);
    const double bottom = top + dp(kColumnHeight) + titleBlockHeight() + dp(22) + dp(4);
    return QRectF(0, std::min(ringTop, top), width(), bottom - std::min(ringTop, top)).toAlignedRect();
}

void SplashScreen::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const bool dark = theme::isDark();
    // The grid and the glows are drawn once per size and brightness.
    const qreal dpr = devicePixelRatioF();
    if (_backdrop.isNull() || _backdrop.size() != size() * dpr || _backdropDark != dark) {
        _backdrop = QPixmap(size() * dpr);
        _backdrop.setDevicePixelRatio(dpr);
        QPainter b(&_backdrop);
        b.setRenderHint(QPainter::Antialiasing);
        // In bands of fewer rows than Qt's raster engine hands to its thread
        // pool: on the first frame the hand-offs cost more than the pixels.
        constexpr int kBand = 64;
        for (int y = 0; y < height(); y += kBand) {
            b.setClipRect(QRect(0, y, width(), kBand));
            logindeco::paintRestaurantBackdrop(b, size(), dark, dp(1));
        }
        _backdropDark = dark;
    }
    const QRect dirty = e->rect();
    p.drawPixmap(dirty, _backdrop, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr).toRect());
    p.setRenderHint(QPainter::Antialiasing);
    const quint32 line = dark ? 0xFFFFFFFF : 0xFF000000;

    const double top = columnTop();
    const QPointF c(width() / 2.0, top + dp(130));

    // Two pulse rings half a period apart.
    const double v = _animationController->currentValue().toDouble();
    // (The ring's picture scaled, in bands: see kBandRows.)
    const QImage& ring = pulseRing(dpr);
    for (double phase : {0.0, 0.5}) {
        const double t = std::fmod(v + phase, 1.0);
        const double s = 0.95 + 1.05 * t;
        const double d = dp(150) * s;
        const QRectF box(c.x() - d / 2, c.y() - d / 2, d, d);
        p.save();
        p.setOpacity((1 - t) * 0.35);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (double y = box.top(); y < box.bottom(); y += kBandRows / dpr) {
            p.setClipRect(QRectF(box.left(), y, box.width(), kBandRows / dpr));
            p.drawImage(box, ring);
        }
        p.restore();
    }

    // The logo tile swells in once (in bands: see kBandRows; the box holds
    // the tile, 112 dp, and its shadow's blur well past it).
    const double lv = _logoIn->currentValue().toDouble();
    const double logoScale = 0.6 + 0.4 * lv;
    const QRectF logoBox(c.x() - dp(140) * logoScale, c.y() - dp(140) * logoScale, dp(280) * logoScale,
                         dp(280) * logoScale);
    // (Half bands: the shadow's corners make more spans a row.)
    const double logoBand = kBandRows / 2 / dpr;
    const QImage& face = logoTile(dpr);
    for (double y = logoBox.top(); y < logoBox.bottom(); y += logoBand) {
        p.save();
        p.setClipRect(QRectF(logoBox.left(), y, logoBox.width(), logoBand));
        p.setOpacity(std::clamp(lv, 0.0, 1.0));
        p.translate(c);
        p.scale(logoScale, logoScale);
        const QRectF tile(-dp(56), -dp(56), dp(112), dp(112));
        const double r = dp(28);
        shadow::paint(p, tile, r, BoxShadow{colour::withOpacity(0xFFE5303B, 0.45), QPointF(0, dp(12)), dp(34), 0});
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(tile, face);
        p.restore();
    }

    // The title block rises in once.
    const double tv = _titleIn->currentValue().toDouble();
    p.save();
    p.setOpacity(std::clamp(tv, 0.0, 1.0));
    p.translate(0, (1 - tv) * dp(22));
    const QString first = QStringLiteral("Quillfern ");
    const QString second = QStringLiteral("POS");
    const QFont title = titleFont();
    const QFontMetricsF tm(title);
    const double w = tm.horizontalAdvance(first + second);
    const double ty = top + dp(kColumnHeight);
    p.setFont(title);
    p.setPen(dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87));
    p.drawText(QPointF(width() / 2.0 - w / 2, ty + tm.ascent()), first);
    p.setPen(colour::argb(0xFFE5303B));
    p.drawText(QPointF(width() / 2.0 - w / 2 + tm.horizontalAdvance(first), ty + tm.ascent()), second);
    const QString tag = QStringLiteral("BILLING • KOT • KHATA • REPORTS");
    const QFont tagLine = tagFont();
    const QFontMetricsF gm(tagLine);
    p.setFont(tagLine);
    p.setPen(colour::withOpacity(line, 0.38));
    p.drawText(QPointF(width() / 2.0 - gm.horizontalAdvance(tag) / 2, ty + tm.height() + dp(10) + gm.ascent()), tag);
    p.restore();
}
