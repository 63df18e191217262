#include "retail/sale/cart_animations.h"

#include "core/test_harness.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/loop_clock.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "retail/sale/sale_motion.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
const QColor kCartAnimationsAccent = QColor::fromRgba(0xFF10B981);
const QColor kDeep = QColor::fromRgba(0xFF047857);
const QColor kLight = QColor::fromRgba(0xFF34D399);
}  // namespace

CartFlight::CartFlight(const QRectF& start, const QRectF& end, const QString& name, std::function<void()> done,
                       QWidget* overlay)
    : QWidget(overlay), _s(start.center()), _e(end.center()), _letter(letterOf(name)), _done(std::move(done))
{
    setObjectName(QStringLiteral("cartFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(overlay->rect());
    raise();
    show();
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kDurationMs);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _v = v.toDouble();
        update();
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        auto done = _done;
        hide();
        deleteLater();
        if (done)
            done();
    });
    _anim->start();
}

QString CartFlight::letterOf(const QString& name)
{
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("+") : t.left(1).toUpper();
}

CartFlight::Frame CartFlight::frameAt(double v, const QPointF& s, const QPointF& e)
{
    const QPointF c((s.x() + e.x()) / 2, std::min(s.y(), e.y()) - 140);
    const double t = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(v);
    const double u = 1 - t;
    Frame f;
    f.centre = u * u * s + 2 * u * t * c + t * t * e;
    const double pop = QEasingCurve(QEasingCurve::OutBack).valueForProgress(std::min(1.0, 4 * v));
    f.scale = (0.6 + 0.4 * pop) * (1 - 0.55 * t);
    f.opacity = v < 0.85 ? 1.0 : std::max(0.0, (1 - v) / 0.15);
    return f;
}

void CartFlight::paintEvent(QPaintEvent*)
{
    const Frame f = frameAt(_v, _s, _e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);
    p.translate(f.centre);
    p.scale(f.scale, f.scale);
    const double r = look::dp(22);
    p.setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(16, 185, 129, 14));
        p.drawEllipse(QPointF(0, look::dp(6)), r + i * look::dp(3), r + i * look::dp(3));
    }
    QLinearGradient g(QPointF(-r, -r), QPointF(r, r));
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.setBrush(g);
    p.setPen(QPen(Qt::white, look::dp(2)));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setPen(Qt::white);
    p.setFont(look::font(17, 900));
    p.drawText(QRectF(-r, -r, 2 * r, 2 * r), Qt::AlignCenter, _letter);
}

namespace {

// The picture's big parts (the glow, the inner ring, the bag) each cover more
// than about 96 rows: drawn directly, every fill of theirs goes to Qt's paint
// threads on every tick. Drawn once into a picture and copied unscaled at a
// whole device pixel, they stay on this thread.
bool copiesParts(const QPainter& p)
{
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// Draws `draw` (in the painter's units, inside `bounds`) through a kept
// picture; `key` names everything the drawing depends on besides its place.
void drawPart(QPainter& p, const QRectF& bounds, const QString& key, bool fromKept,
              const std::function<void(QPainter&)>& draw)
{
    if (!fromKept || !copiesParts(p)) {
        draw(p);
        return;
    }
    static QHash<QString, QImage> kept;
    // With a translation only, painter units are device pixels. The picture's
    // corner sits on a whole pixel; the drawing keeps its place within it (to
    // an eighth of a pixel: the dashes are thin), which the key carries.
    const QPointF shift(p.deviceTransform().dx(), p.deviceTransform().dy());
    const QPointF device = bounds.topLeft() + shift;
    const QPoint corner(int(std::floor(device.x())) - 1, int(std::floor(device.y())) - 1);
    const QPoint eighth = ((device - QPointF(corner)) * 8).toPoint();
    const QString full = key +
        QStringLiteral("|%1|%2|%3|%4")
            .arg(eighth.x())
            .arg(eighth.y())
            .arg(qCeil(bounds.width()))
            .arg(qCeil(bounds.height()));
    auto it = kept.constFind(full);
    if (it == kept.constEnd()) {
        if (kept.size() > 96)
            kept.clear();
        QImage img(QSize(qCeil(bounds.width()) + 3, qCeil(bounds.height()) + 3), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.translate(QPointF(eighth) / 8 - bounds.topLeft());
        draw(ip);
        ip.end();
        it = kept.insert(full, img);
    }
    p.drawImage(QPointF(corner) - shift, *it);
}

}  // namespace

void paintEmptyCart(QPainter& p, const QRectF& rect, double a, bool dark, bool keptParts)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double theta = 2 * M_PI * a;
    const double s = std::sin(2 * theta);
    const QPointF c = rect.center();
    const double R = rect.width() / 2;
    auto alpha = [](QColor col, double o) {
        col.setAlphaF(o);
        return col;
    };
    // Glow, its radius kept to a quarter pixel.
    const double glowR = std::round((0.62 + 0.06 * (0.5 + 0.5 * s)) * R * 4) / 4;
    drawPart(p, QRectF(c.x() - glowR, c.y() - glowR, 2 * glowR, 2 * glowR),
             QStringLiteral("glow|%1|%2|%3").arg(glowR).arg(R).arg(dark), keptParts, [&](QPainter& q) {
                 QRadialGradient glow(c, R);
                 glow.setColorAt(0, alpha(kCartAnimationsAccent, dark ? 0.26 : 0.18));
                 glow.setColorAt(1, alpha(kCartAnimationsAccent, 0));
                 q.setPen(Qt::NoPen);
                 q.setBrush(glow);
                 q.drawEllipse(c, glowR, glowR);
             });
    // Dashed ring, turning half a revolution per loop. Its dashes repeat
    // every 1/28 of a turn, so where it stands within that, in 24 steps (a
    // fraction of a pixel at the ring), names a kept picture.
    constexpr int kDashes = 28, kDashSteps = 24;
    const double period = 2 * M_PI / kDashes;
    const int step = int(std::lround(std::fmod(theta / 2, period) / period * kDashSteps)) % kDashSteps;
    const double phase = period * step / kDashSteps;
    const double ring = 0.82 * R;
    const QRectF ringBox(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring);
    drawPart(p, ringBox.adjusted(-2, -2, 2, 2), QStringLiteral("dash|%1|%2|%3").arg(step).arg(R).arg(dark), keptParts,
             [&](QPainter& q) {
                 QPen dash(alpha(kCartAnimationsAccent, dark ? 0.45 : 0.35), 2);
                 dash.setCapStyle(Qt::RoundCap);
                 q.setPen(dash);
                 q.setBrush(Qt::NoBrush);
                 for (int i = 0; i < kDashes; ++i) {
                     const double start = period * i + phase;
                     q.drawArc(ringBox, int(-start * 180 / M_PI * 16), int(-(M_PI / 28) * 180 / M_PI * 16));
                 }
             });
    // Inner ring.
    const double inner = 0.56 * R;
    drawPart(p, QRectF(c.x() - inner - 1, c.y() - inner - 1, 2 * inner + 2, 2 * inner + 2),
             QStringLiteral("inner|%1|%2").arg(R).arg(dark), keptParts, [&](QPainter& q) {
                 q.setPen(QPen(alpha(kCartAnimationsAccent, dark ? 0.22 : 0.16), 1.2));
                 q.setBrush(Qt::NoBrush);
                 q.drawEllipse(c, inner, inner);
             });
    // Orbiting dots.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double ang = 2 * M_PI * i / 3 - theta;
        const QPointF d(c.x() + ring * std::cos(ang), c.y() + ring * std::sin(ang));
        const double r = 3.2 + 1.6 * std::sin(i + 3 * theta);
        const QColor col = i == 0 ? kDeep : kCartAnimationsAccent;
        QColor halo = col;
        halo.setAlpha(41);
        p.setBrush(halo);
        const double hr = 2.6 * r;
        look::paintInTiles(p, QRectF(d.x() - hr, d.y() - hr, 2 * hr, 2 * hr), [&] { p.drawEllipse(d, hr, hr); });
        p.setBrush(col);
        p.drawEllipse(d, r, r);
    }
    // The bag, bobbing (to a quarter pixel).
    const double b = std::round(6 * s * 4) / 4;
    const double bw = 0.62 * R, bh = 0.6 * R;
    const QRectF body(c.x() - bw / 2, c.y() + b + 0.12 * bh - bh / 2, bw, bh);
    const double shadowW = (0.78 - b / 60) * bw;
    p.setBrush(QColor(0, 0, 0, int(255 * (dark ? 0.35 : 0.08))));
    const QPointF shadowAt(c.x(), c.y() + 0.62 * bh + 10);
    look::paintInTiles(p, QRectF(shadowAt.x() - shadowW / 2, shadowAt.y() - 4.5, shadowW, 9),
                       [&] { p.drawEllipse(shadowAt, shadowW / 2, 4.5); });
    const double hw = 0.48 * bw, hh = 0.52 * bh;
    // The handle rises above the body by half its height, plus its pen.
    const QRectF bagBounds = body.adjusted(-3, -hh / 2 - 3, 3, 3);
    drawPart(p, bagBounds, QStringLiteral("bag|%1").arg(R), keptParts, [&](QPainter& q) {
        q.setPen(Qt::NoPen);
        QLinearGradient g(body.topLeft(), body.bottomRight());
        g.setColorAt(0, kLight);
        g.setColorAt(1, kDeep);
        q.setBrush(g);
        q.drawRoundedRect(body, 0.16 * bw, 0.16 * bw);
        // Handle: the upper half of an ellipse on the body's top edge.
        QPen handle(kDeep, 4.5);
        handle.setCapStyle(Qt::RoundCap);
        q.setPen(handle);
        q.setBrush(Qt::NoBrush);
        q.drawArc(QRectF(body.center().x() - hw / 2, body.top() - hh / 2, hw, hh), 0, 180 * 16);
        // Shine.
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(255, 255, 255, int(255 * 0.28)));
        q.drawRoundedRect(QRectF(body.left() + 0.12 * bw, body.top() + 0.14 * bh, 0.12 * bw, bh / 2), 6, 6);
        // Plus.
        QPen plus(Qt::white, 4);
        plus.setCapStyle(Qt::RoundCap);
        q.setPen(plus);
        q.drawLine(QPointF(body.center().x() - 8, body.center().y()),
                   QPointF(body.center().x() + 8, body.center().y()));
        q.drawLine(QPointF(body.center().x(), body.center().y() - 8),
                   QPointF(body.center().x(), body.center().y() + 8));
    });
    p.restore();
}

namespace {
// Repaints on every tick of a 6 s loop. Painted over a copy of what lies
// beneath it, it stands as an opaque widget, so a tick does not repaint the
// panels under it.
class Picture : public QWidget {
public:
    Picture(EmptyCartStage* stage) : QWidget(stage), _stage(stage) { setFixedSize(look::dpSize(190, 190)); }
    bool dark = false;

    // Before a tick's repaint: keeps the copy of what lies beneath current.
    void prepareTick()
    {
        // Under an entrance or a switch (an effect on the way up) it paints the usual way.
        bool plain = isVisible();
        for (const QWidget* w = this; w && plain; w = w->parentWidget())
            plain = !w->graphicsEffect();
        const QPoint at = mapTo(window(), QPoint(0, 0));
        const bool stale = _backdrop.isNull() || at != _at || window()->size() != _windowSize ||
            dark != _backdropDark || _backdrop.devicePixelRatio() != devicePixelRatioF();
        if (!plain || (stale && coveredFromAbove(QRect(at, size())))) {
            _backdrop = QImage();
        } else if (stale) {
            // Taken with the picture see-through, so that what lies beneath paints.
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            _grabbing = true;
            _backdrop = window()->grab(QRect(at, size())).toImage();
            _grabbing = false;
            _at = at;
            _windowSize = window()->size();
            _backdropDark = dark;
        }
        setAttribute(Qt::WA_OpaquePaintEvent, !_backdrop.isNull());
    }
    void forgetBackdrop()
    {
        _backdrop = QImage();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    // A copy taken under a dialog or a message would keep it after it went.
    bool coveredFromAbove(const QRect& mine) const
    {
        for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
            const QObjectList& kids = w->parentWidget()->children();
            for (qsizetype i = kids.indexOf(const_cast<QWidget*>(w)) + 1; i < kids.size(); ++i) {
                const auto* above = qobject_cast<const QWidget*>(kids[i]);
                if (above && !above->isWindow() && above->isVisible() &&
                    QRect(above->mapTo(window(), QPoint(0, 0)), above->size()).intersects(mine))
                    return true;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (_grabbing)
            return;
        QPainter p(this);
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            if (_backdrop.isNull() || mapTo(window(), QPoint(0, 0)) != _at) {
                // Moved since the last tick: the usual way until the next one.
                forgetBackdrop();
                p.end();
                update();
                return;
            }
            look::blitRegion(p, e->region(), _backdrop);
        }
        paintEmptyCart(p, QRectF(rect()), _stage->value(), dark);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        forgetBackdrop();
    }

private:
    EmptyCartStage* _stage;
    QImage _backdrop;
    QPoint _at;
    QSize _windowSize;
    bool _backdropDark = false;
    bool _grabbing = false;
};
}  // namespace

EmptyCartStage::EmptyCartStage(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("emptyCartStage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(look::dpMargins(18));
    v->setSpacing(look::dpi(10));
    v->addStretch(1);
    auto* pic = new Picture(this);
    pic->dark = dark;
    _picture = pic;
    v->addWidget(pic, 0, Qt::AlignHCenter);
    auto text = [&](const QString& t, double size, int weight, const QColor& c) {
        auto* l = new QLabel(t, this);
        l->setFont(look::font(size, weight));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name()));
        v->addWidget(l, 0, Qt::AlignHCenter);
    };
    text(QStringLiteral("Your cart is empty"), 18, 900, retail::primaryText(dark));
    text(QStringLiteral("Products you pick will land here,\nready to bill."), 12.5, 500, retail::mutedText(dark));
    const QList<std::pair<QString, QString>> hints{
        {QStringLiteral("search"), QStringLiteral("Search a product by name")},
        {QStringLiteral("qr_code_2"), QStringLiteral("Or pick a SKU code")},
        {QStringLiteral("keyboard_return"), QStringLiteral("Enter adds the first match")}};
    for (const auto& [icon, hint] : hints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(look::dpi(10));
        auto* box = new QLabel(this);
        box->setFixedSize(look::dpSize(28, 28));
        box->setAlignment(Qt::AlignCenter);
        box->setPixmap(icons::icon(icon, kCartAnimationsAccent, look::dpi(16)).pixmap(look::dpSize(16, 16)));
        box->setStyleSheet(QStringLiteral("background:rgba(16,185,129,30);border-radius:8px;"));
        row->addWidget(box);
        auto* l = new QLabel(hint, this);
        l->setFont(look::font(12.5, 600));
        l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(retail::mutedText(dark).name()));
        row->addWidget(l, 1);
        v->addLayout(row);
    }
    v->addStretch(1);
    if (!TestHarness::isActive()) {
        // On the common beat of the looping decorations, at the pace of the
        // other slow loops: a 6 s loop needs no more.
        _loop = new LoopClock(this, LoopClock::kSlowFrameMs / LoopClock::kBeatMs);
        connect(_loop, &LoopClock::ticked, this, [this] { advance(_loop->phase(kLoopMs)); });
    }
}

void EmptyCartStage::advance(double v)
{
    if (v == _v)
        return;
    _v = v;
    auto* picture = static_cast<Picture*>(_picture);
    picture->prepareTick();
    picture->update();  // only the picture repaints
}

void EmptyCartStage::setDark(bool dark)
{
    _dark = dark;
    static_cast<Picture*>(_picture)->dark = dark;
    static_cast<Picture*>(_picture)->forgetBackdrop();
    update();
}

void EmptyCartStage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // With the finder's entrance, as its fourth element. Coming back later
    // (the cart emptied) it plays the cart column's switch instead.
    if (!_entered) {
        _entered = true;
        sale_motion::riseIn(this, 3, 18);
    }
    if (_loop) {
        _loop->reset();  // each showing starts the loop again
        _loop->start();
    }
}

void EmptyCartStage::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (_loop)
        _loop->pause();
}

void EmptyCartStage::paintEvent(QPaintEvent* e)
{
    // Kept as a picture and copied in bands: filled whole, the panel was
    // handed to Qt's painting threads on every repaint beneath the picture.
    QPainter out(this);
    _face.paint(this, out, e->region(), _dark ? QStringLiteral("dark") : QStringLiteral("light"), [this](QPainter& p) {
        p.setPen(QPen(retailBorderColor(_dark), 1));
        p.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 190));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look::dp(24), look::dp(24));
    });
}
