#pragma once
#include "manager/model/dashboard_rules.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

// The dashboard's painted charts. Axis rules live in manager/model/dashboard_rules.

// The frame a chart last drew, by its place on the dashboard: a chart built
// in the same place after a reload moves from it to its own data.
struct ChartShown {
    const QObject* owner = nullptr;
    dash::ChartFrame frame;
};
using ChartMemory = QHash<QString, ChartShown>;

// Moves a chart between frames in a straight line over a fixed time. It runs
// only while its chart is on screen: hidden, it jumps to the end and stops.
class ChartMotion : public QObject {
    Q_OBJECT
public:
    ChartMotion(QWidget* chart, int ms);
    const dash::ChartFrame& frame() const { return _now; }
    const dash::ChartFrame& target() const { return _to; }
    bool running() const;
    int duration() const { return _ms; }
    // Bumped whenever the frame drawn changes.
    quint64 version() const { return _version; }
    void jumpTo(const dash::ChartFrame& f);
    void moveTo(const dash::ChartFrame& f);
    // Starts from the frame last drawn in `place` and records this chart's frames there.
    void remember(ChartMemory* memory, const QString& place);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void start();
    void set(const dash::ChartFrame& f);
    QWidget* _chart;
    int _ms;
    QVariantAnimation* _anim;
    dash::ChartFrame _from, _to, _now;
    bool _pending = false;
    quint64 _version = 0;
    ChartMemory* _memory = nullptr;
    QString _place;
};

// A picture of what does not change between frames: drawn again only when
// the size, the look or the chart's frame changes.
class PaintCache {
public:
    // Whether the picture for this key is ready; if not, paint it into target().
    bool valid(const QWidget* w, quint64 version);
    QPixmap& target() { return _pixmap; }
    const QPixmap& pixmap() const { return _pixmap; }

private:
    QPixmap _pixmap;
    QSize _size;
    qreal _dpr = 0;
    bool _dark = false;
    quint64 _version = ~quint64(0);
};

// Sales per day or month (teal, smooth, filled) with the order count as a
// second, rescaled, dashed violet line; a tooltip under the pointer.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 600;
    TrendChart(QStringList labels, QList<double> amounts, QList<qint64> orders, QWidget* parent = nullptr);
    // Indexes of the bottom labels drawn at the current width.
    QList<int> shownLabels() const;
    int hovered() const { return _hover; }
    ChartMotion* motion() const { return _motion; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    void paintStatic(QPainter& p, const dash::ChartFrame& f) const;
    QList<QPointF> salesPoints(const dash::ChartFrame& f) const;
    QList<QPointF> orderPoints(const dash::ChartFrame& f) const;
    QStringList _labels;
    QList<double> _amounts;
    QList<qint64> _orders;
    int _hover = -1;
    ChartMotion* _motion;
    PaintCache _cache;
};

// Sales by hour: rounded teal bars no wider than 18 px.
class HoursBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 600;
    HoursBarChart(QStringList labels, QList<double> amounts, QWidget* parent = nullptr);
    QList<int> shownLabels() const;
    ChartMotion* motion() const { return _motion; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    void paintStatic(QPainter& p, const dash::ChartFrame& f) const;
    QStringList _labels;
    QList<double> _amounts;
    int _hover = -1;
    ChartMotion* _motion;
    PaintCache _cache;
};

// A ring of shares with a legend whose entries hide and show slices; the
// touched slice is drawn thicker with its share in a box over the ring.
class DoughnutChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 250;
    DoughnutChart(QStringList labels, QList<double> values, double hole, QWidget* parent = nullptr);
    // New values keep the hidden slices and the touched one, by position.
    void setData(QStringList labels, QList<double> values);
    static QColor sliceColour(int i);

    const QList<int>& hiddenSlices() const { return _hidden; }
    int touched() const { return _touched; }
    void toggle(int i);
    // Slices hidden by an earlier chart in the same place.
    void setHidden(QList<int> hidden);
    ChartMotion* motion() const { return _motion; }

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
    dash::ChartFrame targetFrame() const;
    void paintStatic(QPainter& p, const dash::ChartFrame& f) const;

    QStringList _labels;
    QList<double> _values;
    double _hole;
    QList<int> _hidden;
    int _touched = -1;
    QList<QRectF> _legend;
    QStringList _legendText;  // elided once per layout
    double _legendTop = 0;
    ChartMotion* _motion;
    PaintCache _cache;
    quint64 _legendVersion = 0;
};
