/*
 * Paints a pill with an optional icon and a label of one or more lines, and turns a left click
 * released inside it into a call of the handler. setOptions swaps the options that feed the
 * colours, the size and the painting, then asks for a new layout and a repaint. The size hint and
 * paintEvent work out the font, icon and gap separately, so a change to one must be made in the
 * other.
 */
#include "look/glass_chip.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"

#include <QMouseEvent>
#include <QPainter>

using namespace look;

GlassChip::GlassChip(const GlassChipOptions& o, QWidget* parent) : QWidget(parent)
{
    setOptions(o);
    look::onLookChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void GlassChip::setOptions(const GlassChipOptions& o)
{
    _o = o;
    setCursor(_o.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QColor GlassChip::textColor() const
{
    // Selected is tested first, so the text is white on the accent fill in both looks.
    if (_o.selected)
        return Qt::white;
    if (_o.dark)
        return QColor::fromRgba(0xDBFFFFFF);
    // The accent, deepened until it reads on its own pale fill over a light
    // panel (taken a shade darker than white, as the panels are).
    const QColor fill = colour::mix(QColor::fromRgba(0xFFE2E8F0), QColor(_o.accent.rgb()), 0.12);
    // A QColor made from an rgb value is opaque, so a translucent accent is judged by its full
    // colour.
    return colour::readableOn(QColor(_o.accent.rgb()), fill, 4.6);
}

QColor GlassChip::edgeColor() const
{
    if (_o.selected)
        return QColor::fromRgba(0x66FFFFFF);
    // Without a handler the edge is just a faded accent, with no contrast worked out.
    if (!_o.onTap)
        return colour::withOpacity(_o.accent, _o.dark ? 0.35 : 0.28);
    // Over the panels of either look (white or near-black), with a little to spare.
    const QColor panel = QColor::fromRgba(_o.dark ? 0xFF0D1512 : 0xFFF8FAFC);
    return colour::readableOn(QColor(_o.accent.rgb()), panel, 3.2);
}

QSize GlassChip::sizeHint() const
{
    const QFontMetricsF fm(look::font(_o.fontSize, 400, 0.3));
    // A label of several lines ("BAG\n₹2000 / Bag") is as wide as its widest line.
    const QStringList lines = _o.label.split(u'\n');
    double textW = 0;
    for (const QString& line : lines)
        textW = std::max(textW, fm.horizontalAdvance(line));
    double w = textW + dp(_o.padding.left() + _o.padding.right());
    // The icon is 2 larger than the font size and has a gap of 4 after it: at size 11 it adds 13 +
    // 4 = 17.
    if (!_o.icon.isEmpty())
        w += dp(_o.fontSize + 2 + 4);
    const double h = std::max(fm.height() * lines.size(), _o.icon.isEmpty() ? 0.0 : dp(_o.fontSize + 2)) +
        dp(_o.padding.top() + _o.padding.bottom());
    // Rounded up, because a width cut down by a fraction would make paintEvent shorten the label.
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize GlassChip::minimumSizeHint() const
{
    const QSize h = sizeHint();
    // A layout may squeeze the chip to its padding plus 24, which is 48 with the default padding,
    // but the minimum never exceeds the full hint. The height is not reduced, since painting
    // shortens lines but drops none.
    return {std::min(h.width(), dpi(_o.padding.left() + _o.padding.right() + 24)), h.height()};
}

void GlassChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    // Half the height gives round ends: a box 28 high gets a radius of 14. The cap of 30 takes
    // over once the box is higher than 60 design pixels.
    const double r = std::min(dp(30), box.height() / 2);
    // The widget has no room around the pill: the glow shows only through the fill.
    if (_o.selected)
        shadow::paintWithin(p, box, r, BoxShadow{colour::withOpacity(_o.accent, 0.38), QPointF(0, dp(4)), dp(12), 0});
    if (_o.selected)
        p.setBrush(LinearGradient::horizontal({_o.accent, colour::withOpacity(_o.accent, 0.72)}).toQt(box));
    else
        p.setBrush(_o.dark ? QColor::fromRgba(0x14FFFFFF) : colour::withOpacity(_o.accent, 0.10));
    p.setPen(QPen(edgeColor(), dp(1)));
    p.drawRoundedRect(box, r, r);

    const QColor fg = textColor();
    const QFont f = look::font(_o.fontSize, 400, 0.3);
    const QFontMetricsF fm(f);
    const double iconW = _o.icon.isEmpty() ? 0 : dp(_o.fontSize + 2) + dp(4);
    const QRectF content = QRectF(rect()).marginsRemoved(
        dpMargins(_o.padding.left(), _o.padding.top(), _o.padding.right(), _o.padding.bottom()));
    QStringList lines = _o.label.split(u'\n');
    double textW = 0;
    for (QString& line : lines) {
        // Each line is shortened on its own, so a long one does not cost the others their text,
        // and textW is the widest line after shortening.
        line = fm.elidedText(line, Qt::ElideRight, std::max(0.0, content.width() - iconW));
        textW = std::max(textW, fm.horizontalAdvance(line));
    }
    const QString label = lines.join(u'\n');
    const double total = iconW + textW;
    // Icon and text are centred as one group: content 100 wide with an icon part of 17 and text of
    // 43 starts 20 in. If the group is too wide it starts at the left padding instead of before
    // it.
    double x = content.left() + std::max(0.0, (content.width() - total) / 2);
    if (!_o.icon.isEmpty()) {
        const double s = dp(_o.fontSize + 2);
        icons::paint(p, QRectF(x, content.center().y() - s / 2, s, s), _o.icon, fg);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(fg);
    // Several lines are centred on each other within the widest one. A single line starts at x and
    // may use the room up to the right padding.
    const Qt::Alignment across = lines.size() > 1 ? Qt::AlignHCenter : Qt::AlignLeft;
    p.drawText(QRectF(x, content.top(), lines.size() > 1 ? textW : content.right() - x, content.height()),
               Qt::AlignVCenter | across, label);
}

// Qt sends the release to the widget that accepted the press. Without a handler the press is
// ignored and goes on to the parent, so a clickable parent can still react.
void GlassChip::mousePressEvent(QMouseEvent* e) { e->setAccepted(bool(_o.onTap)); }

void GlassChip::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the chip cancels the tap.
    if (_o.onTap && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
        // Copied because the handler may call setOptions and replace the stored function during
        // its own call; nothing after the call touches the chip.
        auto fn = _o.onTap;
        fn();
        return;
    }
    e->ignore();
}
