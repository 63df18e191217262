/*
 * Lays out one clickable item per tab in a row and paints its icon and label by hand. A click does
 * no more than emit tapped() with the tab's index: the highlight stays where it is until
 * applyLook() hands the new selection and colours to the items, which then repaint.
 */
#include "look/bottom_nav_bar.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

class BarItem : public QAbstractButton {
public:
    BarItem(const BottomNavBar::Tab& tab, QWidget* parent) : QAbstractButton(parent), _icon(tab.icon)
    {
        setText(tab.label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setLook(bool selected, const BottomNavBar::ItemLook& look)
    {
        _selected = selected;
        _look = look;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = _selected ? _look.selected : _look.other;
        const double iconSize = look::dp(24);
        const double labelH = look::textPx(12) * 1.4;
        const double gap = look::dp(4);
        // Icon, gap and label are centred as one block; in a bar lower than the block, top turns
        // negative and both ends are cut alike.
        const double top = (height() - iconSize - gap - labelH) / 2;
        if (_selected && _look.pill) {
            // Where dp() leaves sizes as they are, the pill is 64 by 32 around an icon of 24: 20
            // to spare at the sides, 4 above and below. A radius of half its height rounds the
            // ends.
            const QRectF pill(width() / 2.0 - look::dp(32), top - look::dp(4), look::dp(64), iconSize + look::dp(8));
            p.setPen(Qt::NoPen);
            p.setBrush(colour::withOpacity(_look.selected, 0.12));
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        const QRectF iconBox(width() / 2.0 - iconSize / 2, top, iconSize, iconSize);
        if (!_selected && _look.outlineOthers && icons::available())
            paintOutlined(p, iconBox, colour);
        else
            icons::paint(p, iconBox, _icon, colour);
        p.setFont(look::font(12, _selected ? 800 : 600));
        p.setPen(colour);
        p.drawText(QRectF(0, top + iconSize + gap, width(), labelH), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    // The icon font has filled glyphs only: the outline is the glyph's path.
    void paintOutlined(QPainter& p, const QRectF& box, const QColor& colour) const
    {
        const QFont f = icons::font(box.height());
        const QFontMetricsF fm(f);
        const double x = box.center().x() - fm.horizontalAdvance(_icon) / 2;
        // addText() wants the baseline, not the top: for a box 24 high, ascent 22 and descent 6 it
        // lies (24 - 28) / 2 + 22 = 20 below the box's top.
        const double baseline = box.top() + (box.height() - fm.ascent() - fm.descent()) / 2 + fm.ascent();
        QPainterPath path;
        path.addText(QPointF(x, baseline), f, _icon);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, look::dp(1.4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }

    QString _icon;
    bool _selected = false;
    BottomNavBar::ItemLook _look;
};

}  // namespace

BottomNavBar::BottomNavBar(const QList<Tab>& tabs, double height, QWidget* parent) : QWidget(parent), _height(height)
{
    // FloatingMessages::place() looks for this property and keeps messages above a visible bar
    // that reaches the host's foot.
    setProperty(FloatingMessages::kFloorProperty, true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look::dpMargins(8, 1, 8, 0));
    row->setSpacing(0);
    for (int i = 0; i < tabs.size(); ++i) {
        auto* item = new BarItem(tabs.at(i), this);
        connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tapped(i); });
        row->addWidget(item);
        _items.append(item);
    }
}

void BottomNavBar::applyLook(int selected, const ItemLook& look)
{
    _selected = selected;
    // The cast holds because the constructor puts nothing but BarItems in _items. An index outside
    // the list, such as -1, leaves no item selected.
    for (int i = 0; i < _items.size(); ++i)
        static_cast<BarItem*>(_items.at(i))->setLook(i == selected, look);
    update();
}

QSize BottomNavBar::sizeHint() const { return {look::dpi(360), look::dpi(_height)}; }
