#pragma once
#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The circular progress spinner: a turning arc that grows and shrinks.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // `size` and `stroke` are design pixels.
    Spinner(double size, double stroke, const QColor& colour, QWidget* parent = nullptr);
    void setColour(const QColor& c);
    QSize sizeHint() const override;
    // Paints one frame at phase t (0..1) into `box` (for widgets that draw a spinner themselves).
    static void paintFrame(QPainter& p, const QRectF& box, double stroke, const QColor& colour, double t);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    double _size;
    double _stroke;
    QColor _colour;
    QVariantAnimation* _anim;
};
