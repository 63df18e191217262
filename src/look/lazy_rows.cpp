#include "look/lazy_rows.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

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
    // Only a new height lays the page out again (setFixedHeight asks for it);
    // rows refilled in place need no layout.
    setFixedHeight(_count * _rowHeight);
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

void LazyRows::_watch(QScrollArea* area)
{
    _area = area;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRows::_sync);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched << w;
        if (w == area->viewport())
            break;
    }
}

void LazyRows::_unwatch()
{
    if (_area)
        disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
    for (const QPointer<QWidget>& w : std::exchange(_watched, {}))
        if (w)
            w->removeEventFilter(this);
    _area = nullptr;
}

void LazyRows::_sync()
{
    if (!_make)
        return;
    // Moved out of the area it scrolled in (a sheet's content handed to another page):
    // mapping from a viewport that is no longer an ancestor would walk off the tree.
    if (_area && !_area->viewport()->isAncestorOf(this))
        _unwatch();
    if (!_area) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                _watch(area);
                break;
            }
        }
    }
    QRect visible(0, 0, width(), 1000);
    if (_area)
        visible = QRect(mapFrom(_area->viewport(), QPoint(0, 0)), _area->viewport()->size());
    const int reach = kMarginRows * _rowHeight;
    const int first = std::max(0, (visible.top() - reach) / _rowHeight);
    const int last = std::min(_count - 1, (visible.bottom() + reach) / _rowHeight);
    auto wanted = [&](int i) { return i >= first && i <= last; };
    for (auto it = _live.begin(); it != _live.end();) {
        if (!it->second || !wanted(it->first)) {
            delete it->second.data();
            it = _live.erase(it);
        } else {
            it->second->setGeometry(0, it->first * _rowHeight, width(), _rowHeight);
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        if (_live.count(i))
            continue;
        QWidget* w = _make(i, this);
        w->setGeometry(0, i * _rowHeight, width(), _rowHeight);
        w->show();
        _live.emplace(i, w);
    }
}

bool LazyRows::event(QEvent* e)
{
    // Put elsewhere: the widgets between the list and its viewport are found again.
    if (e->type() == QEvent::ParentChange)
        _unwatch();
    // A row re-fonted when shown sets the height of all rows; a row of a
    // fixed height keeps it, whatever its content asks for.
    if (e->type() == QEvent::LayoutRequest) {
        for (const auto& [i, w] : _live) {
            if (!w)
                continue;
            const bool fixed = w->minimumHeight() > 0 && w->minimumHeight() == w->maximumHeight();
            const int h = fixed ? w->maximumHeight() : w->sizeHint().height();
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
    if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) && watched->isWidgetType() &&
        _watched.contains(static_cast<QWidget*>(watched)))
        _sync();
    return QWidget::eventFilter(watched, e);
}

void LazyRows::resizeEvent(QResizeEvent*) { _sync(); }
void LazyRows::moveEvent(QMoveEvent*) { _sync(); }
void LazyRows::showEvent(QShowEvent*) { _sync(); }
