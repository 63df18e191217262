/*
 * Shrinks the font at paint time until the text fits the label's width.
 */
#include "look/fit_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

QSize FitLabel::minimumSizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const double w = QFontMetricsF(f).horizontalAdvance(text());
    // Text 125 wide in a label of 100 takes a 20 pixel font to 16. The font must be sized in
    // pixels: pixelSize() is -1 for point sizes.
    if (w > width() && w > 0)
        f.setPixelSize(std::max(1, int(f.pixelSize() * width() / w)));
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), int(alignment()), text());
}
