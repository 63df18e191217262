// The hero card, the hour strip, the key-figure tiles and the count-up.
#include "core/colour.h"
#include "core/test_harness.h"
#include "look/curves.h"
#include "look/elided_label.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_marquee.h"
#include "look/shadow.h"
#include "retail/home/retail_insights_format.h"
#include "retail/home/retail_insights_parts.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>
#include <cmath>

using look::dp;

namespace insights {

namespace {

    // A point size shrunk so a text `natural` wide fits `room`, in half-point
    // steps: each size is a font of its own to load (a few milliseconds), and a
    // figure counting up would otherwise ask for a new one every frame.
    double shrunkPointSize(double size, double room, double natural)
    {
        // Size 38 in 200 px of room for a 230 px text gives 33.04, rounded down to 33.0. Rounding
        // down keeps the text from outgrowing the room, and the result never falls below 1 point.
        // The callers ensure that natural is above zero.
        return std::max(1.0, std::floor(size * room / natural * 2.0) / 2.0);
    }

    // A pill with a text, on the hero card. Painted rather than styled: a style
    // sheet draws square corners once the radius exceeds half the height.
    class HeroPill : public QLabel {
    public:
        HeroPill(const QString& text, QWidget* parent) : QLabel(text, parent)
        {
            setFont(look::font(12, 700));
            setContentsMargins(look::dpi(10), look::dpi(4), look::dpi(10), look::dpi(4));
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            setPalette(pal);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }

    protected:
        void paintEvent(QPaintEvent* e) override
        {
            {
                // The inner block ends this painter before QLabel::paintEvent opens its own; two
                // painters must not be active on one widget.
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                // Half a pixel inwards on each side, so the 1 px outline lies wholly inside the
                // widget.
                const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                const double r = std::min(dp(12), box.height() / 2);
                p.setPen(QPen(QColor(255, 255, 255, 64), 1));
                p.setBrush(QColor(255, 255, 255, 46));
                p.drawRoundedRect(box, r, r);
            }
            QLabel::paintEvent(e);
        }
    };

    // The optional label receives the same object that is returned, typed as a QLabel so that the
    // caller can change its text later.
    QWidget* heroPill(const QString& text, QWidget* parent, QLabel** label = nullptr)
    {
        auto* pill = new HeroPill(text, parent);
        if (label)
            *label = pill;
        return pill;
    }

    // Lays out its children left to right, wrapping onto further lines.
    class FlowBox : public QWidget {
    public:
        explicit FlowBox(QWidget* parent) : QWidget(parent)
        {
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        bool hasHeightForWidth() const override { return true; }
        // Measures with the same walk that positions the children, so the reported height and the
        // real arrangement cannot drift apart.
        int heightForWidth(int w) const override { return place(w, false); }
        QSize sizeHint() const override { return {dpi(320), heightForWidth(dpi(320))}; }
        // Allows any width down to zero. The height is the one needed at the present width, or at
        // 320 units while there is none yet.
        QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : dpi(320))}; }
        void relayout()
        {
            // Tells the surrounding layout that the needed height may have changed. The children
            // are then placed at once, because no resize event comes if the box keeps its size.
            updateGeometry();
            place(width(), true);
        }

    protected:
        void resizeEvent(QResizeEvent*) override { place(width(), true); }
        // A pill that changed its text or font asks again for its size.
        bool event(QEvent* e) override
        {
            // The box has no QLayout, so nothing else would move the neighbours of a child whose
            // size has changed.
            if (e->type() == QEvent::LayoutRequest)
                relayout();
            return QWidget::event(e);
        }

    private:
        static int dpi(double x) { return look::dpi(x); }
        // Walks the children and returns the total height; only with apply does it move them.
        // Example with w 200, gap 8 and pills 24 high and 90, 80 and 70 wide: the second starts at
        // 98 and ends at 178, the third would start at 186 and end at 256, so it wraps to y 32,
        // and the result is 56.
        int place(int w, bool apply) const
        {
            const int gap = dpi(8);
            int x = 0, y = 0, line = 0;
            for (QObject* o : children()) {
                auto* c = qobject_cast<QWidget*>(o);
                // A new child counts as hidden until show() is called on it, so pills must be
                // shown before they are measured.
                if (!c || c->isHidden())
                    continue;
                const QSize s = c->sizeHint();
                // The test for x > 0 keeps a child wider than the box on its current line instead
                // of leaving an empty line above it.
                if (x > 0 && x + s.width() > w) {
                    x = 0;
                    y += line + gap;
                    line = 0;
                }
                if (apply)
                    c->setGeometry(x, y, s.width(), s.height());
                x += s.width() + gap;
                line = std::max(line, s.height());
            }
            return y + line;
        }
    };

}  // namespace

Palette Palette::of(bool dark)
{
    Palette p;
    p.dark = dark;
    p.cardFill = dark ? QColor::fromRgba(0xFF0F1D18) : QColor(Qt::white);
    p.border = dark ? QColor::fromRgba(0x29FFFFFF) : QColor::fromRgba(0xFFD2E0DA);
    p.text = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0B1714);
    p.muted = dark ? QColor::fromRgba(0xFFC5D4CE) : QColor::fromRgba(0xFF3E4F48);
    return p;
}

QVariantAnimation* animate(QWidget* owner, int ms, const QEasingCurve& curve, std::function<void(double)> step)
{
    // Jumps straight to the end state and returns null, so callers must be ready for a result
    // without an animation. In either case step runs at least once before this function returns;
    // it may therefore touch only members that are already set up.
    if (TestHarness::isActive() || ms <= 0) {
        step(1.0);
        return nullptr;
    }
    // The owner is both parent and connection context, so a destroyed widget takes its animation
    // along and step is not called on it afterwards.
    auto* a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [step](const QVariant& v) { step(v.toDouble()); });
    step(0.0);
    // The animation deletes itself when it ends or is stopped, so a caller that keeps the pointer
    // must keep one that turns null.
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

// ---------------------------------------------------------------------------

CountUp::CountUp(double figure, bool money, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), _isMoney(money), _colour(colour)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFigure(figure);
}

// Counts from the value on screen, not from zero: with 400 shown and 1000 as the new figure, t =
// 0.5 shows 700. The running animation is stopped first, since two of them would write _shown in
// turn.
void CountUp::setFigure(double figure)
{
    if (_anim)
        _anim->stop();
    const double from = _shown;
    _target = figure;
    _anim = animate(this, 1100, curves::easeOutCubic(), [this, from](double t) {
        _shown = from + (_target - from) * t;
        update();
    });
}

QString CountUp::text() const { return _isMoney ? _money(_shown) : _num(_shown); }

// Measured on the target, not on the value being counted, so the hint does not change with each
// frame.
QSize CountUp::sizeHint() const
{
    const QFontMetricsF fm(font());
    const QString widest = _isMoney ? _money(_target) : _num(_target);
    return {int(std::ceil(fm.horizontalAdvance(widest))), int(std::ceil(fm.height()))};
}

// A width of zero lets a layout squeeze the figure below its natural width; paintEvent then
// shrinks the text to what is left.
QSize CountUp::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CountUp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const QString t = text();
    const double natural = QFontMetricsF(f).horizontalAdvance(t);
    if (natural > width() && natural > 0) {
        // Shrink to fit, never enlarge.
        f.setPointSizeF(shrunkPointSize(f.pointSizeF(), width(), natural));
    }
    p.setFont(f);
    p.setPen(_colour);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t);
}

void CountUp::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateGeometry();
}

RetailMarquee* marquee(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* m = new RetailMarquee(text, parent);
    m->setFont(font);
    m->setTextColor(colour);
    return m;
}

// ---------------------------------------------------------------------------

HourBars::HourBars(const std::array<double, 24>& values, std::optional<int> peak, bool grow, QWidget* parent)
    : QWidget(parent), _values(values), _peak(peak)
{
    // The strip covers hours 9 to 21 and widens only for sales outside them. Sales at 7 and 14
    // give 7 to 21, sales at 10 and 23 give 9 to 23, and a day without sales keeps the 13 default
    // columns. _max ends as the largest hourly value and scales the bars.
    std::optional<int> firstUsed, lastUsed;
    for (int h = 0; h < 24; ++h) {
        _max = std::max(_max, _values[size_t(h)]);
        if (_values[size_t(h)] > 0) {
            if (!firstUsed)
                firstUsed = h;
            lastUsed = h;
        }
    }
    _first = std::min(9, firstUsed.value_or(9));
    _last = std::max(21, lastUsed.value_or(21));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(look::dpi(58));
    setFont(look::font(10, 700));
    setMouseTracking(true);
    // Without growth the bars stand at full height from the first paint.
    if (!grow) {
        _growth = 1;
        return;
    }
    animate(this, 1000, curves::easeOutCubic(), [this](double t) {
        _growth = t;
        QWidget::update();
    });
}

QSize HourBars::sizeHint() const { return {look::dpi(300), look::dpi(58)}; }

double HourBars::barHeight(int hour) const
{
    // No hour has sales, so there is nothing to divide by and the bar is a 3-unit stub.
    if (!(_max > 0))
        return dp(3);
    // The busiest hour is 42 units high and the others are in proportion. With a maximum of 2000,
    // an hour of 500 gets 10.5 units, while an hour of 100 would get 2.1 and is raised to 3. This
    // is the final height; paintEvent applies the growth itself.
    return std::max(dp(3), dp(42) * _values[size_t(hour)] / _max);
}

QColor HourBars::barColour(int hour) const
{
    // The peak is tested first, so its colour wins over the one for an ordinary hour with sales.
    if (_peak && *_peak == hour)
        return QColor::fromRgba(0xFFFDE68A);
    return _values[size_t(hour)] > 0 ? QColor::fromRgba(0xBFFFFFFF) : QColor::fromRgba(0x2EFFFFFF);
}

// Labels every third hour counted from the first column: a strip from 9 shows 9, 12, 15, 18 and
// 21, one from 7 shows 7, 10, 13, 16 and 19.
QString HourBars::label(int hour) const { return (hour - _first) % 3 == 0 ? _hourShort(hour) : QString(); }

QString HourBars::tooltip(int hour) const
{
    return _hourLabel(hour) + QStringLiteral(" \u00B7 ") + _money(_values[size_t(hour)]);
}

void HourBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = _last - _first + 1;
    const double colW = double(width()) / n;
    const double labelH = dp(11);
    const double barBottom = height() - labelH - dp(3);
    const QFont lf = font();
    for (int i = 0; i < n; ++i) {
        const int h = _first + i;
        const double x = i * colW;
        // Follows barHeight() with the growth factor inside the minimum, so bars rise from the
        // 3-unit stub instead of from nothing. At growth 1 both give the same height.
        const double bh = _max > 0 ? std::max(dp(3), _growth * dp(42) * _values[size_t(h)] / _max) : dp(3);
        const QRectF bar(x + dp(2), barBottom - bh, std::max(1.0, colW - dp(4)), bh);
        p.setPen(Qt::NoPen);
        p.setBrush(barColour(h));
        // The radius is held to half the shorter side, so a 3-unit stub gets at most 1.5.
        const double r = std::min({bar.width() / 2, bar.height() / 2, dp(4)});
        p.drawRoundedRect(bar, r, r);
        const QString l = label(h);
        if (!l.isEmpty()) {
            // Each label starts again from the widget's font, so one shrunk label does not make
            // the next one smaller.
            QFont f = lf;
            const double natural = QFontMetricsF(f).horizontalAdvance(l);
            const double room = colW;
            if (natural > room)
                f.setPointSizeF(shrunkPointSize(f.pointSizeF(), room, natural));
            p.setFont(f);
            p.setPen(QColor::fromRgba(0xD9FFFFFF));
            // Within its own column, shrunk to fit (the first one must not be cut at the card's edge).
            p.drawText(QRectF(x, height() - labelH, colW, labelH), Qt::AlignHCenter | Qt::AlignVCenter, l);
        }
    }
}

bool HourBars::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int n = _last - _first + 1;
        // Uses the same equal columns as paintEvent: at 260 px and 13 columns, x = 50 gives 2.5,
        // so column 2, which is hour 11 in a strip from 9. The clamp keeps positions at or past
        // the edge within the strip, and the divisor is at least 1.
        const int i = std::clamp(int(he->pos().x() * n / std::max(1, width())), 0, n - 1);
        QToolTip::showText(he->globalPos(), tooltip(_first + i), this);
        return true;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------

HeroCard::HeroCard(const RetailDayStats& s, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HeroCard"));
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(look::dpMargins(22));
    _body->setSpacing(look::dpi(12));

    auto* head = new QHBoxLayout;
    head->setSpacing(look::dpi(10));
    auto* badge = new QLabel(this);
    badge->setFixedSize(look::dpSize(34, 34));
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(icons::pixmap(QStringLiteral("trending_up"), look::dpi(20), Qt::white, devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: rgba(255,255,255,56); border-radius: %1px;").arg(dp(10)));
    head->addWidget(badge);
    auto* title = new ElidedLabel(QStringLiteral("TODAY'S SALES"), this);
    title->setFont(look::font(13, 800, 1.6));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    title->setPalette(tp);
    head->addWidget(title, 1);
    _offlinePill = heroPill(QString(), this, &_offlineText);
    head->addWidget(_offlinePill);
    _body->addLayout(head);

    _figure = new CountUp(s.totalSales, true, look::font(38, 900), Qt::white, this);
    _body->addWidget(_figure);
    _pills = new FlowBox(this);
    _body->addWidget(_pills);
    // Fills the offline pill and the row of pills together, so both widgets must exist by now.
    _fillPills(s);
    _bars = new HourBars(s.hourly, s.peakHour, true, this);
    _body->addWidget(_bars);

    // _sheen is the centre of the light band as a fraction of the card's width. It runs from -0.6,
    // left of the card, to 1.6, beyond the right edge. Only the constructor starts it, so new
    // figures do not repeat it.
    animate(this, 1600, curves::easeInOut(), [this](double t) {
        _sheen = -0.6 + 2.2 * t;
        QWidget::update();
    });
}

void HeroCard::_fillPills(const RetailDayStats& s)
{
    _offlinePill->setVisible(s.pendingCount > 0);
    _offlineText->setText(QStringLiteral("%1 offline").arg(s.pendingCount));
    for (QObject* c : _pills->children())
        delete c;
    const QString bills = s.billCount == 1 ? QStringLiteral("1 bill") : QStringLiteral("%1 bills").arg(s.billCount);
    // A day without bills shows an average of zero instead of dividing by zero.
    const double avg = s.billCount > 0 ? s.totalSales / s.billCount : 0.0;
    // show() is needed even before the card is on screen: the row skips children that still count
    // as hidden.
    heroPill(bills, _pills)->show();
    heroPill(QStringLiteral("Avg ") + _money(avg), _pills)->show();
    heroPill(QStringLiteral("%1% collected").arg(percent(s.collectedShare())), _pills)->show();
    // The cast holds because the constructor creates _pills as a FlowBox. The explicit call
    // matters because new pills do not by themselves resize the row.
    static_cast<FlowBox*>(_pills)->relayout();
}

void HeroCard::setStats(const RetailDayStats& s)
{
    _figure->setFigure(s.totalSales);
    _fillPills(s);
    // New figures take their bar sizes at once: no second growth.
    auto* bars = new HourBars(s.hourly, s.peakHour, false, this);
    _body->replaceWidget(_bars, bars);
    delete _bars;
    _bars = bars;
}

void HeroCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = dp(24);
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    // Set before anything is drawn, so the gradient, the circles and the sheen all end at the
    // rounded corners.
    p.setClipPath(clip);

    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, QColor::fromRgba(0xFF0EA371));
    fill.setColorAt(0.5, QColor::fromRgba(0xFF047857));
    fill.setColorAt(1, QColor::fromRgba(0xFF064E3B));
    p.fillRect(r, fill);

    // Two faint circles, cut by the card's edge.
    auto glow = [&](QPointF centre, double diameter, QColor c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre, diameter / 2, diameter / 2);
    };
    // The centre lies 30 units in and 20 down from the corner with a radius of 85, so the circle
    // runs over the top and right edges and is clipped there.
    glow(QPointF(r.right() - dp(30), r.top() + dp(20)), dp(170), colour::withOpacity(0xFFFFFFFFu, 0.10));
    glow(QPointF(r.left() + dp(20), r.bottom() - dp(10)), dp(150),
         colour::withOpacity(QColor::fromRgba(0xFF6EE7B7), 0.16));

    // The sheen: a band from (x - 0.4, top) to (x + 0.4, bottom) in alignment units.
    const double x = 2 * _sheen - 1;
    // Maps alignment units, -1 at the left edge and 1 at the right, to pixels. With _sheen at 0.5,
    // x is 0 and the band runs from 0.3 to 0.7 of the width.
    auto ax = [&](double a) { return r.left() + (a + 1) / 2 * r.width(); };
    QLinearGradient sheen(QPointF(ax(x - 0.4), r.top()), QPointF(ax(x + 0.4), r.bottom()));
    sheen.setColorAt(0, colour::withOpacity(0xFFFFFFFFu, 0));
    sheen.setColorAt(0.5, colour::withOpacity(0xFFFFFFFFu, 0.10));
    sheen.setColorAt(1, colour::withOpacity(0xFFFFFFFFu, 0));
    // Both ends have zero opacity, so padding them outwards leaves the rest of the card unchanged.
    sheen.setSpread(QGradient::PadSpread);
    p.fillRect(r, sheen);
}

// ---------------------------------------------------------------------------

namespace {
    // The small progress ring of a tile.
    class Ring : public QWidget {
    public:
        // Keeps a pointer to the tile's value instead of a copy, so the animation changes that
        // number and merely asks for a repaint. The number must stay alive for as long as the ring
        // can paint.
        Ring(const QColor& accent, const double* value, QWidget* parent)
            : QWidget(parent), _accent(accent), _value(value)
        {
            setFixedSize(look::dpSize(24, 24));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const double w = dp(3);
            // Inset by half the pen's width, so the stroke is not cut at the widget's edge.
            const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
            QPen track(colour::withOpacity(_accent, 0.15), w, Qt::SolidLine, Qt::RoundCap);
            p.setPen(track);
            p.drawEllipse(box);
            if (*_value > 0) {
                QPen arc(_accent, w, Qt::SolidLine, Qt::RoundCap);
                p.setPen(arc);
                // Qt counts arcs in sixteenths of a degree: 90 * 16 is twelve o'clock and a
                // negative span runs clockwise. A share of 0.25 gives -1440, a quarter turn.
                // Shares above 1 are held to one full circle.
                p.drawArc(box, 90 * 16, -int(std::lround(360 * 16 * std::clamp(*_value, 0.0, 1.0))));
            }
        }

    private:
        QColor _accent;
        const double* _value;
    };
    // Draws the shadows of the tiles beneath the content they scroll with, so a
    // shadow reaches past its tile into the gaps as it should. Lies lowest in its
    // host and lets every input through.
    class TileShadowLayer : public QWidget {
    public:
        // One layer serves every tile of a host and is made on first use. With a layer per tile,
        // one tile's shadow could fall on top of its neighbour.
        static TileShadowLayer* on(QWidget* host)
        {
            // Without Q_OBJECT, findChild<TileShadowLayer*> would take any widget for one.
            for (QObject* c : host->children())
                if (auto* l = dynamic_cast<TileShadowLayer*>(c))
                    return l;
            return new TileShadowLayer(host);
        }
        void add(KpiTile* t)
        {
            // A tile adds itself on each show, so repeated calls must not list it twice and paint
            // its shadow double.
            if (!_tiles.contains(t))
                _tiles << t;
            lower();
            update();
        }

    protected:
        explicit TileShadowLayer(QWidget* host) : QWidget(host)
        {
            setObjectName(QStringLiteral("TileShadowLayer"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setGeometry(host->rect());
            // No layout manages the layer; watching the host's resize events is how it keeps
            // covering the whole content.
            host->installEventFilter(this);
            lower();
            show();
        }
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (watched == parent() && e->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            // The layer only listens; false lets the host handle the event as usual.
            return false;
        }
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // Entries are guarded pointers that turn null when a tile is destroyed. They are
            // dropped here, so the loop may use each one without a check.
            _tiles.removeAll(nullptr);
            for (const auto& t : std::as_const(_tiles)) {
                // mapTo needs an ancestor: a tile moved elsewhere is skipped, never mapped.
                if (!parentWidget()->isAncestorOf(t) || !t->isVisible())
                    continue;
                // box() is in the tile's coordinates and includes the hover rise. Mapping to the
                // host is enough, because the layer starts at the host's own corner.
                const QRectF box = t->box().translated(t->mapTo(parentWidget(), QPoint(0, 0)));
                shadow::paint(p, box, dp(18), t->shadow());
            }
        }

    private:
        QList<QPointer<KpiTile>> _tiles;
    };

    // The content the tile scrolls with (a scroll area's widget), else its panel.
    QWidget* shadowHost(QWidget* tile)
    {
        QWidget* panel = nullptr;
        // Climbs from the tile's parent and stops short of the window. The first widget whose
        // parent is a scroll area's viewport wins. The nearest RetailHomeInsights panel is only
        // remembered on the way, as the fallback when no scroll area is found.
        for (QWidget* w = tile->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            if (!panel && w->objectName() == QLatin1String("RetailHomeInsights"))
                panel = w;
            QWidget* up = w->parentWidget();
            auto* area = up ? qobject_cast<QAbstractScrollArea*>(up->parentWidget()) : nullptr;
            if (area && area->viewport() == up)
                return w;
        }
        return panel ? panel : tile->parentWidget();
    }

}  // namespace

KpiTile::KpiTile(bool dark, const QString& icon, const QColor& accent, const QString& label, double figure, bool money,
                 const QString& sub, std::optional<double> share, QWidget* parent)
    : QWidget(parent), _pal(Palette::of(dark)), _accent(accent)
{
    setObjectName(QStringLiteral("KpiTile"));
    setAttribute(Qt::WA_Hover);
    auto* col = new QVBoxLayout(this);
    col->setSpacing(look::dpi(8));
    auto* head = new QHBoxLayout;
    head->setSpacing(look::dpi(8));
    auto* badge = new QLabel(this);
    badge->setFixedSize(look::dpSize(30, 30));
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(icons::pixmap(icon, look::dpi(17), Qt::white, devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(accent.name()).arg(dp(9)));
    head->addWidget(badge);
    auto* caps = new ElidedLabel(label.toUpper(), this);
    caps->setFont(look::font(11, 800, 1.0));
    QPalette cp = caps->palette();
    cp.setColor(QPalette::WindowText, _pal.muted);
    caps->setPalette(cp);
    head->addWidget(caps, 1);
    // The ring exists only if a share is given at construction; a share passed later to a tile
    // without a ring has no effect.
    if (share) {
        _ringView = new Ring(accent, &_ring, this);
        head->addWidget(_ringView);
    }
    col->addLayout(head);
    _figure = new CountUp(figure, money, look::font(24, 900), _pal.text, this);
    col->addWidget(_figure);
    _sub = marquee(sub, look::font(12, 600), _pal.muted, this);
    col->addWidget(_sub);
    // Sets the layout's margins, so the layout must already be installed.
    _setLift(0);
    // Starts the ring's first sweep, and therefore comes after the figure, the sub line and the
    // ring have been created.
    setFigures(figure, sub, share);
}

void KpiTile::setFigures(double figure, const QString& sub, std::optional<double> share)
{
    _figure->setFigure(figure);
    _sub->setText(sub);
    // Without a share the ring keeps its last value. Otherwise it moves on from what it shows:
    // from 0.4 to 0.8 it stands at 0.6 when t is 0.5.
    if (share && _ringView) {
        if (_ringAnim)
            _ringAnim->stop();
        const double from = _ring, to = *share;
        _ringAnim = animate(this, 1200, curves::easeOutCubic(), [this, from, to](double t) {
            _ring = from + (to - from) * t;
            _ringView->update();
        });
    }
}

// Takes t from 0 at rest to 1 when fully raised. The content rises by moving height from the top
// margin to the bottom one: at scale 1 the margins go from 18 and 14 to 15 and 17. The sum stays
// 32, so the tile keeps its size and its neighbours do not move.
void KpiTile::_setLift(double t)
{
    _lift = t;
    const int lift = look::dpi(3 * t);
    setContentsMargins(0, 0, 0, 0);
    layout()->setContentsMargins(look::dpi(16), look::dpi(18) - lift, look::dpi(16), look::dpi(14) + lift);
    QWidget::update();
    _shadowChanged();
}

void KpiTile::enterEvent(QEnterEvent*)
{
    _hovered = true;
    if (_liftAnim)
        _liftAnim->stop();
    // Starts from the present lift, so a pointer that returns during the descent causes no jump:
    // from 0.5 the tile is at 0.75 when t is 0.5. leaveEvent does the same towards 0.
    const double from = _lift;
    _liftAnim = animate(this, 200, curves::easeOutCubic(), [this, from](double t) { _setLift(from + (1 - from) * t); });
}

void KpiTile::leaveEvent(QEvent*)
{
    _hovered = false;
    if (_liftAnim)
        _liftAnim->stop();
    const double from = _lift;
    _liftAnim = animate(this, 200, curves::easeOutCubic(), [this, from](double t) { _setLift(from * (1 - t)); });
}

QRectF KpiTile::box() const
{
    // Room above for the 3 px rise, so the raised border is never cut.
    return QRectF(rect()).adjusted(dp(2), dp(4), -dp(2), -dp(4)).translated(0, -dp(3) * _lift);
}

BoxShadow KpiTile::shadow() const
{
    // The opacity goes from 8 % at rest to 22 % when raised and the third value from 14 to 22
    // units; the offset stays 6 units down.
    return BoxShadow{colour::withOpacity(_accent, 0.08 + 0.14 * _lift), QPointF(0, dp(6)), dp(14) + dp(8) * _lift, 0};
}

// The shadow is painted by another widget, so the tile's own update() does not refresh it. Every
// change of lift, position, size or visibility has to pass through here. Before the first show
// there is no layer yet.
void KpiTile::_shadowChanged()
{
    if (_shadowLayer)
        _shadowLayer->update();
}

void KpiTile::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Looked up on each show, not in the constructor, because the tile is moved into other parents
    // after it is built and the scroll area may not be above it until then.
    if (QWidget* host = shadowHost(this)) {
        auto* layer = TileShadowLayer::on(host);
        layer->add(this);
        _shadowLayer = layer;
    }
    _shadowChanged();
}

void KpiTile::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Makes the layer repaint, which skips hidden tiles and so clears this one's shadow.
    _shadowChanged();
}

void KpiTile::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    _shadowChanged();
}

void KpiTile::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _shadowChanged();
}

void KpiTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = dp(18);
    const QRectF box = this->box();
    // Until a layer is found the tile draws its own shadow, limited to its own area.
    if (!_shadowLayer)
        shadow::paintWithin(p, box, radius, shadow());

    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, _pal.cardFill);
    // Saved so that the clip applies to the accent circle only; the border drawn afterwards must
    // not be cut by it.
    p.save();
    p.setClipPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::withOpacity(_accent, _pal.dark ? 0.16 : 0.10));
    p.drawEllipse(QPointF(box.right() - dp(6), box.top() + dp(6)), dp(44), dp(44));
    p.restore();
    // Blends each channel from the palette's border to the accent by the lift, and the alpha
    // towards 0.55. On the dark palette, whose alpha is about 0.16, half a lift gives about 0.36.
    QColor border = _lift > 0
        ? QColor::fromRgbF(_pal.border.redF() + (_accent.redF() - _pal.border.redF()) * _lift,
                           _pal.border.greenF() + (_accent.greenF() - _pal.border.greenF()) * _lift,
                           _pal.border.blueF() + (_accent.blueF() - _pal.border.blueF()) * _lift,
                           _pal.border.alphaF() + (0.55f - _pal.border.alphaF()) * float(_lift))
        : _pal.border;
    p.setPen(QPen(border, dp(1.2)));
    p.setBrush(Qt::NoBrush);
    // Moves the outline inwards by half its width, so its outer edge meets the edge of the box.
    const double half = dp(1.2) / 2;
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
}

}  // namespace insights
