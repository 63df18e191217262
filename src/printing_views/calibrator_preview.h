#pragma once
#include <QPainterPath>
#include <QString>
#include <QWidget>

class QScrollArea;

// What the calibrator's preview shows; the calibrator hands in a new one on every change.
struct CalibratorPreviewValues {
    bool dark = false;
    int roll = 80;
    double left = 0;
    double right = 0;
    double headDead = 0;
    bool outline = true;
    bool head = true;
    QString businessName;

    bool operator==(const CalibratorPreviewValues&) const = default;
};

class CalibratorPreviewCanvas;

// The to-scale picture of the roll beside the calibrator's controls: a
// millimetre ruler with the margin markers, the paper with a sample bill laid
// inside the margins, hatched margin strips, the print-head limits, the
// outline of the printed area and a torn bottom edge, and a legend. The scale
// follows the pane's width: (width − 80) / roll, held within 2 and 6 px per mm.
class CalibratorPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit CalibratorPreviewPane(const CalibratorPreviewValues& values, QWidget* parent = nullptr);
    void setValues(const CalibratorPreviewValues& values);
    const CalibratorPreviewValues& values() const { return _values; }
    // Pixels per millimetre at the current width.
    double scale() const;
    CalibratorPreviewCanvas* canvas() const { return _canvas; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void fit();
    CalibratorPreviewValues _values;
    QScrollArea* _scroll;
    CalibratorPreviewCanvas* _canvas;
};

// The ruler, the paper and the legend at one scale.
class CalibratorPreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CalibratorPreviewCanvas(QWidget* parent = nullptr);
    void set(const CalibratorPreviewValues& values, double scale, int availableWidth);
    double scale() const { return _s; }
    // The paper strip's size and its place in the canvas.
    QRectF paperRect() const;
    // The legend's labels, in order.
    QStringList legendLabels() const;
    // Repaints asked for since creation (a change of nothing asks for none).
    int repaintRequests() const { return _requests; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Lays the sample bill out `width` px wide at `ppt` px per point; paints
    // it at (x, y) when `p` is given. Returns its height.
    static double sampleBill(QPainter* p, double x, double y, double width, double ppt, const QString& businessName);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    void paintRuler(QPainter& p) const;
    void paintPaper(QPainter& p, const QRectF& paper);
    void paintLegend(QPainter& p, double top) const;
    double legendHeight() const;

    CalibratorPreviewValues _v;
    double _s = 4;
    int _avail = 0;
    double _billHeight = 0;
    QSizeF _clipSize;
    QPainterPath _clip;
    int _requests = 0;
};
