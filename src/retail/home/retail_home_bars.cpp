#include "retail/home/retail_home_bars.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr quint32 kSelected = 0xFF059669;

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
        icons::paint(p, QRectF(width() / 2.0 - iconSize / 2, top, iconSize, iconSize), _icon, _colour);
        p.setFont(look::font(12, _selected ? 800 : 600));
        p.setPen(_colour);
        p.drawText(QRectF(0, top + iconSize + gap, width(), labelH), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QString _icon;
    bool _selected = false;
    QColor _colour;
};

} // namespace

RetailHomeBottomBar::RetailHomeBottomBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RetailHomeBottomBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look::dpMargins(8, 1, 8, 0));
    row->setSpacing(0);
    const QStringList icons{QStringLiteral("dashboard"), QStringLiteral("point_of_sale"), QStringLiteral("payment"),
                            QStringLiteral("paid")};
    const QStringList labels{QStringLiteral("Home"), QStringLiteral("POS"), QStringLiteral("Direct-Pay"),
                             QStringLiteral("Cash Out")};
    for (int i = 0; i < icons.size(); ++i) {
        auto* item = new BarItem(icons.at(i), labels.at(i), this);
        connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tapped(i); });
        row->addWidget(item);
        _items.append(item);
    }
    setState(0, false);
}

void RetailHomeBottomBar::setState(int selected, bool dark)
{
    _selected = selected;
    _dark = dark;
    const QColor unselected = colour::argb(dark ? 0xFFC5D4CE : 0xFF3E4F48);
    for (int i = 0; i < _items.size(); ++i)
        static_cast<BarItem*>(_items.at(i))->setLook(i == selected, i == selected ? colour::argb(kSelected) : unselected);
    update();
}

QSize RetailHomeBottomBar::sizeHint() const { return {look::dpi(360), look::dpi(kHeight)}; }

void RetailHomeBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    p.fillRect(r, colour::withOpacity(0xFFFFFFFF, _dark ? 0.06 : 0.72));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), std::max(1.0, look::dp(1))), retailBorderColor(_dark));
}
