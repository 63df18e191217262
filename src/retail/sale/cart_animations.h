#pragma once

#include "look/face_cache.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>

class LoopClock;
class QVariantAnimation;

// The lettered token that flies along an arc from a tapped product tile to
// the cart. It lives on the window as an overlay, ignores the mouse and
// removes itself when it lands.
class CartFlight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 680;
    // Rectangles in the coordinates of `overlay`.
    CartFlight(const QRectF& start, const QRectF& end, const QString& name, std::function<void()> done,
               QWidget* overlay);

    static QString letterOf(const QString& name);
    struct Frame {
        QPointF centre;
        double scale;
        double opacity;
    };
    // Where and how the token is drawn at v (0..1, linear in time).
    static Frame frameAt(double v, const QPointF& start, const QPointF& end);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointF _s, _e;
    QString _letter;
    double _v = 0;
    std::function<void()> _done;
    QVariantAnimation* _anim;
};

// The empty cart in the wide layout: a breathing bag on a turning ring with
// three hints. Under a test harness the picture stands still at 0.18.
class EmptyCartStage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyCartStage(bool dark, QWidget* parent = nullptr);
    void setDark(bool dark);
    // One tick of the loop: the picture at `v` repaints, alone.
    void advance(double v);
    double value() const { return _v; }
    QWidget* picture() const { return _picture; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool _dark;
    double _v = 0.18;
    static constexpr int kLoopMs = 6000;
    look::KeptFace _face;
    QWidget* _picture;
    LoopClock* _loop = nullptr;
    bool _entered = false;
};

// The picture of the empty cart at loop value `a` in a square `r`. Its big
// parts come from kept pictures when the painter only moves, unless `keptParts`
// is false.
void paintEmptyCart(QPainter& p, const QRectF& r, double a, bool dark, bool keptParts = true);
