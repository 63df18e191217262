#include "restaurant/home/res_bottom_bar.h"

#include "core/colour.h"
#include "look/backdrop_blur.h"
#include "look/icons.h"
#include "look/metrics.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

namespace {

constexpr quint32 kRed = 0xFFF44336;

class BarItem : public QAbstractButton {
public:
    BarItem(const QString& icon, const QString& label, QWidget* parent) : QAbstractButton(parent), _icon(icon)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setLook(bool selected, const QColor& colour)
    {
        _selected = selected;
        _colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double iconSize = look::dp(24);
        const double labelH = look::textPx(12) * 1.4;
        const double gap = look::dp(4);
        const double top = (height() - iconSize - gap - labelH) / 2;
        if (_selected) {
            // A soft pill behind the selected icon.
            const QRectF pill(width() / 2.0 - look::dp(32), top - look::dp(4), look::dp(64), iconSize + look::dp(8));
            p.setPen(Qt::NoPen);
            p.setBrush(colour::withOpacity(kRed, 0.12));
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        const QRectF iconBox(width() / 2.0 - iconSize / 2, top, iconSize, iconSize);
        if (_selected || !icons::available())
            icons::paint(p, iconBox, _icon, _colour);
        else
            paintOutlined(p, iconBox);
        p.setFont(look::font(12, _selected ? 800 : 600));
        p.setPen(_colour);
        p.drawText(QRectF(0, top + iconSize + gap, width(), labelH), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    // The icon font has filled glyphs only: an item that is not selected
    // draws the glyph's outline.
    void paintOutlined(QPainter& p, const QRectF& box) const
    {
        const QFont f = icons::font(box.height());
        const QFontMetricsF fm(f);
        const double x = box.center().x() - fm.horizontalAdvance(_icon) / 2;
        const double baseline = box.top() + (box.height() - fm.ascent() - fm.descent()) / 2 + fm.ascent();
        QPainterPath path;
        path.addText(QPointF(x, baseline), f, _icon);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(_colour, look::dp(1.4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }

    QString _icon;
    bool _selected = false;
    QColor _colour;
};

} // namespace

ResBottomBar::ResBottomBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look::dpMargins(8, 1, 8, 0));
    row->setSpacing(0);
    const QStringList icons{QStringLiteral("table_restaurant"), QStringLiteral("point_of_sale"), QStringLiteral("soup_kitchen")};
    const QStringList labels{QStringLiteral("Tables"), QStringLiteral("POS"), QStringLiteral("Sales History")};
    for (int i = 0; i < 3; ++i) {
        auto* item = new BarItem(icons.at(i), labels.at(i), this);
        connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tapped(i); });
        row->addWidget(item);
        _items.append(item);
    }
    setState(0, false);
}

void ResBottomBar::setState(int selected, bool dark)
{
    _selected = selected;
    _dark = dark;
    const QColor secondary = dark ? colour::withOpacity(0xFFFFFFFF, 0.70) : colour::withOpacity(0xFF000000, 0.54);
    for (int i = 0; i < _items.size(); ++i)
        static_cast<BarItem*>(_items.at(i))->setLook(i == selected, i == selected ? colour::argb(kRed) : secondary);
    update();
}

QSize ResBottomBar::sizeHint() const { return QSize(look::dpi(360), look::dpi(kHeight)); }

void ResBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRect(r);
    backdrop::paint(p, this, clip, look::dp(kBlurSigma));
    p.fillRect(r, colour::withOpacity(0xFFFFFFFF, _dark ? 0.06 : 0.55));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), colour::withOpacity(0xFFFFFFFF, 0.18));
}
