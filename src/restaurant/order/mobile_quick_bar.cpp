/*
 * Draws two chips side by side and reports a tap on either as a signal. Painting, hit testing and
 * the choice between glyph and label share the geometry of chipRect, so a change there moves them
 * together. A press records the chip under the pointer in _pressed, which also picks the brighter
 * fill, and the release clears it and emits if the pointer is still on that chip.
 */
#include "restaurant/order/mobile_quick_bar.h"

#include "look/icons.h"
#include "look/metrics.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {
struct Chip {
    const char* label;
    const char* glyph;
};
constexpr Chip kChips[] = {{"Tables", "table_restaurant"}, {"Categories", "category"}};
}  // namespace

MobileQuickBar::MobileQuickBar(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(look::dpi(kChipHeight));
}

QSize MobileQuickBar::sizeHint() const { return QSize(look::dpi(260), look::dpi(kChipHeight)); }
QSize MobileQuickBar::minimumSizeHint() const { return QSize(look::dpi(100), look::dpi(kChipHeight)); }

QRectF MobileQuickBar::chipRect(int index) const
{
    // At scale 1 a bar 268 wide gives chips of (268 - 8) / 2 = 130, at x 0 and x 138.
    const double gap = look::dp(8);
    const double w = (width() - gap) / 2;
    return QRectF(index * (w + gap), 0, w, height());
}

bool MobileQuickBar::showsLabels() const { return look::logical(chipRect(0).width()) >= kLabelMinWidth; }

void MobileQuickBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool labels = showsLabels();
    const QFont f = look::font(14, 800);
    const double glyph = look::dp(21);
    for (int i = 0; i < 2; ++i) {
        const QRectF r = chipRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(255, 255, 255, 89), look::dp(1)));
        p.setBrush(QColor(255, 255, 255, _pressed == i ? 80 : 51));
        p.drawRoundedRect(r, look::dp(12), look::dp(12));
        const QString text = QString::fromLatin1(kChips[i].label);
        const double textW = labels ? QFontMetricsF(f).horizontalAdvance(text) + look::dp(8) : 0;
        const double left = r.center().x() - (glyph + textW) / 2;
        icons::paint(p, QRectF(left, r.center().y() - glyph / 2, glyph, glyph), QString::fromLatin1(kChips[i].glyph),
                     Qt::white);
        if (labels) {
            p.setFont(f);
            p.setPen(Qt::white);
            // The 12 taken off is the 8 between glyph and text plus 4 kept free at the right edge;
            // the clamp stops a narrow chip from giving a negative width.
            const QRectF tr(left + glyph + look::dp(8), r.top(), std::max(0.0, r.right() - left - glyph - look::dp(12)),
                            r.height());
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(text, Qt::ElideRight, tr.width()));
        }
    }
}

void MobileQuickBar::mousePressEvent(QMouseEvent* e)
{
    // A press in the gap between the chips leaves -1, so its release does nothing.
    _pressed = -1;
    for (int i = 0; i < 2; ++i)
        if (chipRect(i).contains(e->position()))
            _pressed = i;
    update();
}

void MobileQuickBar::mouseReleaseEvent(QMouseEvent* e)
{
    // The press is cleared before a signal goes out, so a slot that repaints or re-enters the bar
    // finds no chip held.
    const int pressed = std::exchange(_pressed, -1);
    update();
    if (pressed < 0 || !chipRect(pressed).contains(e->position()))
        return;
    if (pressed == 0)
        Q_EMIT tablesRequested();
    else
        Q_EMIT categoriesRequested();
}
