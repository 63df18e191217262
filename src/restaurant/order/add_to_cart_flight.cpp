/*
 * Paints and animates the feedback for adding a dish: a chip that flies over the window, and a
 * count pill that pops. The chip is painted once into a pixmap, which a small cache shares between
 * flights, so a frame only places and transforms that picture. One animation from 0 to 1 drives
 * step(), which moves the widget and runs the landing callback; paintEvent() turns, scales and
 * fades by the same value.
 */
#include "restaurant/order/add_to_cart_flight.h"

#include "core/colour.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "restaurant/model/add_flight_path.h"

#include <QCache>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace {
// Adds up the parts paintChip lays out: 6 before the circle, 28 for it, 8 to the name, 8 to the
// plus, 15 for the plus and 10 after it. At scale 1 a name 60 wide gives 135; the limit is 190.
// Change these numbers together with the offsets in paintChip.
QSizeF chipSize(const QString& name)
{
    const double text = QFontMetricsF(look::font(12.5, 700)).horizontalAdvance(name);
    const double w = std::min(look::dp(190), look::dp(6 + 28 + 8 + 8 + 15 + 10) + text);
    return QSizeF(w, look::dp(40));
}

// The chip with its tinted shadow (9 around, 8 down), centred on the chip.
QSizeF faceSize(const QString& name)
{
    const QSizeF chip = chipSize(name);
    // The shadow reaches 8 + 9 = 17 below the chip. With the chip drawn 4 above the middle, this
    // height leaves 10 + 4 + 4 = 18 there at scale 1, so the shadow is not cut off.
    return QSizeF(std::ceil(chip.width() + 20), std::ceil(chip.height() + 20 + 2 * look::dp(4)));
}

// The chip centred on the origin: shadow in the tint, the pill, the
// monogram in a circle, the name and a plus.
void paintChip(QPainter& p, const QString& name, const QString& monogram, const QColor& tint)
{
    const QSizeF size = chipSize(name);
    const QRectF r(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    // Widest and faintest first: opacities of about 0.06, 0.09 and 0.18 lie over one another, so
    // the shadow thickens towards the chip.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour::withOpacity(tint, 0.55 / (i * 3)));
        p.drawRoundedRect(r.translated(0, look::dp(8)).adjusted(-i * 3, -i * 3, i * 3, i * 3), look::dp(30),
                          look::dp(30));
    }
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, tint);
    g.setColorAt(1, colour::mix(tint, Qt::black, 0.28));
    p.setPen(QPen(QColor(255, 255, 255, 115), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, look::dp(30), look::dp(30));
    const QRectF circle(r.left() + look::dp(6), r.center().y() - look::dp(14), look::dp(28), look::dp(28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 66));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(look::font(12, 900));
    p.drawText(circle, Qt::AlignCenter, monogram);
    const QRectF plus(r.right() - look::dp(25), r.center().y() - look::dp(7.5), look::dp(15), look::dp(15));
    const QRectF text(circle.right() + look::dp(8), r.top(), plus.left() - circle.right() - look::dp(14), r.height());
    const QFont f = look::font(12.5, 700);
    p.setFont(f);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(name, Qt::ElideRight, std::max(0.0, text.width())));
    icons::paint(p, plus, QStringLiteral("add"), Qt::white);
}
}  // namespace

FlyingCartChip::FlyingCartChip(QWidget* overlay, const QRectF& from, const QRectF& to, const QString& name,
                               const QColor& tint, std::function<void()> landed, std::function<void()> done)
    : QWidget(overlay), _name(name), _monogram(addflight::monogram(name)), _tint(tint), _onLanded(std::move(landed)),
      _onDone(std::move(done)), _c(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    _from = overlay->mapFromGlobal(from.center().toPoint());
    _to = overlay->mapFromGlobal(to.center().toPoint());
    // Drawn once: each frame moves, turns, scales and fades this picture
    // (kept for the next add of the same dish).
    const qreal dpr = overlay->devicePixelRatioF();
    const QSizeF face = faceSize(name);
    static QCache<QString, QPixmap> chips(24);
    // The pixel ratio and the scale belong in the key, or a picture drawn for one screen would be
    // reused at the wrong size or sharpness on another.
    const QString key = name + QLatin1Char('|') + QString::number(tint.rgba()) + QLatin1Char('|') +
        QString::number(dpr) + QLatin1Char('|') + QString::number(look::dp(1));
    if (const QPixmap* kept = chips.object(key)) {
        _face = *kept;
    } else {
        _face = QPixmap((face * dpr).toSize());
        _face.setDevicePixelRatio(dpr);
        _face.fill(Qt::transparent);
        {
            QPainter p(&_face);
            p.setRenderHint(QPainter::Antialiasing);
            look::paintInBands(p, QRectF(QPointF(0, 0), face), [&] {
                p.save();
                p.translate(face.width() / 2, face.height() / 2 - look::dp(4));
                paintChip(p, name, _monogram, tint);
                p.restore();
            });
        }
        // The cache owns this copy and may delete it to make room; _face shares the pixels by
        // reference count, so a chip in flight keeps its picture.
        chips.insert(key, new QPixmap(_face));
    }
    // Room for the picture at its largest and most turned (moving the chip
    // repaints what lies under its old and new places).
    const double turn = 0.15, grow = 1.06;
    // The bounding box of a turned rectangle. At scale 1 a face of 200 x 68 needs (197.8 + 10.2) *
    // 1.06 + 12, so 233 wide. Painting is clipped to the widget, so raise these limits if
    // addflight turns or grows the chip further.
    const double w = (face.width() * std::cos(turn) + face.height() * std::sin(turn)) * grow + look::dp(12);
    const double h = (face.width() * std::sin(turn) + face.height() * std::cos(turn)) * grow + look::dp(12);
    resize(int(std::ceil(w)), int(std::ceil(h)));
    _c->setDuration(addflight::kDurationMs);
    _c->setStartValue(0.0);
    _c->setEndValue(1.0);
    connect(_c, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
    // Runs the landing callback if no step has done so, which keeps it ahead of done. The chip
    // goes through deleteLater because this runs inside a signal of its own child animation.
    connect(_c, &QVariantAnimation::finished, this, [this] {
        if (!_landed) {
            _landed = true;
            if (_onLanded)
                _onLanded();
        }
        hide();
        if (auto done = std::exchange(_onDone, nullptr))
            done();
        deleteLater();
    });
    step(0);
    raise();
    show();
    _c->start();
}

// Destroyed in mid-flight, for instance with its overlay, the chip runs neither of the callbacks
// still waiting.
FlyingCartChip::~FlyingCartChip() = default;

void FlyingCartChip::step(double v)
{
    _v = v;
    const QPointF c = addflight::point(_from, _to, v);
    move(int(c.x() - width() / 2.0), int(c.y() - height() / 2.0));
    if (!_landed && v >= addflight::kLandAt) {
        _landed = true;
        if (_onLanded)
            _onLanded();
    }
    update();
}

void FlyingCartChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(addflight::opacity(_v));
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(addflight::rotation(_v) * 180.0 / M_PI);
    const double s = addflight::scale(_v);
    p.scale(s, s);
    const QSizeF face = _face.size() / _face.devicePixelRatio();
    // Shifted down by the same 4 the chip was lifted in the picture, so it turns and scales about
    // its own centre, not the centre of chip and shadow.
    p.drawPixmap(QPointF(-face.width() / 2, -face.height() / 2 + look::dp(4)), _face);
}

BumpPill::BumpPill(QColor fill, QColor text, QWidget* parent)
    : QWidget(parent), _fill(fill), _textColour(text), _anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _anim->setDuration(460);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        update();
    });
}

void BumpPill::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void BumpPill::bump()
{
    // start() does nothing on a running animation; stopping first lets a quick second bump pop
    // from the beginning.
    _anim->stop();
    _anim->start();
}

void BumpPill::setColours(const QColor& fill, const QColor& text)
{
    if (fill == _fill && text == _textColour)
        return;
    _fill = fill;
    _textColour = text;
    update();
}

void BumpPill::setTextStyle(double size, int weight, double minWidth)
{
    _fontSize = size;
    _weight = weight;
    _minWidth = minWidth;
    updateGeometry();
    update();
}

QSize BumpPill::sizeHint() const
{
    // The same width as in paintEvent; keep the two formulas equal, or the layout reserves the
    // wrong room.
    const double w = QFontMetricsF(look::font(_fontSize, _weight)).horizontalAdvance(_text) + look::dp(12);
    return QSize(int(std::max(w, look::dp(_minWidth))) + look::dpi(8), look::dpi(28));
}

void BumpPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a sine wave: scale 1 at _t 0 and 1, 1.45 at 0.5. The easing is fast at first, so the
    // peak comes after about 95 of the 460 ms. At rest _t is 1, which leaves the pill at its
    // normal size.
    const double s = 1 + 0.45 * std::sin(M_PI * _t);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    const QFont f = look::font(_fontSize, _weight);
    const double w = std::max(QFontMetricsF(f).horizontalAdvance(_text) + look::dp(12), look::dp(_minWidth));
    const QRectF r(-w / 2, -look::dp(10), w, look::dp(20));
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(_textColour);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, _text);
}
