#include "look/lazy_rows.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

LazyRows::LazyRows(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

void LazyRows::setRows(int count, int rowHeight, Factory make, Refill refill)
{
    for (auto it = _live.begin(); it != _live.end();) {
        if (refill && it->second && it->first < count && refill(it->second.data(), it->first)) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = _live.erase(it);
    }
    _count = std::max(0, count);
    _rowHeight = std::max(1, rowHeight);
    _make = std::move(make);
    setFixedHeight(_count * _rowHeight);
    updateGeometry();
    _sync();
}

QList<QWidget*> LazyRows::rows() const
{
    QList<QWidget*> out;
    for (const auto& [i, w] : _live)
        if (w)
            out << w.data();
    return out;
}

void LazyRows::_sync()
{
    if (!_make)
        return;
    // Moved out of the area it scrolled in (a sheet's content handed to another page):
    // mapping from a viewport that is no longer an ancestor would walk off the tree.
    if (_area && !_area->viewport()->isAncestorOf(this)) {
        disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
        _area->viewport()->removeEventFilter(this);
        _area = nullptr;
    }
    if (!_area) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                _area = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRows::_sync);
                area->viewport()->installEventFilter(this);
                break;
            }
        }
    }
    QRect visible(0, 0, width(), 1000);
    if (_area)
        visible = QRect(mapFrom(_area->viewport(), QPoint(0, 0)), _area->viewport()->size());
    const int reach = visible.height();
    const int first = std::max(0, (visible.top() - reach) / _rowHeight);
    const int last = std::min(_count - 1, (visible.bottom() + reach) / _rowHeight);
    auto wanted = [&](int i) { return i < kHeadRows || (i >= first && i <= last); };
    for (auto it = _live.begin(); it != _live.end();) {
        if (!it->second || !wanted(it->first)) {
            delete it->second.data();
            it = _live.erase(it);
        } else {
            it->second->setGeometry(0, it->first * _rowHeight, width(), _rowHeight);
            ++it;
        }
    }
    auto make = [&](int i) {
        if (i >= _count || _live.count(i))
            return;
        QWidget* w = _make(i, this);
        w->setGeometry(0, i * _rowHeight, width(), _rowHeight);
        w->show();
        _live.emplace(i, w);
    };
    for (int i = 0; i < std::min(_count, kHeadRows); ++i)
        make(i);
    for (int i = first; i <= last; ++i)
        make(i);
}

bool LazyRows::event(QEvent* e)
{
    // A row re-fonted when shown sets the height of all rows.
    if (e->type() == QEvent::LayoutRequest) {
        for (const auto& [i, w] : _live) {
            if (!w)
                continue;
            const int h = w->sizeHint().height();
            if (h > 0 && h != _rowHeight) {
                _rowHeight = h;
                setFixedHeight(_count * _rowHeight);
                updateGeometry();
                _sync();
            }
            break;
        }
    }
    return QWidget::event(e);
}

bool LazyRows::eventFilter(QObject* watched, QEvent* e)
{
    if (_area && watched == _area->viewport() && e->type() == QEvent::Resize)
        _sync();
    return QWidget::eventFilter(watched, e);
}

void LazyRows::resizeEvent(QResizeEvent*) { _sync(); }
void LazyRows::moveEvent(QMoveEvent*) { _sync(); }
void LazyRows::showEvent(QShowEvent*) { _sync(); }
