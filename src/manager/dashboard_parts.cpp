/*
 * Builds the widgets dashboard cards are assembled from: small classes that paint themselves, and
 * free functions that arrange them in layouts and return the finished widget. Where a class takes
 * a colour function, it calls it in paintEvent with Mgr::of(this), so each repaint uses the look
 * of that moment. The composite builders return widgets without a parent; adding one to a layout
 * hands it to that layout's widget, which then owns and deletes it. Larger pieces nest smaller
 * ones: a row puts its contents in a panel and the panel in a hover row, while a card puts its
 * body under a section head.
 */
#include "manager/dashboard_parts.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "manager/mgr_components.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

using look::dp;
using look::dpi;

namespace dashparts {

QString textOf(const Json& v) { return json::textOf(v); }

const Json& member(const Json& o, const char* key) { return json::member(o, key); }

// Anything that is not an array, such as a string or an object, gives the shared empty list, so
// callers can loop without checking. The result may refer into `o`, so keep `o` alive while using
// it.
const Json& listOf(const Json& o, const char* key)
{
    // Static because the function returns a reference; a local array would be destroyed before the
    // caller could read it.
    static const Json empty = Json::array();
    const Json& v = member(o, key);
    return v.is_array() ? v : empty;
}

// ---------------------------------------------------------------- hover row

HoverRow::HoverRow(QWidget* child, bool slide, MgrColour hover, QWidget* parent)
    : QWidget(parent), _slide(slide), _hover(std::move(hover))
{
    auto* l = new QVBoxLayout(this);
    l->setSpacing(0);
    l->addWidget(child);
    // Has to come after the layout is made, since apply() sets the margins through layout().
    apply();
}

// Slides the child by moving a fixed amount of margin from right to left. At a scale of 1 the
// margins are 0 and 4 at rest, 4 and 0 under the pointer; their sum stays 4, so the child keeps
// its width and its text does not reflow.
void HoverRow::apply()
{
    const int shift = _slide && _hovered ? dpi(4) : 0;
    layout()->setContentsMargins(shift, 0, dpi(4) - shift, 0);
    // A row that does not slide gives its child the full width, without the 4 px reserve.
    if (!_slide)
        layout()->setContentsMargins(0, 0, 0, 0);
    // The tint depends on this call: without slide the margins are 0 in both states, so they give
    // Qt no reason to repaint.
    update();
}

void HoverRow::enterEvent(QEnterEvent*)
{
    _hovered = true;
    apply();
}

void HoverRow::leaveEvent(QEvent*)
{
    _hovered = false;
    apply();
}

void HoverRow::paintEvent(QPaintEvent*)
{
    // The check of _hover matters because calling an empty std::function throws; row() passes an
    // empty one, which is fine for a sliding row.
    if (_slide || !_hovered || !_hover)
        return;
    QPainter p(this);
    p.fillRect(rect(), _hover(Mgr::of(this)));
}

// ---------------------------------------------------------------- panel

Panel::Panel(MgrColour fill, double radius, QWidget* parent, MgrColour border)
    : QWidget(parent), _fill(std::move(fill)), _border(std::move(border)), _radius(radius)
{
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Mgr m = Mgr::of(this);
    // Both colour functions are optional: no fill leaves the inside transparent, no border means
    // no pen.
    p.setBrush(_fill ? _fill(m) : QColor(Qt::transparent));
    p.setPen(_border ? QPen(_border(m), 1) : QPen(Qt::NoPen));
    // The half-pixel inset centres the 1 px pen inside the widget's edge; drawn on rect() itself,
    // half of the line would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(_radius), dp(_radius));
}

// ---------------------------------------------------------------- fit label

FitLabel::FitLabel(const QString& text, double size, int weight, MgrColour colour, QWidget* parent)
    : QWidget(parent), _text(text), _size(size), _weight(weight), _colour(std::move(colour))
{
    // text() is a plain method, so this dynamic property is what makes the text readable through
    // Qt's property system.
    setProperty("text", text);
    // An ignored width lets a layout make the label narrower than its text, which is when
    // paintEvent shrinks the font. The height stays that of the full-size font, so neighbours do
    // not move as the text shrinks.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize FitLabel::sizeHint() const
{
    const QFontMetricsF fm(look::font(_size, _weight, -0.6));
    // int() drops the fraction of the advance and the 2 px make up for it: 80.7 gives 82. The font
    // arguments must match those in paintEvent, or the hint would measure different text from what
    // is drawn.
    return QSize(int(fm.horizontalAdvance(_text)) + 2, int(std::ceil(fm.height())));
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = look::font(_size, _weight, -0.6);
    const double natural = QFontMetricsF(f).horizontalAdvance(_text);
    // Scales the font by available width over natural width, rounded down but at least 1: a 20 px
    // font whose text needs 200 px gets 15 px in a width of 150. The size is worked out afresh
    // from _size at each paint, so the text grows back when the label widens.
    if (natural > width() && natural > 0)
        f.setPixelSize(std::max(1, int(f.pixelSize() > 0 ? f.pixelSize() * width() / natural : 0)));
    if (f.pixelSize() <= 0 && natural > width())
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * width() / natural));
    p.setFont(f);
    p.setPen(_colour(Mgr::of(this)));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
}

// ---------------------------------------------------------------- outline button

OutlineButton::OutlineButton(const QString& text, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), _action(std::move(action))
{
    setText(text);
    // The action is fixed at construction, so a button made without one stays unconnected as well
    // as disabled.
    setEnabled(bool(_action));
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (_action)
        connect(this, &QAbstractButton::clicked, this, [this] { _action(); });
}

QSize OutlineButton::sizeHint() const
{
    const QFontMetricsF fm(look::font(12.5, 700));
    return QSize(int(fm.horizontalAdvance(text()) + dp(24)), dpi(32));
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted after it, so border and text fade together.
    if (!isEnabled())
        p.setOpacity(0.45);
    const QColor teal = QColor::fromRgba(Mgr::kBrandTeal);
    p.setPen(QPen(teal, 1.2));
    p.setBrush(underMouse() && isEnabled() ? colour::withOpacity(teal, 0.08) : QColor(Qt::transparent));
    // The pen is 1.2 wide and reaches 0.6 beyond its path, so an inset of 1 keeps the outline
    // within the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), dp(9), dp(9));
    p.setFont(look::font(12.5, 700));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- building blocks

QLabel* text(const QString& t, double size, int weight, MgrColour colour, QWidget* parent, bool elide)
{
    // An empty colour function falls back to the ink colour here, which is why rightNum and
    // avatarName can pass {}.
    QLabel* l = mgr::label(t, size, weight, colour ? colour : MgrColour([](const Mgr& m) { return m.ink(); }), parent);
    if (elide) {
        // Ignoring the text's own width lets a long text give way to its neighbours, down to the
        // 20 px minimum; the tooltip still holds the full text.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(dpi(20));
        l->setToolTip(t);
    }
    return l;
}

QWidget* rightNum(const QString& main, const QString& sub, MgrColour colour)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(1));
    auto* m = text(main, 14, 800, colour, w);
    m->setAlignment(Qt::AlignRight);
    col->addWidget(m, 0, Qt::AlignRight);
    if (!sub.isEmpty()) {
        auto* s = text(
            sub, 11.5, 400, [](const Mgr& g) { return g.muted(); }, w);
        s->setAlignment(Qt::AlignRight);
        col->addWidget(s, 0, Qt::AlignRight);
    }
    return w;
}

// The left part takes all spare width through its stretch of 1, while right and trailing keep
// their own widths.
QWidget* row(QWidget* left, QWidget* right, QWidget* trailing)
{
    auto* panel = new Panel([](const Mgr& m) { return m.neutralSoft(); }, 12);
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(look::dpMargins(12, 10, 12, 10));
    l->setSpacing(dpi(12));
    l->addWidget(left, 1);
    l->addWidget(right, 0);
    if (trailing) {
        // The layout already puts 12 between neighbours, so this negative spacer takes 2 back and
        // leaves a gap of 10 before the trailing widget.
        l->addSpacing(dpi(10) - dpi(12));
        l->addWidget(trailing, 0);
    }
    return new HoverRow(panel, true, {});
}

namespace {
    class GradientInitial : public QWidget {
    public:
        GradientInitial(const QString& name, quint32 from, quint32 to)
            : _initial(MgrAvatar::initialOf(name)), _from(from), _to(to)
        {
            setFixedSize(dpi(32), dpi(32));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The gradient runs from left to right only, as start and end share the same y.
            QLinearGradient g(0, 0, width(), 0);
            g.setColorAt(0, QColor::fromRgba(_from));
            g.setColorAt(1, QColor::fromRgba(_to));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(rect(), dp(10), dp(10));
            p.setPen(Qt::white);
            p.setFont(look::font(13, 800));
            p.drawText(rect(), Qt::AlignCenter, _initial);
        }

    private:
        QString _initial;
        quint32 _from, _to;
    };

    class TinyIcon : public QWidget {
    public:
        explicit TinyIcon(const QString& icon) : _icon(icon) { setFixedSize(dpi(30), dpi(30)); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const Mgr m = Mgr::of(this);
            p.setPen(Qt::NoPen);
            p.setBrush(m.gSoft());
            p.drawRoundedRect(rect(), dp(9), dp(9));
            // The inset of 8.5 on each side leaves a 13 px square for the icon in the 30 px tile.
            icons::paint(p, QRectF(rect()).adjusted(dp(8.5), dp(8.5), -dp(8.5), -dp(8.5)), _icon, m.accent());
        }

    private:
        QString _icon;
    };
}  // namespace

QWidget* avatarName(const QString& name, const QString& extra, std::optional<std::pair<quint32, quint32>> gradient)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(dpi(10));
    if (gradient)
        l->addWidget(new GradientInitial(name, gradient->first, gradient->second));
    else
        l->addWidget(new MgrAvatar(name, w));
    // Made with the plain name first, so the tooltip holds the name alone even when `extra` is
    // added below.
    auto* n = text(name, 13.5, 800, {}, w, true);
    if (!extra.isEmpty()) {
        // Name in ink, extra in muted, on one elided line.
        n->setTextFormat(Qt::RichText);
        const Mgr m = Mgr::of(w);
        // Both strings are escaped because the label now reads rich text: a name such as "A<B"
        // would otherwise be taken for markup.
        n->setText(name.toHtmlEscaped() +
                   QStringLiteral(" <span style=\"font-weight:400;color:%1\">· %2</span>")
                       .arg(m.muted().name(), extra.toHtmlEscaped()));
    }
    l->addWidget(n, 1);
    return w;
}

QWidget* tinyIcon(const QString& icon) { return new TinyIcon(icon); }

QWidget* listGap(const QList<QWidget*>& children)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(8));
    for (QWidget* c : children)
        col->addWidget(c);
    return w;
}

QWidget* split(bool sideBySide, const QList<QWidget*>& cards, double gap, const QList<int>& flex)
{
    auto* w = new QWidget;
    QBoxLayout* l =
        sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : static_cast<QBoxLayout*>(new QVBoxLayout(w));
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(dpi(gap));
    for (int i = 0; i < cards.size(); ++i) {
        if (sideBySide) {
            // With its width hint ignored, a card's share of the row follows from the flex factors
            // and not from how wide its content is.
            cards[i]->setSizePolicy(QSizePolicy::Ignored, cards[i]->sizePolicy().verticalPolicy());
            // A card without an entry in `flex` gets 1, so {2} with two cards divides the width 2
            // to 1.
            l->addWidget(cards[i], flex.value(i, 1), Qt::AlignTop);
        } else {
            l->addWidget(cards[i]);
        }
    }
    return w;
}

QWidget* grid(const QList<QWidget*>& tiles, int perRow, double gap)
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(dpi(gap));
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        // Fills row by row: with 3 per row, the tile at index 4 lands in row 1, column 1. perRow
        // must be above 0, as it is the divisor.
        g->addWidget(tiles[i], i / perRow, i % perRow);
    }
    // Stretches columns that hold no tile too, so two tiles with perRow 3 keep a third of the
    // width each instead of spreading out.
    for (int c = 0; c < perRow; ++c)
        g->setColumnStretch(c, 1);
    return w;
}

QWidget* card(const QString& icon, const QString& title, const QString& subtitle, QWidget* body, QWidget* trailing)
{
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new MgrSectionHead(icon, title, subtitle, trailing, inner));
    col->addWidget(body);
    return new MgrCard(inner, QMarginsF(18, 18, 18, 18), true);
}

QWidget* fixedHeight(QWidget* w, double height)
{
    // Returns the same widget, so the call can be nested inside another builder's arguments.
    w->setFixedHeight(dpi(height));
    return w;
}

}  // namespace dashparts
