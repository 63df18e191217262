#pragma once
#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The application's loading indicator: two concentric rings of coloured
// quarter arcs that turn and breathe, once every 5 s. `size` is design pixels.
class AppLoader : public QWidget {
    Q_OBJECT
public:
    explicit AppLoader(double size = 60, QWidget* parent = nullptr);
    double loaderSize() const { return _size; }
    QSize sizeHint() const override;

    // The motion at phase x (0..1): scale and angle in degrees.
    static double scaleAt(double x);
    static double angleAt(double x);
    // Paints the loader of design size `size` into `box` at controller value v.
    static void paintAt(QPainter& p, const QRectF& box, double v, bool dark);
    // One ring: arcs on the largest circle inset by half the stroke.
    static void paintRing(QPainter& p, const QRectF& box, double stroke, const QColor& top, const QColor& bottom,
                          const QColor& side);

protected:
    void paintEvent(QPaintEvent*) override;
    // The motion pauses while hidden, so a loader left in a hidden page costs nothing.
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    double _size;
    QVariantAnimation* _controller;
};
