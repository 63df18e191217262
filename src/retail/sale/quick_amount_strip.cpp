/*
 * Lays out a sideways-scrolling row of price chips, with a separate chip for the last sold price
 * in front of it. New values come in through setValues, which notes the look each chip has at that
 * moment and fades from there to the look the new values call for. One inner widget paints the
 * whole row and keeps the result as an image until a generation counter moves on. A tap ends in
 * the callback given at construction and selects nothing by itself: the selection follows when
 * setValues brings the new current price. Drags, the wheel and the painting of the last sold chip
 * run through one event filter on the child widgets.
 */
#include "retail/sale/quick_amount_strip.h"

#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "retail/sale/model/retail_price_points.h"
#include "retail/sale/sale_motion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr quint32 kQuickAmountStripGreen = 0xFF10B981;
constexpr quint32 kQuickAmountStripDeepGreen = 0xFF059669;
constexpr quint32 kQuickAmountStripAmber = 0xFFF59E0B;
constexpr double kFade = 0.06;
// Prices are doubles that may come out of arithmetic, so they are compared with a tolerance:
// 99.9995 and 100 count as the same price.
bool same(double a, double b) { return std::abs(a - b) < 0.001; }
// The hash key of an amount, in whole thousandths: 49.5 becomes 49500. A chip whose key is not
// found in `_from` simply does not fade.
qint64 keyOf(double amount) { return std::llround(amount * 1000); }
// Mixes each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b. t is not
// clamped here.
QColor quickAmountStripMixColour(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

// The border's width is mixed along with the colours: from 1 to 1.4, t = 0.5 gives 1.2.
QuickAmountStrip::ChipLook QuickAmountStrip::ChipLook::mix(const ChipLook& a, const ChipLook& b, double t)
{
    ChipLook l;
    l.fillTop = quickAmountStripMixColour(a.fillTop, b.fillTop, t);
    l.fillBottom = quickAmountStripMixColour(a.fillBottom, b.fillBottom, t);
    l.border = quickAmountStripMixColour(a.border, b.border, t);
    l.text = quickAmountStripMixColour(a.text, b.text, t);
    l.shadow = quickAmountStripMixColour(a.shadow, b.shadow, t);
    l.borderWidth = a.borderWidth + (b.borderWidth - a.borderWidth) * t;
    return l;
}

// The look an amount has once no fade plays. It reads only `_v`, so setValues can call it right
// after swapping the values to learn where a fade must end. Selected wins over remembered when
// both fit.
QuickAmountStrip::ChipLook QuickAmountStrip::restLook(double a) const
{
    const bool selected = same(a, _v.current);
    const bool remembered = !selected && _v.remembered && same(a, *_v.remembered);
    ChipLook l;
    const QColor plain = _v.dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 210);
    l.fillTop = l.fillBottom = plain;
    // Green with no opacity rather than plain transparent: when the chip becomes selected only the
    // alpha moves, 0 to 90, and the glow does not pass through another colour.
    l.shadow = QColor(16, 185, 129, 0);
    if (selected) {
        l.fillTop = QColor::fromRgba(kQuickAmountStripGreen);
        l.fillBottom = QColor::fromRgba(kQuickAmountStripDeepGreen);
        l.border = QColor(16, 185, 129, 0);
        l.text = Qt::white;
        l.shadow = QColor(16, 185, 129, 90);
    } else if (remembered) {
        l.border = QColor::fromRgba(kQuickAmountStripGreen);
        l.borderWidth = 1.4;
        l.text = QColor::fromRgba(kQuickAmountStripDeepGreen);
    } else {
        l.border = retailBorderColor(_v.dark);
        l.text = retail::primaryText(_v.dark);
    }
    return l;
}

// What is painted now. Only chips with an entry in `_from` are mixed; a chip that is new to the
// row, or whose look did not change, shows its rest look even while others fade.
QuickAmountStrip::ChipLook QuickAmountStrip::shownLook(double a) const
{
    const ChipLook rest = restLook(a);
    if (_fade)
        if (const auto it = _from.constFind(keyOf(a)); it != _from.constEnd())
            return ChipLook::mix(*it, rest, _fadeT);
    return rest;
}

// An index outside the row gives a default ChipLook instead of reading past the list.
QuickAmountStrip::ChipLook QuickAmountStrip::chipLook(int index) const
{
    return index >= 0 && index < _v.amounts.size() ? shownLook(_v.amounts[index]) : ChipLook{};
}

// Follows the same clock as the chips: going from 1 to 0 with `_fadeT` at 0.25 it gives 0.75. The
// chip's paint code turns this figure into fill opacity and border width.
double QuickAmountStrip::lastSoldEqual() const
{
    const double rest = _v.lastSold && same(_v.current, *_v.lastSold) ? 1.0 : 0.0;
    return _fade ? _lastSoldFrom + (rest - _lastSoldFrom) * _fadeT : rest;
}

// Paints the chips and finds the one under a tap. It reads the strip's values directly and owns
// nothing but the kept picture, so whatever changes a chip's look must raise `_shownGeneration` as
// well as call update().
class QuickAmountStrip::Chips : public QWidget {
public:
    explicit Chips(QuickAmountStrip* strip) : QWidget(strip), _strip(strip) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override
    {
        const int n = int(_strip->_v.amounts.size());
        // Five chips take 2 * 4 + 5 * 64 + 4 * 6 = 352 logical pixels. The max keeps an empty row
        // from counting minus one gap.
        return {look::dpi(2 * kEdge + n * kChipW + std::max(0, n - 1) * kGap), look::dpi(kChipH + 4)};
    }
    // Turns a widget x into a chip index, or -1 for the edge, a gap or the space past the last
    // chip. At logical 100, lx is 96: index 1, 26 into the chip. At 140, lx is 136: index 1 again,
    // but 66 in, beyond the chip's 64, so a gap.
    int indexAt(double x) const
    {
        const double lx = look::logical(x) - kEdge;
        // Tested before the cast, which cuts towards zero: an lx of -3 would otherwise become
        // index 0.
        if (lx < 0)
            return -1;
        const int i = int(lx / (kChipW + kGap));
        if (i >= int(_strip->_v.amounts.size()) || lx - i * (kChipW + kGap) > kChipW)
            return -1;
        return i;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The chips are drawn into an image of the part in view, whose two
        // ends then fade out over 6 % of the row's width.
        const QRect vis = visibleRegion().boundingRect();
        if (vis.isEmpty())
            return;
        const qreal dpr = devicePixelRatioF();
        // Kept while nothing shown changes: the row repaints with what lies beneath it.
        const bool kept = !_picture.isNull() && _pictureArea == vis && _picture.devicePixelRatio() == dpr &&
            _pictureGeneration == _strip->_shownGeneration && _pictureScale == look::dp(100);
        // The picture fits only the same visible part, pixel ratio, generation and look scale;
        // dp(100) serves as a sample of that scale. Scrolling changes the visible part and so
        // draws anew.
        if (kept) {
            QPainter p(this);
            p.drawImage(vis.topLeft(), _picture);
            return;
        }
        // Sized in device pixels so the text stays sharp: a part 300 wide at a ratio of 1.5 gets
        // 450 pixels.
        QImage img((QSizeF(vis.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter q(&img);
            // Lets paintChips work in the row's own coordinates although the image holds only the
            // part in view.
            q.translate(-vis.topLeft());
            paintChips(q, vis);
            // The fade belongs to the ends of the view, not to the chips, so it is laid from the
            // image's own corner.
            q.resetTransform();
            // DestinationIn keeps what is already drawn, scaled by the gradient's alpha; the
            // gradient's colour plays no part. It needs the separate image, since on the widget
            // itself it would also cut into what lies beneath.
            q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, vis.width(), 0);
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(kFade, Qt::black);
            fade.setColorAt(1 - kFade, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            q.fillRect(QRect(QPoint(0, 0), vis.size()), fade);
        }
        QPainter p(this);
        p.drawImage(vis.topLeft(), img);
        // Moved only after it was drawn, as `img` is empty from here on.
        _picture = std::move(img);
        _pictureArea = vis;
        _pictureGeneration = _strip->_shownGeneration;
        _pictureScale = look::dp(100);
    }
    void paintChips(QPainter& p, const QRect& area)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const auto& v = _strip->_v;
        const double w = look::dp(kChipW), h = look::dp(kChipH), step = look::dp(kChipW + kGap);
        // Only chips that touch `area` are drawn. At scale 1 an area from 200 to 499 gives first =
        // 196 / 70 = 2 and last = 495 / 70 + 1 = 8; the spare chip on the right does no harm, and
        // both ends are held inside the list.
        const int first = std::max(0, int((area.left() - look::dp(kEdge)) / step));
        const int last = std::min(int(v.amounts.size()) - 1, int((area.right() - look::dp(kEdge)) / step) + 1);
        for (int i = first; i <= last; ++i) {
            const double a = v.amounts[i];
            const QRectF r(look::dp(kEdge) + i * step, look::dp(2), w, h);
            const ChipLook l = _strip->shownLook(a);
            if (l.shadow.alpha() > 0)
                shadow::paint(p, r, look::dp(12), BoxShadow{l.shadow, QPointF(0, look::dp(2)), look::dp(6), 0});
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, l.fillTop);
            g.setColorAt(1, l.fillBottom);
            p.setBrush(g);
            p.setPen(l.border.alpha() > 0 ? QPen(l.border, l.borderWidth) : QPen(Qt::NoPen));
            p.drawRoundedRect(r, look::dp(12), look::dp(12));
            QFont f = look::font(12, 800);
            const QString label = retail_prices::amountLabel(a);
            const double room = w - look::dp(8);
            const double tw = QFontMetricsF(f).horizontalAdvance(label);
            // A long label shrinks instead of being cut: at 15 px and 70 wide, with 56 of room, it
            // drops to 12 px. It never goes below 6 px.
            if (tw > room)
                f.setPixelSize(std::max(6, int(f.pixelSize() * room / tw)));
            p.setFont(f);
            p.setPen(l.text);
            p.drawText(r, Qt::AlignCenter, label);
        }
    }
    // A release that ends a drag does not arrive here: the strip's event filter takes it first.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            if (const int i = indexAt(e->position().x()); i >= 0)
                _strip->pickAt(i);
    }

private:
    QuickAmountStrip* _strip;
    QImage _picture;
    QRect _pictureArea;
    quint64 _pictureGeneration = 0;
    double _pictureScale = 0;
};

QuickAmountStrip::QuickAmountStrip(Values v, std::function<void(double)> pick, QWidget* parent)
    : QWidget(parent), _v(std::move(v)), _pick(std::move(pick))
{
    setObjectName(QStringLiteral("QuickAmountStrip"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(look::dpi(6));
    _lastSold = new QWidget(this);
    _lastSold->setObjectName(QStringLiteral("lastSoldChip"));
    _lastSold->setFixedSize(look::dpSize(84, kChipH));
    _lastSold->setCursor(Qt::PointingHandCursor);
    // This chip is a plain QWidget with no class of its own, so its painting and its tap both live
    // in eventFilter.
    _lastSold->installEventFilter(this);
    h->addWidget(_lastSold);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFixedHeight(look::dpi(kChipH + 4));
    _chips = new Chips(this);
    _chips->setAttribute(Qt::WA_TranslucentBackground);
    // Not filled (a scroll area fills its widget by default): Qt would take
    // the row for opaque and move its old pixels along as it scrolls, under
    // the see-through chips of the dark look.
    look::setSeeThroughWidget(_scroll, _chips);
    _scroll->viewport()->installEventFilter(this);
    _chips->installEventFilter(this);
    h->addWidget(_scroll, 1);
    // The children must all exist by now. `_valuesSet` is still false, so this call gets past the
    // check for equal values and sets the row's size, the tool tip and the last sold chip's
    // visibility.
    setValues(_v);
}

void QuickAmountStrip::setValues(Values v)
{
    const auto sameOptional = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || same(*a, *b));
    };
    // The same values again (the screen refreshes often): nothing to redraw.
    if (_valuesSet && !_fade && v.amounts == _v.amounts && same(v.current, _v.current) &&
        sameOptional(v.remembered, _v.remembered) && sameOptional(v.lastSold, _v.lastSold) && v.dark == _v.dark)
        return;
    _valuesSet = true;
    ++_shownGeneration;
    // This, `before` and `lastSoldBefore` describe the old state, so they must be taken before
    // `_v` is replaced.
    const bool moved = !same(v.current, _v.current);
    // What each chip shows now, so that a change of look fades from there
    // (also from the middle of a fade).
    QHash<qint64, ChipLook> before;
    for (double a : std::as_const(_v.amounts))
        before.insert(keyOf(a), shownLook(a));
    const double lastSoldBefore = lastSoldEqual();
    _v = std::move(v);
    // Only amounts found in both the old and the new row can fade, and only if their look differs
    // from the new one.
    QHash<qint64, ChipLook> from;
    for (double a : std::as_const(_v.amounts))
        if (const auto it = before.constFind(keyOf(a)); it != before.constEnd() && !(*it == restLook(a)))
            from.insert(keyOf(a), *it);
    const bool lastSoldMoves = _v.lastSold && std::abs(lastSoldBefore - lastSoldEqual()) > 1e-9;
    if (_fade)
        _fade->stop();
    _from.clear();
    // While the strip is hidden or motion is turned off, the new looks apply at once.
    if ((!from.isEmpty() || lastSoldMoves) && isVisible() && sale_motion::enabled()) {
        _from = std::move(from);
        _lastSoldFrom = lastSoldBefore;
        _fadeT = 0;
        _fade = sale_motion::play(
            this, kLookMs, QEasingCurve::OutCubic,
            [this](double t) {
                _fadeT = t;
                // Without a new generation at each step the row would go on drawing its kept
                // picture and the fade would not be seen.
                ++_shownGeneration;
                _chips->update();
                _lastSold->update();
            },
            [this] {
                _from.clear();
                _fadeT = 1;
                ++_shownGeneration;
                _chips->update();
            });
    }
    _chips->resize(_chips->sizeHint());
    _lastSold->setVisible(_v.lastSold.has_value());
    if (_v.lastSold)
        _lastSold->setToolTip(QStringLiteral("Last sold at ") + retail_prices::amountLabel(*_v.lastSold) +
                              QStringLiteral(" — tap to use"));
    _chips->update();
    _lastSold->update();
    // Only a new current price moves the row; a change of theme or remembered price leaves it
    // where the user scrolled it. The wait of one turn lets the layout and the scroll range settle
    // first.
    if (moved)
        QTimer::singleShot(0, this, [this] { centre(true); });
}

int QuickAmountStrip::anchorIndex() const { return retail_prices::anchorIndex(_v.amounts, _v.current); }

// Anchor 5 in a viewport of 300 gives 5 * 70 - (300 - 64) / 2 = 232. Anchor 0 gives -118, which is
// clamped to 0, so the first chips stay at the left end.
int QuickAmountStrip::targetOffset() const
{
    const double viewport = look::logical(_scroll->viewport()->width());
    const double target = anchorIndex() * (kChipW + kGap) - (viewport - kChipW) / 2;
    return std::clamp(look::dpi(target), 0, _scroll->horizontalScrollBar()->maximum());
}

void QuickAmountStrip::centre(bool animate)
{
    if (_scroll->viewport()->width() <= 0)
        return;
    QScrollBar* bar = _scroll->horizontalScrollBar();
    const int to = targetOffset();
    if (!animate || !isVisible()) {
        bar->setValue(to);
        return;
    }
    if (!_anim) {
        _anim = new QVariantAnimation(this);
        _anim->setDuration(420);
        _anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_anim, &QVariantAnimation::valueChanged, this, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    }
    // Starts again from where the bar stands now, so a second price change during a scroll carries
    // on without a jump.
    _anim->stop();
    _anim->setStartValue(bar->value());
    _anim->setEndValue(to);
    _anim->start();
}

void QuickAmountStrip::pickAt(int index)
{
    if (index >= 0 && index < _v.amounts.size() && _pick)
        _pick(_v.amounts[index]);
}

void QuickAmountStrip::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show centres the row, without animation; later shows keep the scroll
    // position.
    if (!_centredOnce) {
        _centredOnce = true;
        QTimer::singleShot(0, this, [this] { centre(false); });
    }
}

bool QuickAmountStrip::eventFilter(QObject* o, QEvent* e)
{
    // The row follows a drag (mouse, or touch seen as a mouse); a drag picks nothing.
    if (o == _chips) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                // Global, because the chips widget itself slides under the pointer as the row
                // scrolls and a local x would shift with it.
                _dragFrom = m->globalPosition().x();
                _dragStart = _scroll->horizontalScrollBar()->value();
                _dragging = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!(m->buttons() & Qt::LeftButton))
                break;
            const double dx = m->globalPosition().x() - _dragFrom;
            // Up to 6 logical pixels of movement still count as a tap. Once past that it stays a
            // drag, even if the pointer comes back.
            if (!_dragging && std::abs(dx) < look::dp(6))
                break;
            _dragging = true;
            // Otherwise a centring still under way would keep setting the bar against the finger.
            if (_anim)
                _anim->stop();
            QScrollBar* bar = _scroll->horizontalScrollBar();
            bar->setValue(std::clamp(int(_dragStart - dx), 0, bar->maximum()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Swallowing this release is what keeps the end of a drag from picking the chip under
            // it.
            if (_dragging) {
                _dragging = false;
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
    if (o == _scroll->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        // An ordinary vertical wheel scrolls the row sideways; the horizontal delta counts only
        // when there is no vertical one.
        const int delta = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
        QScrollBar* bar = _scroll->horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
        return true;
    }
    if (o == _lastSold && _v.lastSold) {
        if (e->type() == QEvent::MouseButtonRelease) {
            if (_pick)
                _pick(*_v.lastSold);
            return true;
        }
        if (e->type() == QEvent::Paint) {
            QPainter p(_lastSold);
            p.setRenderHint(QPainter::Antialiasing);
            const bool equal = same(_v.current, *_v.lastSold);
            // From here `e` is the fade's progress and hides the event parameter. It takes the
            // fill's alpha from 28 to 60 and the border from 1 to 1.4, while the icon follows
            // `equal` and switches at once.
            const double e = lastSoldEqual();
            const QRectF r = QRectF(_lastSold->rect()).adjusted(1, 1, -1, -1);
            p.setBrush(QColor(245, 158, 11, int(std::lround(28 + 32 * e))));
            p.setPen(QPen(QColor::fromRgba(kQuickAmountStripAmber), 1 + 0.4 * e));
            p.drawRoundedRect(r, look::dp(12), look::dp(12));
            const double s = look::dp(13);
            icons::paint(p, QRectF(r.left() + look::dp(6), r.center().y() - s / 2, s, s),
                         equal ? QStringLiteral("check") : QStringLiteral("history"), QColor::fromRgba(0xFFB45309));
            p.setPen(QColor::fromRgba(0xFFB45309));
            p.setFont(look::font(8, 900, 0.6));
            const QRectF textBox = r.adjusted(look::dp(22), look::dp(3), -look::dp(4), -look::dp(3));
            p.drawText(textBox, Qt::AlignTop | Qt::AlignLeft, QStringLiteral("LAST SOLD"));
            p.setFont(look::font(11.5, 900));
            p.drawText(textBox, Qt::AlignBottom | Qt::AlignLeft, retail_prices::amountLabel(*_v.lastSold));
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
