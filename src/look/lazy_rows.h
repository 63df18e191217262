#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QScrollArea;

// A column of rows of one height inside a scroll area, for lists of
// thousands: it is as tall as all its rows, but only the rows in sight and a
// few either side exist as widgets, made by `make` as they scroll into reach
// and dropped as they leave it. A new content replaces the rows that exist.
class LazyRows : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;
    // Shows row `index` in a row widget made before; false when it cannot.
    using Refill = std::function<bool(QWidget* row, int index)>;
    // Rows made beyond the visible part on either side, ready for a scroll.
    static constexpr int kMarginRows = 2;

    explicit LazyRows(QWidget* parent = nullptr);

    // With `refill`, the rows that exist are kept and refilled where they can
    // be (a new search over the same kind of rows); the others are made anew.
    void setRows(int count, int rowHeight, Factory make, Refill refill = {});
    int count() const { return _count; }
    // The rows that exist now, top first.
    QList<QWidget*> rows() const;

    QSize sizeHint() const override { return {0, _count * _rowHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _sync();
    void _watch(QScrollArea* area);
    void _unwatch();

    int _count = 0;
    int _rowHeight = 1;
    Factory _make;
    std::map<int, QPointer<QWidget>> _live;
    QPointer<QScrollArea> _area;
    // The viewport and the widgets between it and the list: a move of any of
    // them changes which rows are in sight.
    QList<QPointer<QWidget>> _watched;
};
