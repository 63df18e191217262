#pragma once
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// The chip that flies in an arc from a tapped card to the cart icon over
// 620 ms. It lies over the window and lets every tap through; `landed` runs
// once at 82 % of the flight, `done` when it ends (then the chip goes).
class FlyingCartChip : public QWidget {
    Q_OBJECT
public:
    // Rectangles in global coordinates; `overlay` is the window it flies over.
    FlyingCartChip(QWidget* overlay, const QRectF& from, const QRectF& to, const QString& name, const QColor& tint,
                   std::function<void()> landed, std::function<void()> done);
    ~FlyingCartChip() override;
    double progress() const { return _v; }
    bool hasLanded() const { return _landed; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void step(double v);
    QPointF _from, _to;  // centres, in overlay coordinates
    QString _name, _monogram;
    QColor _tint;
    QPixmap _face;  // the chip and its shadow, drawn once
    std::function<void()> _onLanded, _onDone;
    QVariantAnimation* _c;
    double _v = 0;
    bool _landed = false;
};

// A round count pill that pops (up to 1.45 times its size and back over
// 460 ms) each time `bump` is called: the cart icon's answer to a landing.
class BumpPill : public QWidget {
    Q_OBJECT
public:
    BumpPill(QColor fill, QColor text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    void bump();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QColor _fill, _textColour;
    double _t = 1;
    QVariantAnimation* _anim;
};
