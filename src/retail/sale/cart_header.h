#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>

class QVariantAnimation;

// The cart panel's title: a shopping bag and "CART", painted by this widget so
// that its pop can scale it about its left edge without moving the header.
class CartTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPopMs = 520;
    static constexpr double kPopPeak = 1.22;
    static constexpr double kPopPeakAt = 0.35;

    explicit CartTitle(QWidget* parent = nullptr);
    // Plays the pop (a pop under way starts again).
    void pop();
    bool popping() const;
    // The scale painted now, and the scale at a point (0..1) of the pop:
    // linear up to the peak at 35 %, linear back to 1.
    double scale() const { return _scale; }
    static double scaleAt(double t);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF contentSize() const;
    QFont _font;
    double _scale = 1.0;
    QVariantAnimation* _anim = nullptr;
};

// One line of text that cross-fades to its new text: the old one fades out
// while the new one fades in.
class CrossFadeText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 220;

    CrossFadeText(const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    QString text() const { return _text; }
    void setText(const QString& text);
    // The part of the fade done (1 when none runs).
    double progress() const { return _t; }
    bool fading() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _colour;
    QString _text;
    QString _previous;
    double _t = 1.0;
    QVariantAnimation* _anim = nullptr;
};
