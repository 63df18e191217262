/*
 * Paints two animated pieces of text: a title with an icon that briefly swells, and a line that
 * fades from its old text to its new one. Both create their animation on first use and keep it;
 * its ticks change one number, the scale or the fade's progress, and request a repaint that reads
 * it. With animations disabled in Navigator, the title skips its pop and the line shows its new
 * text at once.
 */
#include "retail/sale/cart_header.h"

#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr quint32 kCartHeaderGreen = 0xFF10B981;
constexpr quint32 kDeepGreen = 0xFF059669;
// Unscaled sizes: contentSize and paintEvent both pass them through look::dp, so the measured and
// the painted layout agree.
constexpr double kIcon = 16, kGap = 6;
const QString kTitle = QStringLiteral("CART");
}  // namespace

CartTitle::CartTitle(QWidget* parent) : QWidget(parent), _font(look::font(11, 900, 1.6))
{
    setObjectName(QStringLiteral("cartTitle"));
    setAccessibleName(kTitle);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF CartTitle::contentSize() const
{
    const QFontMetricsF fm(_font);
    return {look::dp(kIcon + kGap) + fm.horizontalAdvance(kTitle), std::max(look::dp(kIcon), fm.height())};
}

QSize CartTitle::sizeHint() const
{
    // Room for the peak of the pop, so it never clips or moves the header.
    const QSizeF c = contentSize() * kPopPeak;
    return {int(std::ceil(c.width())) + 1, int(std::ceil(c.height())) + 1};
}

double CartTitle::scaleAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double rise = kPopPeak - 1;
    return t < kPopPeakAt ? 1 + rise * t / kPopPeakAt : 1 + rise * (1 - t) / (1 - kPopPeakAt);
}

bool CartTitle::popping() const { return _anim && _anim->state() == QAbstractAnimation::Running; }

void CartTitle::pop()
{
    if (!Navigator::animationsEnabled())
        return;
    if (!_anim) {
        _anim = new QVariantAnimation(this);
        _anim->setDuration(kPopMs);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _scale = scaleAt(v.toDouble());
            update();
        });
        connect(_anim, &QVariantAnimation::finished, this, [this] {
            _scale = 1.0;
            update();
        });
    }
    _anim->stop();
    _anim->start();
}

void CartTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Anchored at the left edge, centred on the row's height.
    p.translate(0, height() / 2.0);
    p.scale(_scale, _scale);
    const double icon = look::dp(kIcon);
    icons::paint(p, QRectF(0, -icon / 2, icon, icon), QStringLiteral("shopping_bag"),
                 QColor::fromRgba(kCartHeaderGreen));
    p.setFont(_font);
    p.setPen(QColor::fromRgba(kDeepGreen));
    const QFontMetricsF fm(_font);
    // Puts the baseline where the text is centred on y = 0: with an ascent of 12 and a descent of
    // 4 it lies at 4, and the text spans -8 to 8.
    p.drawText(QPointF(icon + look::dp(kGap), (fm.ascent() - fm.descent()) / 2), kTitle);
}

CrossFadeText::CrossFadeText(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), _colour(colour)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool CrossFadeText::fading() const { return _anim && _anim->state() == QAbstractAnimation::Running; }

void CrossFadeText::setText(const QString& text)
{
    if (text == _text)
        return;
    _previous = _text;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    // A hidden widget or an empty old text has nothing to fade. A fade under way is stopped, or
    // its next ticks would set _t below 1 again.
    if (!Navigator::animationsEnabled() || !isVisible() || _previous.isEmpty()) {
        if (_anim)
            _anim->stop();
        _t = 1.0;
        _previous.clear();
        update();
        return;
    }
    if (!_anim) {
        _anim = new QVariantAnimation(this);
        _anim->setDuration(kFadeMs);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
        connect(_anim, &QVariantAnimation::finished, this, [this] {
            _t = 1.0;
            _previous.clear();
            update();
        });
    }
    // A change during a fade starts a new one from the text now shown.
    _anim->stop();
    _t = 0.0;
    _anim->start();
    update();
}

QSize CrossFadeText::sizeHint() const
{
    const QFontMetrics fm(font());
    // Wide enough for both texts, so a longer old one is not cut short while it fades out.
    return {std::max(fm.horizontalAdvance(_text), fm.horizontalAdvance(_previous)) + 2, fm.height()};
}

// A minimum width of 0 lets a layout squeeze the line; paintEvent then elides the text.
QSize CrossFadeText::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void CrossFadeText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(_colour);
    const QRect r = rect();
    const auto draw = [&](const QString& t, double opacity) {
        if (t.isEmpty() || opacity <= 0)
            return;
        p.setOpacity(opacity);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font()).elidedText(t, Qt::ElideRight, r.width()));
    };
    // The two opacities add up to 1: at _t = 0.25 the old text is drawn at 0.75 and the new one
    // over it at 0.25.
    if (!_previous.isEmpty() && _t < 1.0)
        draw(_previous, 1.0 - _t);
    draw(_text, _previous.isEmpty() ? 1.0 : _t);
}
