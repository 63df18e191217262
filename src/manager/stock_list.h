#pragma once
#include "manager/model/manager_catalog.h"
#include "manager/stock_parts.h"

#include <QWidget>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RetailPullRefresh;
class StockTab;
class TextField;

// The product rows, painted: only the rows in view are drawn, so a filter
// over thousands of products costs a search and one repaint. Table rows on
// wide screens, cards on narrow ones; the row actions are hit-tested.
class StockTable : public QWidget {
    Q_OBJECT
public:
    enum class Action { toggle, edit, editCombo, remove, addons };

    explicit StockTable(StockTab* view, QWidget* parent = nullptr);

    void setRows(std::vector<int> productIndices);
    void setCompact(bool compact);
    // Row heights depend on the products: call after they change.
    void invalidate();
    // The same for one product, by its index in the list.
    void invalidateProduct(int productIndex);
    int rowCount() const { return int(_rows.size()); }
    qint64 idAt(int row) const;
    double contentHeight() const { return _tops.empty() ? 0 : _tops.back(); }
    // Where a row's action button is (widget coordinates); empty when the row has none.
    QRectF actionRect(qint64 id, Action a) const;
    // The texts a row shows, for tests and screen readers.
    QStringList rowTexts(qint64 id) const;
    void setFlash(std::optional<qint64> id, double strength);
    void setSpinPhase(double t);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void action(qint64 id, StockTable::Action a);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Btn {
        Action a;
        stockui::ActLook look;
        QRectF r;
    };
    std::vector<Btn> _buttons(const ManagerProduct& p, double left, double top, double width, bool alignEnd) const;
    double _heightOf(int productIndex) const;
    void _relayout();
    int _rowAt(double y) const;
    QRectF _rowRect(int row) const;
    void _paintRow(QPainter& p, const ManagerProduct& product, const QRectF& r) const;

    StockTab* _view;
    bool _compact = false;
    std::vector<int> _rows;
    std::vector<double> _tops;             // row i spans [_tops[i], _tops[i+1])
    mutable std::vector<double> _heights;  // by product index, < 0 when unknown
    // Heights by what shapes a row (shapeKey): a list of thousands has few shapes.
    mutable std::unordered_map<std::uint64_t, double> _shapeHeights;
    double _cachedWidth = -1;
    std::optional<qint64> _flashId;
    double _flashStrength = 0;
    double _spin = 0;
};

// "Inventory & Pricing": the search field, the filter chips, the table head
// and the rows or the empty state.
class StockListCard : public QWidget {
    Q_OBJECT
public:
    explicit StockListCard(StockTab* view, QWidget* parent = nullptr);
    StockTable* table() const { return _table; }
    TextField* search() const { return _search; }
    // Rebuilds the chips' counts, the rows and the empty state.
    void refresh();
    void setWide(bool wide);
    bool showsEmpty() const;
    QWidget* emptyState() const { return _empty; }

Q_SIGNALS:
    void pulled();

private:
    void _buildChips();
    QString _chipsSignature;

    StockTab* _view;
    bool _wide = true;
    QVBoxLayout* _col;
    QWidget* _titleRow;
    QHBoxLayout* _titleLayout;
    TextField* _search;
    QWidget* _chips;
    QHBoxLayout* _chipsLayout;
    QWidget* _head;
    StockTable* _table;
    RetailPullRefresh* _scroll;
    QWidget* _empty;
    QLabel* _emptyText;
};
