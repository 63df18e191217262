/*
 * Arranges items in rows that wrap at the available width. One routine, _doLayout, does the
 * wrapping for both measuring and placing, so a height promised by heightForWidth matches what
 * setGeometry lays out at that width. setGeometry also remembers the width it was given, and
 * minimumSize relies on it to report a wrapped height.
 */
#include "look/flow_layout.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), _h(hSpacing), _v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::clear()
{
    // Deleting a layout item leaves its widget alive, so the widget is removed separately. It is
    // hidden at once because deleteLater only takes effect back in the event loop, which also lets
    // a widget's own signal handler call this.
    while (QLayoutItem* item = takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    // The null past the end is what stops the takeAt(0) loops in clear() and the destructor.
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return _doLayout(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // Under a column rule the tiles take their width from the line, so an item's own minimum width
    // must not stop the parent from narrowing.
    QSize s;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty())
            s = s.expandedTo(_columns ? QSize(1, item->minimumSize().height()) : item->minimumSize());
    const QMargins m = contentsMargins();
    s += QSize(m.left() + m.right(), m.top() + m.bottom());
    // Boxes and scroll areas ask for a minimum, not a height for a width:
    // answer with the height at the width last laid out.
    if (_lastWidth > 0)
        s.setHeight(std::max(s.height(), heightForWidth(_lastWidth)));
    return s;
}

QSize FlowLayout::sizeHint() const
{
    int w = 0, h = 0;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty()) {
            w += item->sizeHint().width() + (w ? _h : 0);
            h = std::max(h, item->sizeHint().height());
        }
    const QMargins m = contentsMargins();
    return {std::min(w, 600) + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int h = _doLayout(rect, true);
    // The minimum height depends on the width, so the parent must ask again. That waits for the
    // event loop to avoid re-entering the running layout pass, and is dropped if the widget dies
    // first.
    if (rect.width() != _lastWidth) {
        _lastWidth = rect.width();
        if (h != _lastHeight)
            if (QWidget* w = parentWidget())
                QTimer::singleShot(0, w, [w] { w->updateGeometry(); });
    }
    _lastHeight = h;
}

int FlowLayout::_doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect r = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int cols = _columns ? std::max(1, _columns(r.width())) : 0;
    // With 310 px, 3 columns and a spacing of 6, a tile is (310 - 12) / 3 = 99 px; the odd pixel
    // stays unused.
    const int tileW = cols ? std::max(1, (r.width() - _h * (cols - 1)) / cols) : 0;
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    QList<QList<Placed>> lines(1);
    int lineW = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        QSize s = item->sizeHint();
        if (cols) {
            s.setWidth(tileW);
            if (item->hasHeightForWidth())
                s.setHeight(item->heightForWidth(tileW));
        }
        s.setWidth(std::min(s.width(), r.width()));
        // A line's first item never wraps, so no empty line arises.
        if (!lines.last().isEmpty() && lineW + _h + s.width() > r.width()) {
            lines.append(QList<Placed>());
            lineW = 0;
        }
        lineW += (lines.last().isEmpty() ? 0 : _h) + s.width();
        lines.last().append({item, s});
    }
    int y = r.y();
    for (const auto& line : lines) {
        if (line.isEmpty())
            continue;
        int lh = 0, lw = 0;
        for (const Placed& p : line) {
            lh = std::max(lh, p.size.height());
            lw += p.size.width();
        }
        lw += _h * int(line.size() - 1);
        // QRect::right() is the last pixel inside, hence the + 1.
        int x = _alignRight ? r.right() + 1 - lw : _centred ? r.x() + (r.width() - lw) / 2 : r.x();
        if (apply)
            for (const Placed& p : line) {
                p.item->setGeometry(QRect(QPoint(x, y), p.size));
                x += p.size.width() + _h;
            }
        y += lh + _v;
    }
    // Each line added a trailing _v, so one is taken off: heights 30 and 20 with spacing 6 give 62
    // - 6 = 56. With no visible items none was added, and the last term cancels the subtraction.
    return y - _v - r.y() + m.top() + m.bottom() + (lines.last().isEmpty() && lines.size() == 1 ? _v : 0);
}
