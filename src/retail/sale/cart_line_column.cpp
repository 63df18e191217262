/*
 * Stacks a list of row widgets in one vertical column and sets their geometry by hand, without a
 * layout. setRows takes the list, _measure stores each row's height for the present width, and
 * _placeFrom turns the heights into positions from one row down and then resizes the column
 * itself. A later change of a row's size hint arrives as a LayoutRequest in event(). No row is
 * measured until setColumnWidth has given a positive width.
 */
#include "retail/sale/cart_line_column.h"

#include <QEvent>
#include <QHash>

CartLineColumn::CartLineColumn(QWidget* parent) : QWidget(parent) { }

QList<QWidget*> CartLineColumn::rows() const
{
    QList<QWidget*> out;
    out.reserve(_rows.size());
    for (const Row& r : _rows)
        out << r.widget.data();
    return out;
}

void CartLineColumn::_measure(Row& r)
{
    QWidget* w = r.widget;
    // Before the column knows its width, a card is measured when it learns it.
    if (!w || _width <= 0)
        return;
    const int width = std::max(1, _width - _right);
    // Kept beside the height because event() compares it later to find the rows that changed.
    r.hint = w->sizeHint();
    r.height = w->hasHeightForWidth() ? w->heightForWidth(width) : r.hint.height();
    r.height = std::max(r.height, w->minimumSizeHint().height());
    ++_measured;
}

void CartLineColumn::setRows(const QList<QWidget*>& rows)
{
    // Rows added at the end: only they are measured and placed.
    bool appended = rows.size() >= _rows.size();
    for (int i = 0; appended && i < _rows.size(); ++i)
        appended = _rows[i].widget == rows[i];
    if (appended) {
        const int from = int(_rows.size());
        for (int i = from; i < rows.size(); ++i) {
            // A change of parent hides a widget, so a new row stays unseen until _placeFrom has
            // put it in place and shows it.
            rows[i]->setParent(this);
            Row r;
            r.widget = rows[i];
            _measure(r);
            _rows << r;
        }
        if (from < _rows.size())
            _placeFrom(from);
        return;
    }
    // Otherwise the rows kept keep their heights; all are placed again.
    QHash<QWidget*, Row> known;
    for (const Row& r : std::as_const(_rows))
        if (r.widget)
            known.insert(r.widget, r);
    _rows.clear();
    for (QWidget* w : rows) {
        if (w->parentWidget() != this)
            w->setParent(this);
        Row r = known.value(w);
        if (!r.widget) {
            r.widget = w;
            _measure(r);
        }
        _rows << r;
    }
    _placeFrom(0);
}

void CartLineColumn::setColumnWidth(int width)
{
    // Set the spacing and right margin before this call: their setters store a number and lay
    // nothing out, and an unchanged width returns here.
    if (width == _width)
        return;
    _width = width;
    for (Row& r : _rows)
        _measure(r);
    _placeFrom(0);
}

void CartLineColumn::_placeFrom(int index)
{
    int y = 0;
    if (index > 0 && index <= _rows.size()) {
        const Row& before = _rows[index - 1];
        // With rows 60 and 80 high and a spacing of 8, index 2 starts at 68 + 80 + 8 = 156.
        y = (before.widget ? before.widget->y() : 0) + before.height + _spacing;
    } else {
        index = 0;
    }
    const int width = std::max(1, _width - _right);
    for (int i = index; i < _rows.size(); ++i) {
        Row& r = _rows[i];
        if (!r.widget)
            continue;
        r.widget->setGeometry(0, y, width, r.height);
        if (r.widget->isHidden())
            r.widget->show();
        y += r.height + _spacing;
    }
    int total = 0;
    // Taken from the last row's bottom edge, so no spacing trails below it.
    if (!_rows.isEmpty() && _rows.last().widget)
        total = _rows.last().widget->y() + _rows.last().height;
    resize(std::max(1, _width), total);
}

bool CartLineColumn::event(QEvent* e)
{
    // A row asks to be laid out again (its size hint may have changed): only
    // rows whose hint did change are measured again.
    if (e->type() == QEvent::LayoutRequest) {
        if (_width <= 0)
            return true;
        int first = -1;
        for (int i = 0; i < _rows.size(); ++i) {
            Row& r = _rows[i];
            if (r.widget && r.widget->sizeHint() != r.hint) {
                _measure(r);
                if (first < 0)
                    first = i;
            }
        }
        if (first >= 0)
            _placeFrom(first);
        return true;
    }
    return QWidget::event(e);
}
