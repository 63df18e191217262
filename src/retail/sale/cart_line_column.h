#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

// The cart panel's column of line cards inside its scroll area. Each card's
// height is measured once for the column's width and kept; a card added at
// the end is measured and placed alone, so adding costs the same with one
// line or two hundred (a box layout measured and placed every card again).
class CartLineColumn : public QWidget {
    Q_OBJECT
public:
    explicit CartLineColumn(QWidget* parent = nullptr);
    void setSpacing(int px) { _spacing = px; }
    void setRightMargin(int px) { _right = px; }
    // The rows in order (this column becomes their parent).
    void setRows(const QList<QWidget*>& rows);
    QList<QWidget*> rows() const;
    // The width the rows fill: the scroll area's viewport width.
    void setColumnWidth(int width);
    // Rows measured since the column was made (tests: an add measures one).
    int measured() const { return _measured; }

protected:
    bool event(QEvent* e) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        int height = 0;
        QSize hint;
    };
    void _measure(Row& r);
    void _placeFrom(int index);
    QList<Row> _rows;
    int _width = 0;
    int _spacing = 0;
    int _right = 0;
    int _measured = 0;
};
