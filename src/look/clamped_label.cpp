/*
 * Breaks the text into a limited number of lines and draws them itself. heightForWidth() and
 * paintEvent() both take their lines from linesFor(), so the height asked for matches what is
 * drawn; linesFor() keeps the last result and calls layOut() when width, text or font changed.
 */
#include "look/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

// At least one line: with 0, the test for the last line in layOut() would never match and the text
// would run on without limit.
ClampedLabel::ClampedLabel(int maxLines, const QString& text, QWidget* parent)
    : QLabel(text, parent), _maxLines(std::max(1, maxLines))
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

QStringList ClampedLabel::linesFor(int width) const
{
    // Layouts ask for the height at the same width many times.
    if (width == _cacheWidth && text() == _cacheText && font() == _cacheFont)
        return _cacheLines;
    _cacheWidth = width;
    _cacheText = text();
    _cacheFont = font();
    _cacheLines = layOut(width);
    return _cacheLines;
}

QStringList ClampedLabel::layOut(int width) const
{
    QStringList out;
    const QString t = text();
    if (t.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(t, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line ends, so it is set before textLength() is read.
        line.setLineWidth(width);
        // With _maxLines 2, the first line is stored as wrapped; at size 1 the whole remainder is
        // folded onto one line and elided.
        if (int(out.size()) == _maxLines - 1) {
            // The last line takes the rest of the text, cut to fit.
            out << fontMetrics().elidedText(t.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << t.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int ClampedLabel::heightForWidth(int width) const
{
    // An empty text gives no lines but still takes the height of one.
    const int lines =
        std::max<int>(1, int(linesFor(width - contentsMargins().left() - contentsMargins().right()).size()));
    return lines * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const int w = fontMetrics().horizontalAdvance(text()) + 2;
    return {w, fontMetrics().lineSpacing()};
}

QSize ClampedLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QRect r = contentsRect();
    const int h = fontMetrics().lineSpacing();
    int y = r.top();
    for (const QString& line : linesFor(r.width())) {
        p.drawText(QRect(r.left(), y, r.width(), h),
                   int((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine), line);
        y += h;
    }
}
