#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// The dashboard's painted charts. Axis rules live in manager/model/dashboard_rules.

// Sales per day or month (teal, smooth, filled) with the order count as a
// second, rescaled, dashed violet line; a tooltip under the pointer.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    TrendChart(QStringList labels, QList<double> amounts, QList<qint64> orders, QWidget* parent = nullptr);
    // Indexes of the bottom labels drawn at the current width.
    QList<int> shownLabels() const;
    int hovered() const { return _hover; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    QStringList _labels;
    QList<double> _amounts;
    QList<qint64> _orders;
    int _hover = -1;
};

// Sales by hour: rounded teal bars no wider than 18 px.
class HoursBarChart : public QWidget {
    Q_OBJECT
public:
    HoursBarChart(QStringList labels, QList<double> amounts, QWidget* parent = nullptr);
    QList<int> shownLabels() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    QStringList _labels;
    QList<double> _amounts;
    int _hover = -1;
};

// A ring of shares with a legend whose entries hide and show slices; the
// touched slice is drawn thicker with its share in a box over the ring.
class DoughnutChart : public QWidget {
    Q_OBJECT
public:
    DoughnutChart(QStringList labels, QList<double> values, double hole, QWidget* parent = nullptr);
    // New values keep the hidden slices and the touched one, by position.
    void setData(QStringList labels, QList<double> values);
    static QColor sliceColour(int i);

    const QList<int>& hiddenSlices() const { return _hidden; }
    int touched() const { return _touched; }
    void toggle(int i);
    // Slices hidden by an earlier chart in the same place.
    void setHidden(QList<int> hidden) { _hidden = std::move(hidden); update(); }

Q_SIGNALS:
    void hiddenChanged(const QList<int>& hidden);

public:
    // The text of the box over the ring; empty when no slice is touched.
    QString touchedText() const;
    QRectF legendRect(int i) const;
    // What the pointer does over the ring: touches the slice under it, or none.
    void touchAt(const QPointF& pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void layoutLegend();
    QRectF ringBox() const;
    int sliceAt(const QPointF& pos) const;  // position among the visible slices, -1 when none
    void setTouched(int k);

    QStringList _labels;
    QList<double> _values;
    double _hole;
    QList<int> _hidden;
    int _touched = -1;
    QList<QRectF> _legend;
    double _legendTop = 0;
};
