#pragma once
#include <QLayout>
#include <QList>
#include <functional>

// A layout whose items run left to right and wrap onto new lines (Qt Widgets
// has none). Optionally a column rule makes every item the same width:
// `columns(width)` columns filling the line, `spacing` apart.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~FlowLayout() override;

    void setColumnRule(std::function<int(int width)> columns)
    {
        _columns = std::move(columns);
        invalidate();
    }
    void setAlignRight(bool on)
    {
        _alignRight = on;
        invalidate();
    }
    // Each line centred in the width.
    void setCentred(bool on)
    {
        _centred = on;
        invalidate();
    }
    // Removes and deletes every item and its widget.
    void clear();

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _doLayout(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> _items;
    int _h, _v;
    mutable int _lastWidth = -1, _lastHeight = -1;
    bool _alignRight = false;
    bool _centred = false;
    std::function<int(int)> _columns;
};
