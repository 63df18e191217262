/*
 * Draws the shared building blocks of the manager views, from cards, buttons and chips to the
 * frame of a sub-page. Widgets that look up Mgr::of() while painting need just an update() after a
 * look change, which repaintOnLook() arranges; label() and MgrCard recompute what they store
 * instead. Hover starts at MgrCard, which animates its lift and emits hoverChanged(); a MgrIconBox
 * finds the nearest card above it when it is shown and animates along with it.
 */
#include "manager/mgr_components.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/spinner.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using look::dp;
using look::dpi;

namespace mgr {

// Draws a faint full ring and over it a clockwise arc that fades in from its tail. `sweep` is the
// arc's share of the full circle. The arc starts at three o'clock in the painter's own
// coordinates, so callers turn it by rotating the painter around the centre of the box.
void paintArc(QPainter& p, const QRectF& box, const QColor& colour, double stroke, double sweep, double trackOpacity)
{
    // A pen straddles its path, so the inset of half a stroke keeps the ring's outer edge on the
    // box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::withOpacity(colour, trackOpacity * colour.alphaF()), stroke));
    p.drawEllipse(r);
    // Qt's conical gradient runs anticlockwise: the clockwise arc's tail sits at
    // stop 1 and its leading end at stop 1 - sweep.
    QConicalGradient g(r.center(), 0);
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    // For a sweep of 0.62 the full colour sits at stop 0.38, which is 136.8 degrees anticlockwise
    // or 223.2 clockwise, just where the arc ends. The clamp keeps the stop within the 0 to 1 that
    // setColorAt() accepts.
    g.setColorAt(std::clamp(1.0 - sweep, 0.0, 1.0), colour);
    g.setColorAt(1, clear);
    QPen pen(QBrush(g), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts in sixteenths of a degree and a negative span runs clockwise: 0.62 becomes -3571.
    p.drawArc(r, 0, -int(std::lround(sweep * 360 * 16)));
    p.restore();
}

// Walks the outline by length and draws each dash as its own short path: 5 dp of line, then a gap
// of 4 dp. Dashes begin at 0, 9, 18 dp and so on, and the last one is cut where the outline ends.
void paintDashedBorder(QPainter& p, const QRectF& box, const QColor& colour, double radius)
{
    QPainterPath outline;
    outline.addRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, dp(1.2));
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double length = outline.length();
    const double dash = dp(5), step = dp(9);
    for (double d = 0; d < length; d += step) {
        const double end = std::min(d + dash, length);
        QPainterPath seg;
        const int n = 6;
        seg.moveTo(outline.pointAtPercent(outline.percentAtLength(d)));
        // Six short chords let a dash bend round a corner; a single line from end to end would cut
        // across it.
        for (int i = 1; i <= n; ++i)
            seg.lineTo(outline.pointAtPercent(outline.percentAtLength(d + (end - d) * i / n)));
        p.drawPath(seg);
    }
    p.restore();
}

// Takes the colour as a function because a label stores its palette: apply() asks for it again on
// a look change, with the theme in force then. The plain text format keeps markup characters in
// the text from being interpreted.
QLabel* label(const QString& text, double size, int weight, std::function<QColor(const Mgr&)> colour, QWidget* parent,
              double letterSpacing)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(look::font(size, weight, letterSpacing));
    auto apply = [l, colour, size, weight, letterSpacing] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour(Mgr::of(l)));
        l->setPalette(pal);
        l->setFont(look::font(size, weight, letterSpacing));
    };
    apply();
    look::onLookChanged(l, apply);
    return l;
}

}  // namespace mgr

namespace {

void fillGradient(QPainter& p, const QRectF& r, double radius, const LinearGradient& g)
{
    p.setPen(Qt::NoPen);
    p.setBrush(g.toQt(r));
    p.drawRoundedRect(r, radius, radius);
}

BoxShadow scaled(const BoxShadow& s)
{
    return {s.color, {dp(s.offset.x()), dp(s.offset.y())}, dp(s.blur), dp(s.spread)};
}

// Fits widgets that work out their colours while painting; one that stores a colour, font or
// margin has to recompute it as well.
void repaintOnLook(QWidget* w)
{
    look::onLookChanged(w, [w] { w->update(); });
}

}  // namespace

// ---------------------------------------------------------------- MgrCard

MgrCard::MgrCard(QWidget* child, QMarginsF padding, bool lift, QWidget* parent)
    : QWidget(parent), _padding(padding), _lift(lift), _anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    _layout = new QVBoxLayout(this);
    _layout->setSpacing(0);
    if (child)
        _layout->addWidget(child);
    _anim->setDuration(280);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        applyLift();
    });
    applyLift();
    look::onLookChanged(this, [this] { applyLift(); });
}

// Starts at the parent, so a card asked about itself gets the card around it, if there is one.
// Null and a widget outside a card both give null.
MgrCard* MgrCard::cardOf(const QWidget* w)
{
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* c = qobject_cast<MgrCard*>(const_cast<QWidget*>(p)))
            return c;
    return nullptr;
}

bool MgrCard::hoverOf(const QWidget* w)
{
    const MgrCard* c = cardOf(w);
    return c && c->hovered();
}

void MgrCard::applyLift()
{
    // The card keeps 4 px above its box for the lift; the child moves with it.
    const double up = 4 * _t;
    // Top and bottom trade the 4 units between them, so their sum stays the same and the lift
    // doesn't change the card's height. With a padding of 16 they are 20 and 16 at rest, 18 and 18
    // halfway, 16 and 20 when lifted.
    _layout->setContentsMargins(dpi(_padding.left()), dpi(_padding.top() + 4 - up), dpi(_padding.right()),
                                dpi(_padding.bottom() + up));
    update();
}

// A card built without lift treats each hover as off, so it neither animates nor emits. A repeated
// value ends at the comparison.
void MgrCard::setHovered(bool on)
{
    const bool effective = on && _lift;
    if (effective == _hovered)
        return;
    _hovered = effective;
    _anim->stop();
    // Starts from the current position, so a pointer that leaves halfway brings the card down from
    // there without a jump.
    _anim->setStartValue(_t);
    _anim->setEndValue(effective ? 1.0 : 0.0);
    _anim->start();
    Q_EMIT hoverChanged(effective);
}

// Qt sends the card no leave event when the pointer moves on to one of its children, so the card
// stays lifted over its contents.
void MgrCard::enterEvent(QEnterEvent*) { setHovered(true); }
void MgrCard::leaveEvent(QEvent*) { setHovered(false); }

void MgrCard::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps its height while it slides: from 4 dp below the widget's top edge at rest to 4 dp
    // above its bottom edge when lifted, in step with the margins from applyLift().
    const QRectF box = QRectF(rect()).adjusted(0, dp(4) - dp(4) * _t, 0, -dp(4) * _t);
    const double radius = dp(18);
    // The card is opaque: a shadow clipped to its own box would be painted over.
    p.setBrush(m.card());
    p.setPen(QPen(colour::mix(m.line(), colour::mix(m.line(), m.accent(), 0.45), _t), dp(1)));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---------------------------------------------------------------- MgrLoader

MgrLoader::MgrLoader(const QString& caption, QWidget* parent)
    : QWidget(parent), _caption(caption), _c(new QVariantAnimation(this))
{
    setMinimumSize(dpi(120), dpi(64 + 14 + 24));
    _c->setDuration(1800);
    _c->setStartValue(0.0);
    _c->setEndValue(1.0);
    _c->setLoopCount(-1);
    connect(_c, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        update();
    });
    _c->start();
    repaintOnLook(this);
}

void MgrLoader::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = look::font(13, 700);
    const double textH = QFontMetricsF(f).height();
    const double total = dp(64) + dp(14) + textH;
    const QPointF c(width() / 2.0, (height() - total) / 2 + dp(32));
    auto ring = [&](double size, const QColor& col, double stroke, double sweep, double turns) {
        p.save();
        p.translate(c);
        p.rotate(turns * 360 * _t);
        mgr::paintArc(p, QRectF(-dp(size) / 2, -dp(size) / 2, dp(size), dp(size)), col, dp(stroke), sweep, 0.10);
        p.restore();
    };
    ring(64, m.accent(), 5, 0.65, 1);
    ring(44, colour::argb(Mgr::kBrandTeal), 4, 0.45, -2);
    // Two beats per loop: the scale is 0.85 at phase 0, 0.5 and 1 and peaks at 1.10 at 0.25 and
    // 0.75, so the restart doesn't show.
    const double s = 0.85 + 0.25 * std::fabs(std::sin(2 * M_PI * _t));
    const QRectF dot(c.x() - dp(6) * s, c.y() - dp(6) * s, dp(12) * s, dp(12) * s);
    p.setPen(Qt::NoPen);
    p.setBrush(m.gGradient().toQt(dot));
    p.drawEllipse(dot);
    p.setFont(f);
    p.setPen(m.muted());
    p.drawText(QRectF(0, c.y() + dp(32) + dp(14), width(), textH), Qt::AlignHCenter | Qt::AlignTop, _caption);
}

// ---------------------------------------------------------------- MgrButton

MgrButton::MgrButton(const QString& label, const QString& icon, std::function<void()> onTap, bool busy,
                     LinearGradient gradient, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _onTap(std::move(onTap)), _busy(busy), _gradient(std::move(gradient)),
      _spin(new QVariantAnimation(this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    _spin->setDuration(1000);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _phase = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A busy button stays enabled and still receives clicks; this test drops them. An empty
        // callback is allowed.
        if (!_busy && _onTap)
            _onTap();
    });
    setBusy(busy);
}

void MgrButton::setBusy(bool busy)
{
    _busy = busy;
    if (busy)
        _spin->start();
    else
        _spin->stop();
    // Needed after a stop, which sends no further frame: the icon would not replace the spinner
    // until something else caused a repaint.
    update();
}

QSize MgrButton::sizeHint() const
{
    const QFontMetricsF fm(look::font(13.5, 700));
    // Room for a 14 dp icon and an 8 dp gap, counted for the spinner too. paintEvent() works out
    // the same value, and the two have to agree for the text to fit. At scale 1, a text 60 wide
    // with an icon asks for 32 + 22 + 60 = 114.
    const double lead = (_busy || !_icon.isEmpty()) ? dp(14 + 8) : 0;
    return QSize(int(std::ceil(dp(32) + lead + fm.horizontalAdvance(text()))), int(std::ceil(dp(22) + fm.height())));
}

void MgrButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = dp(10);
    fillGradient(p, r, radius, _gradient);
    if (isDown())
        p.fillRect(r, colour::withOpacity(0xFFFFFFFF, 0.12));
    const QFont f = look::font(13.5, 700);
    const QFontMetricsF fm(f);
    const double lead = (_busy || !_icon.isEmpty()) ? dp(14 + 8) : 0;
    const double w = lead + fm.horizontalAdvance(text());
    double x = (r.width() - w) / 2;
    const QRectF iconBox(x, (r.height() - dp(14)) / 2, dp(14), dp(14));
    // The spinner takes over the icon's box, so a button with an icon keeps its text in place when
    // it turns busy.
    if (_busy)
        Spinner::paintFrame(p, iconBox, dp(2), Qt::white, _phase);
    else if (!_icon.isEmpty())
        icons::paint(p, iconBox.adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5)), _icon, Qt::white);
    x += lead;
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------- MgrError

namespace {
// The tinted square behind the warning icon. It has no look listener of its own; the update() of
// the MgrError around it repaints it too.
class WarningTile : public QWidget {
public:
    explicit WarningTile(QWidget* parent) : QWidget(parent) { setFixedSize(look::dpSize(60, 60)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m.redSoft());
        p.drawRoundedRect(rect(), dp(18), dp(18));
        const double s = dp(24);
        icons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), QStringLiteral("warning"), m.red());
    }
};
}  // namespace

MgrError::MgrError(const QString& message, std::function<void()> retry, QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(24));
    col->setSpacing(dpi(14));
    col->addStretch(1);
    col->addWidget(new WarningTile(this), 0, Qt::AlignHCenter);
    auto* text = mgr::label(
        message, 14, 600, [](const Mgr& m) { return m.ink(); }, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("mgrErrorMessage"));
    col->addWidget(text);
    auto* button = new MgrButton(QStringLiteral("Try again"), QStringLiteral("refresh"), std::move(retry), false,
                                 Mgr::brandGradient(), this);
    col->addWidget(button, 0, Qt::AlignHCenter);
    col->addStretch(1);
    repaintOnLook(this);
}

// ---------------------------------------------------------------- MgrEmpty

MgrEmpty::MgrEmpty(const QString& text, double height, QWidget* parent) : QWidget(parent), _text(text)
{
    setFixedHeight(dpi(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(18));
    auto* l = mgr::label(
        text, 13, 400, [](const Mgr& m) { return m.muted(); }, this);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    col->addWidget(l);
    repaintOnLook(this);
}

void MgrEmpty::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    mgr::paintDashedBorder(p, rect(), Mgr::of(this).line(), dp(14));
}

// ---------------------------------------------------------------- MgrIconBox

MgrIconBox::MgrIconBox(const QString& icon, double size, bool filled, QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size), _filled(filled), _anim(new QVariantAnimation(this))
{
    // Room for the scaled and turned tile and its shadow.
    setFixedSize(look::dpSize(size * 1.3, size * 1.3));
    _anim->setDuration(350);
    _anim->setEasingCurve(QEasingCurve::OutElastic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _h = v.toDouble();
        update();
    });
    repaintOnLook(this);
}

QSize MgrIconBox::sizeHint() const { return size(); }

// The card is looked up on show because the tile can be built before it is put into one: MgrCard
// takes an existing child. A second show under the same card returns early, which keeps the
// connection single; under another card the old connection is dropped first.
void MgrIconBox::showEvent(QShowEvent*)
{
    MgrCard* card = MgrCard::cardOf(this);
    if (card == _card)
        return;
    if (_card)
        disconnect(_card, nullptr, this, nullptr);
    _card = card;
    if (!card)
        return;
    _hover = card->hovered();
    _h = _hover ? 1 : 0;
    connect(card, &MgrCard::hoverChanged, this, [this](bool on) {
        _hover = on;
        _anim->stop();
        _anim->setStartValue(_h);
        _anim->setEndValue(on ? 1.0 : 0.0);
        _anim->start();
        // The fill depends on _hover, which flips at once, while _h takes 350 ms to follow; this
        // repaint shows the new fill without waiting for a frame.
        update();
    });
}

void MgrIconBox::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = dp(_size);
    // With the origin in the middle, the scale and the turn work around the tile's centre. Fully
    // hovered, a tile of 30 units is 33.6 wide and tilted 10 degrees anticlockwise; the elastic
    // curve takes _h past 1 for a moment on the way.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(1 + 0.12 * _h, 1 + 0.12 * _h);
    p.rotate(-10 * _h);
    const QRectF tile(-s / 2, -s / 2, s, s);
    const double radius = 0.3 * s;
    const bool gradientFill = _filled || _hover;
    if (_filled)
        shadow::paint(p, tile, radius, scaled({colour::withOpacity(m.accent(), 0.55), {0, 6}, 14, -6}));
    if (gradientFill) {
        p.setPen(_filled ? Qt::NoPen : QPen(colour::withOpacity(m.accent(), 0.30), dp(1)));
        p.setBrush(m.gGradient().toQt(tile));
    } else {
        p.setPen(QPen(colour::withOpacity(m.accent(), 0.30), dp(1)));
        p.setBrush(m.gSoft());
    }
    p.drawRoundedRect(tile, radius, radius);
    const double is = 0.44 * s;
    icons::paint(p, QRectF(-is / 2, -is / 2, is, is), _icon, gradientFill ? QColor(Qt::white) : m.accent());
}

// ---------------------------------------------------------------- MgrSectionHead

MgrSectionHead::MgrSectionHead(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, dpi(14));
    row->setSpacing(dpi(10));
    row->addWidget(new MgrIconBox(icon, 30, true, this), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(dpi(2));
    col->addWidget(mgr::label(
        title, 16, 800, [](const Mgr& m) { return m.ink(); }, this));
    auto* sub = mgr::label(
        subtitle, 12.5, 400, [](const Mgr& m) { return m.muted(); }, this);
    sub->setWordWrap(true);
    col->addWidget(sub);
    row->addLayout(col, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
}

// ---------------------------------------------------------------- pills, tags, avatar, bar

namespace {
QSize chipSize(const QString& text, const QFont& f, double padX, double padY)
{
    const QFontMetricsF fm(f);
    // Rounded up so that a fraction of a pixel can't clip the text. Callers have to measure with
    // the font they paint with, as the pill and the tag do.
    return QSize(int(std::ceil(fm.horizontalAdvance(text) + 2 * dp(padX))), int(std::ceil(fm.height() + 2 * dp(padY))));
}

void paintChip(QWidget* w, const QString& text, const QFont& f, const QColor& fill, const QColor& ink)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const double r = w->height() / 2.0;
    p.drawRoundedRect(w->rect(), r, r);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(w->rect(), Qt::AlignCenter, text);
}
}  // namespace

MgrPill::MgrPill(const QString& text, const QColor& colour, QWidget* parent)
    : QWidget(parent), _text(text), _colour(colour)
{
    setFixedSize(sizeHint());
}
QSize MgrPill::sizeHint() const { return chipSize(_text, look::font(11.5, 800), 8, 2); }
void MgrPill::paintEvent(QPaintEvent*)
{
    paintChip(this, _text, look::font(11.5, 800), colour::withOpacity(_colour, 0.12), _colour);
}

MgrTag::MgrTag(const QString& text, const QColor& foreground, const QColor& background, QWidget* parent)
    : QWidget(parent), _text(text), _fg(foreground), _bg(background)
{
    setFixedSize(sizeHint());
}
QSize MgrTag::sizeHint() const { return chipSize(_text, look::font(11, 800), 8, 3); }
void MgrTag::paintEvent(QPaintEvent*) { paintChip(this, _text, look::font(11, 800), _bg, _fg); }

MgrAvatar::MgrAvatar(const QString& name, QWidget* parent) : QWidget(parent), _initial(initialOf(name))
{
    setFixedSize(look::dpSize(32, 32));
}

// Takes the first character after trimming, or "?" for a blank name, so " anna" gives "A". A
// character outside the basic plane is stored as two surrogates, which are joined here so that it
// isn't cut in half. Upper-casing can lengthen the result: "ß" becomes "SS".
QString MgrAvatar::initialOf(const QString& name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return QStringLiteral("?");
    const char32_t cp = t.at(0).isHighSurrogate() && t.size() > 1 && t.at(1).isLowSurrogate()
        ? QChar::surrogateToUcs4(t.at(0), t.at(1))
        : char32_t(t.at(0).unicode());
    return QString::fromUcs4(&cp, 1).toUpper();
}

void MgrAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillGradient(p, rect(), dp(10), Mgr::brandGradient());
    p.setFont(look::font(13, 800));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, _initial);
}

// A NaN, such as 0.0 / 0.0 gives, counts as 0; it is tested first because std::clamp would hand it
// back unchanged. Other values are held between 0 and 1, so 1.4 gives a full bar.
MgrBar::MgrBar(double fraction, QWidget* parent)
    : QWidget(parent), _fraction(std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0))
{
    setFixedHeight(dpi(6));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnLook(this);
}

void MgrBar::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m.line());
    const double r = dp(6) / 2;
    p.drawRoundedRect(rect(), r, r);
    if (_fraction <= 0)
        return;
    const QRectF fill(0, 0, width() * _fraction, height());
    // The gradient is laid over the filled part and not the whole track, so both end colours
    // belong to the fill even at a small fraction.
    const auto g = m.dark ? LinearGradient::horizontal({colour::argb(0xFF10B981), colour::argb(0xFF34D399)})
                          : LinearGradient::horizontal({colour::argb(0xFF059669), colour::argb(0xFF10B981)});
    fillGradient(p, fill, r, g);
}

// ---------------------------------------------------------------- MgrSubPage

namespace {
// Measures its fixed size from its text plus 12 units at each side and 9 above and below, so
// paintEvent() has to keep the same font. Pressing raises the white fill from 12 to 20 percent.
class BackButton : public QAbstractButton {
public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("\u2190 Back to Stock & Price"));
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF fm(look::font(12.5, 700));
        setFixedSize(int(std::ceil(fm.horizontalAdvance(text()) + dp(24))), int(std::ceil(fm.height() + dp(18))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour::withOpacity(0xFFFFFFFF, isDown() ? 0.2 : 0.12));
        p.drawRoundedRect(rect(), dp(10), dp(10));
        p.setFont(look::font(12.5, 700));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class HeaderStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(
            rect(),
            LinearGradient::horizontal({colour::argb(0xFF0B1120), colour::argb(0xFF0F3D3A), colour::argb(0xFF0D9488)})
                .toQt(rect()));
    }
};
}  // namespace

// Puts a header that stays in place above a scroll area, whose content is a centred column of at
// most 1200 units. The back button pops this page from the navigator. `body` may be null, which
// leaves just the title and subtitle.
MgrSubPage::MgrSubPage(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new HeaderStrip(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(look::dpMargins(16, 12, 16, 12));
    row->setSpacing(dpi(10));
    row->addWidget(new IconView(QStringLiteral("admin_panel_settings"), 15, Qt::white, header));
    row->addWidget(
        mgr::label(
            QStringLiteral("MANAGER CONSOLE"), 14, 900, [](const Mgr&) { return QColor(Qt::white); }, header, 2),
        1);
    auto* back = new BackButton(header);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popOnce(this); });
    row->addWidget(back);
    outer->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _bodyBox = new QWidget;
    _bodyBox->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(_bodyBox);
    col->setSpacing(0);
    auto* content = new QWidget(_bodyBox);
    content->setMaximumWidth(dpi(1200));
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(mgr::label(
        title, 24, 800, [](const Mgr& m) { return m.ink(); }, content, -0.5));
    inner->addSpacing(dpi(4));
    auto* sub = mgr::label(
        subtitle, 13.5, 400, [](const Mgr& m) { return m.muted(); }, content);
    sub->setWordWrap(true);
    inner->addWidget(sub);
    inner->addSpacing(dpi(18));
    if (body)
        inner->addWidget(body);
    // Has to stay the first item of this layout: resizeEvent() finds the content at index 0.
    col->addWidget(content, 0, Qt::AlignHCenter);
    col->addStretch(1);
    // The scroll area takes ownership here, which is why _bodyBox can be made without a parent.
    scroll->setWidget(_bodyBox);
    outer->addWidget(scroll, 1);
    repaintOnLook(this);
}

void MgrSubPage::resizeEvent(QResizeEvent*)
{
    const double pad = paddingFor(look::logical(width()));
    _bodyBox->layout()->setContentsMargins(look::dpMargins(pad, pad, pad, 40));
    // A centred layout item gets no more than its preferred width, so this minimum is what widens
    // the content. At scale 1, a page 900 wide with a pad of 20 gives 900 - 40 - 2 = 858; on wide
    // pages it stops at 1200, the same as the maximum.
    if (auto* content = _bodyBox->layout()->itemAt(0)->widget())
        content->setMinimumWidth(std::min(dpi(1200), width() - 2 * dpi(pad) - dpi(2)));
}

void MgrSubPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}
