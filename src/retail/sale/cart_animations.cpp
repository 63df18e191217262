#include "retail/sale/cart_animations.h"

#include "core/test_harness.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "retail/sale/sale_motion.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
const QColor kAccent = QColor::fromRgba(0xFF10B981);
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

void paintEmptyCart(QPainter& p, const QRectF& rect, double a, bool dark)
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
    // Glow.
    const double glowR = (0.62 + 0.06 * (0.5 + 0.5 * s)) * R;
    QRadialGradient glow(c, R);
    glow.setColorAt(0, alpha(kAccent, dark ? 0.26 : 0.18));
    glow.setColorAt(1, alpha(kAccent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, glowR, glowR);
    // Dashed ring, turning half a revolution per loop.
    QPen dash(alpha(kAccent, dark ? 0.45 : 0.35), 2);
    dash.setCapStyle(Qt::RoundCap);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    const double ring = 0.82 * R;
    const QRectF ringBox(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring);
    for (int i = 0; i < 28; ++i) {
        const double start = 2 * M_PI * i / 28 + theta / 2;
        p.drawArc(ringBox, int(-start * 180 / M_PI * 16), int(-(M_PI / 28) * 180 / M_PI * 16));
    }
    // Inner ring.
    p.setPen(QPen(alpha(kAccent, dark ? 0.22 : 0.16), 1.2));
    p.drawEllipse(c, 0.56 * R, 0.56 * R);
    // Orbiting dots.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double ang = 2 * M_PI * i / 3 - theta;
        const QPointF d(c.x() + ring * std::cos(ang), c.y() + ring * std::sin(ang));
        const double r = 3.2 + 1.6 * std::sin(i + 3 * theta);
        const QColor col = i == 0 ? kDeep : kAccent;
        QColor halo = col;
        halo.setAlpha(41);
        p.setBrush(halo);
        p.drawEllipse(d, 2.6 * r, 2.6 * r);
        p.setBrush(col);
        p.drawEllipse(d, r, r);
    }
    // The bag, bobbing.
    const double b = 6 * s;
    const double bw = 0.62 * R, bh = 0.6 * R;
    const QRectF body(c.x() - bw / 2, c.y() + b + 0.12 * bh - bh / 2, bw, bh);
    const double shadowW = (0.78 - b / 60) * bw;
    p.setBrush(QColor(0, 0, 0, int(255 * (dark ? 0.35 : 0.08))));
    p.drawEllipse(QPointF(c.x(), c.y() + 0.62 * bh + 10), shadowW / 2, 4.5);
    QLinearGradient g(body.topLeft(), body.bottomRight());
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.setBrush(g);
    p.drawRoundedRect(body, 0.16 * bw, 0.16 * bw);
    // Handle: the upper half of an ellipse on the body's top edge.
    QPen handle(kDeep, 4.5);
    handle.setCapStyle(Qt::RoundCap);
    p.setPen(handle);
    p.setBrush(Qt::NoBrush);
    const double hw = 0.48 * bw, hh = 0.52 * bh;
    p.drawArc(QRectF(body.center().x() - hw / 2, body.top() - hh / 2, hw, hh), 0, 180 * 16);
    // Shine.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(255 * 0.28)));
    p.drawRoundedRect(QRectF(body.left() + 0.12 * bw, body.top() + 0.14 * bh, 0.12 * bw, bh / 2), 6, 6);
    // Plus.
    QPen plus(Qt::white, 4);
    plus.setCapStyle(Qt::RoundCap);
    p.setPen(plus);
    p.drawLine(QPointF(body.center().x() - 8, body.center().y()), QPointF(body.center().x() + 8, body.center().y()));
    p.drawLine(QPointF(body.center().x(), body.center().y() - 8), QPointF(body.center().x(), body.center().y() + 8));
    p.restore();
}

namespace {
class Picture : public QWidget {
public:
    Picture(EmptyCartStage* stage) : QWidget(stage), _stage(stage) { setFixedSize(look::dpSize(190, 190)); }
    bool dark = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintEmptyCart(p, QRectF(rect()), _stage->value(), dark);
    }

private:
    EmptyCartStage* _stage;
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
        box->setPixmap(icons::icon(icon, kAccent, look::dpi(16)).pixmap(look::dpSize(16, 16)));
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
        _loop = new QVariantAnimation(this);
        _loop->setDuration(6000);
        _loop->setStartValue(0.0);
        _loop->setEndValue(1.0);
        _loop->setLoopCount(-1);
        connect(_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double next = v.toDouble();
            if (next != _v) {
                _v = next;
                _picture->update();  // only the picture repaints
            }
        });
    }
}

void EmptyCartStage::setDark(bool dark)
{
    _dark = dark;
    static_cast<Picture*>(_picture)->dark = dark;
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
    if (_loop)
        _loop->start();
}

void EmptyCartStage::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (_loop)
        _loop->stop();
}

void EmptyCartStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(retailBorderColor(_dark), 1));
    p.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 190));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look::dp(24), look::dp(24));
}
