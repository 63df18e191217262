/*
 * Shows a long list of sales as one tall widget, with row widgets for the first rows and those
 * near the visible part of the enclosing scroll view. setSales gives each row a height by its
 * shape, _relayout turns the heights into running tops, and _syncRows makes and drops rows against
 * them. Scrolling, resizing, moving and showing lead to _syncRows, while a row's LayoutRequest
 * goes through _takeRowHeights. Heights and tops must be current before _syncRows, because rowRect
 * places the new rows.
 */
#include "retail/home/retail_sale_list.h"

#include "retail/home/retail_sale_row.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

RetailSaleList::RetailSaleList(RowFactory factory, QWidget* parent) : QWidget(parent), _factory(std::move(factory))
{
    setObjectName(QStringLiteral("RetailSaleList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Pending rows come first: with 3 of them, index 5 is entry 2 of the sales. Callers keep index
// within 0 to count() - 1, as nothing checks it here.
const Json& RetailSaleList::saleAt(int index) const
{
    const int np = _pending ? int(_pending->size()) : 0;
    return index < np ? (*_pending)[size_t(index)] : (*_sales)[size_t(index - np)];
}

bool RetailSaleList::setSales(std::shared_ptr<const Json> pending, std::shared_ptr<const Json> sales, bool dark)
{
    static const auto none = std::make_shared<const Json>(Json::array());
    if (!pending || !pending->is_array())
        pending = none;
    if (!sales || !sales->is_array())
        sales = none;
    // The same lists, or equal ones: nothing to redo.
    auto same = [](const std::shared_ptr<const Json>& a, const std::shared_ptr<const Json>& b) {
        return a == b || *a == *b;
    };
    // _hasData keeps the first call from comparing with lists that are still null. On a match the
    // new pointers are still taken over, but the live rows stay.
    if (_hasData && dark == _dark && same(pending, _pending) && same(sales, _sales)) {
        _pending = std::move(pending);
        _sales = std::move(sales);
        return false;
    }
    _hasData = true;
    _dark = dark;
    _pending = std::move(pending);
    _sales = std::move(sales);
    _count = int(_pending->size() + _sales->size());
    for (auto& [i, row] : _live)
        delete row.data();
    _live.clear();

    // Two shapes of row: with and without the customer line. One sample of
    // each gives its height; every row of a shape is as tall. A row shown
    // later in other fonts corrects its shape's height (_takeRowHeights).
    _ownHeights.clear();
    _withCustomer.assign(size_t(_count), false);
    bool measured[2] = {false, false};
    for (int i = 0; i < _count; ++i) {
        const bool hasCustomer = json::member(saleAt(i), "customer").is_object();
        _withCustomer[size_t(i)] = hasCustomer;
        if (!measured[hasCustomer]) {
            measured[hasCustomer] = true;
            auto* sample = new RetailSaleRow(saleAt(i), _dark, this);
            // A widget not yet shown may lack its final fonts; polishing applies them before the
            // height is read.
            sample->ensurePolished();
            _shapeHeight[hasCustomer] = sample->sizeHint().height();
            delete sample;
        }
    }
    _computeHeights();
    _relayout(0);
    _syncRows();
    return true;
}

void RetailSaleList::_computeHeights()
{
    _heights.resize(_withCustomer.size());
    for (size_t i = 0; i < _heights.size(); ++i)
        _heights[i] = _shapeHeight[_withCustomer[i] ? 1 : 0];
    for (const auto& [i, h] : _ownHeights)
        if (size_t(i) < _heights.size())
            _heights[size_t(i)] = h;
}

QList<RetailSaleRow*> RetailSaleList::rows() const
{
    QList<RetailSaleRow*> out;
    for (const auto& [i, row] : _live)
        if (row)
            out << row.data();
    return out;
}

QRect RetailSaleList::rowRect(int index) const
{
    if (index < 0 || size_t(index) >= _heights.size())
        return {};
    return QRect(0, _tops[size_t(index)], width(), _heights[size_t(index)]);
}

QSize RetailSaleList::sizeHint() const { return {0, _tops.empty() ? 0 : _tops.back()}; }

// Heights 90, 110, 90 give tops 0, 90, 200, 290, the last being the whole height. The sums are
// finished before setFixedHeight, because that can run resizeEvent at once, which already places
// rows from them.
void RetailSaleList::_relayout(int from)
{
    const size_t n = _heights.size();
    _tops.resize(n + 1);
    if (from == 0)
        _tops[0] = 0;
    for (size_t i = size_t(std::max(0, from)); i < n; ++i)
        _tops[i + 1] = _tops[i] + _heights[i];
    setFixedHeight(_tops[n]);
    for (auto& [i, row] : _live)
        if (row)
            row->setGeometry(rowRect(i));
}

// With tops 0, 90, 200, 290, y 150 stops the search at 200, entry 2, so the answer is row 1. The
// final total is left out of the search, so a y past the end gives the last row. _tops must not be
// empty.
int RetailSaleList::_indexAt(int y) const
{
    // The last row whose top is at or above y.
    auto it = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    return std::max(0, int(it - _tops.begin()) - 1);
}

// Searches on demand, since the list may get its parents after construction. _area is a QPointer,
// so once that area is destroyed a later sync searches again.
void RetailSaleList::_attachToScroll()
{
    if (_area)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            _area = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RetailSaleList::_syncRows);
            area->viewport()->installEventFilter(this);
            return;
        }
    }
}

void RetailSaleList::_syncRows()
{
    // Placing or deleting rows can set off events that lead back here; a nested run would change
    // _live in the middle of the loops.
    if (_syncing || _count == 0)
        return;
    _syncing = true;
    _attachToScroll();
    // The part of this list the scroll view shows (all of a first screen when it is not in one yet).
    QRect visible(0, 0, width(), 1000);
    if (_area && _area->viewport()) {
        QWidget* vp = _area->viewport();
        visible = QRect(mapFrom(vp, QPoint(0, 0)), vp->size());
    }
    // A viewport 600 high whose top is at 2000 in this list shows 2000 to 2599, so rows from 1400
    // to 3199 are wanted.
    const int reach = int(visible.height() * kReach);
    const int top = visible.top() - reach;
    const int bottom = visible.bottom() + reach;
    const int n = _count;
    int first = top <= 0 ? 0 : _indexAt(top);
    // -1 leaves the range empty when the list lies wholly below reach; the head rows are still
    // made.
    int last = bottom < 0 ? -1 : std::min(n - 1, _indexAt(bottom));

    auto wanted = [&](int i) { return i < kHeadRows || (i >= first && i <= last); };
    for (auto it = _live.begin(); it != _live.end();) {
        RetailSaleRow* row = it->second.data();
        // A row being swiped or sliding out stays until it is done.
        if (!row || (!wanted(it->first) && row->dragOffset() == 0.0)) {
            delete row;
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    auto make = [&](int i) {
        if (_live.count(i))
            return;
        RetailSaleRow* row = _factory(saleAt(i), this);
        row->setGeometry(rowRect(i));
        row->show();
        _live.emplace(i, row);
    };
    for (int i = 0; i < std::min(n, kHeadRows); ++i)
        make(i);
    for (int i = std::max(first, 0); i <= last; ++i)
        make(i);
    _syncing = false;
}

void RetailSaleList::_takeRowHeights()
{
    // A row that collapses or hides gives its new height to the rows below
    // it; a whole row that is taller or shorter than measured (re-fonted when
    // shown) sets the height of every row of its shape.
    bool changed = false;
    for (auto& [i, row] : _live) {
        if (!row)
            continue;
        const int h = row->isHidden() ? 0 : row->sizeHint().height();
        if (row->isHidden() || row->isCollapsing()) {
            auto it = _ownHeights.find(i);
            if (it == _ownHeights.end() || it->second != h) {
                _ownHeights[i] = h;
                changed = true;
            }
            continue;
        }
        // A reference, so one row reporting 96 instead of 90 changes _shapeHeight itself, and
        // _computeHeights then carries it to the other rows of that shape.
        int& shape = _shapeHeight[_withCustomer[size_t(i)] ? 1 : 0];
        if (h != shape) {
            shape = h;
            changed = true;
        }
    }
    if (changed) {
        _computeHeights();
        _relayout(0);
        _syncRows();
    }
}

bool RetailSaleList::eventFilter(QObject* watched, QEvent* e)
{
    if (_area && watched == _area->viewport() && e->type() == QEvent::Resize)
        _syncRows();
    return QWidget::eventFilter(watched, e);
}

bool RetailSaleList::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutRequest)
        _takeRowHeights();
    return QWidget::event(e);
}

void RetailSaleList::resizeEvent(QResizeEvent*)
{
    // rowRect uses the current width, so the live rows are placed again here; _syncRows places
    // just the rows it makes.
    for (auto& [i, row] : _live)
        if (row)
            row->setGeometry(rowRect(i));
    _syncRows();
}

void RetailSaleList::moveEvent(QMoveEvent*) { _syncRows(); }

void RetailSaleList::showEvent(QShowEvent*) { _syncRows(); }
