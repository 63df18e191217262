#pragma once
#include "core/json.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QScrollArea;
class RetailSaleRow;

// The retail home's list of sales, for days of thousands of bills: it is as
// tall as all its rows, but only the rows in and near the scroll view's
// visible part exist as widgets (made as they scroll into reach, dropped as
// they leave it). Rows keep their own height changes (a collapsing row).
class RetailSaleList : public QWidget {
    Q_OBJECT
public:
    // Rows within this distance of the visible part (in viewport heights) exist.
    static constexpr double kReach = 1.0;
    // The first rows always exist, so the top of the list is ready at once.
    static constexpr int kHeadRows = 12;

    using RowFactory = std::function<RetailSaleRow*(const Json& sale, QWidget* parent)>;

    explicit RetailSaleList(RowFactory factory, QWidget* parent = nullptr);

    // Shows the `pending` rows, then the `sales` (both arrays, never edited
    // while shown); false (and nothing redone) when they are, or equal, the
    // lists shown and `dark` is unchanged.
    bool setSales(std::shared_ptr<const Json> pending, std::shared_ptr<const Json> sales, bool dark);
    int count() const { return _count; }
    const Json& saleAt(int index) const;
    // The rows that exist now, top first.
    QList<RetailSaleRow*> rows() const;
    // Where row `index` sits, in this widget.
    QRect rowRect(int index) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _attachToScroll();
    void _relayout(int from);
    void _syncRows();
    void _takeRowHeights();
    void _computeHeights();
    int _indexAt(int y) const;

    RowFactory _factory;
    std::shared_ptr<const Json> _pending;
    std::shared_ptr<const Json> _sales;
    int _count = 0;
    bool _dark = false;
    bool _hasData = false;
    std::vector<bool> _withCustomer;  // the row's shape
    int _shapeHeight[2] = {0, 0};     // without, with the customer line
    std::map<int, int> _ownHeights;   // rows collapsing or hidden
    std::vector<int> _heights;
    std::vector<int> _tops;  // size n + 1
    std::map<int, QPointer<RetailSaleRow>> _live;
    QPointer<QScrollArea> _area;
    bool _syncing = false;
};
