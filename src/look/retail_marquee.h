#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <tuple>

class QVariantAnimation;

// A one-line text that stands still when it fits its width and otherwise
// scrolls sideways in an endless loop: two copies 42 px apart, a 1.4 s pause
// at the start of every pass, faded edges. Under the test harness it is laid
// out the same but never moves.
//
// The widget asks for its text's natural width and may be given less; it
// scrolls when the width it gets is strictly smaller than the text.
class RetailMarquee : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    static constexpr double kGap = 42;     // design px between the two copies
    static constexpr int kPauseMs = 1400;  // rest at the start of every pass
    static constexpr double kSpeed = 38;   // design px per second, every use in the app
    static constexpr double kRestartDelta = 0.5;

    // `font` and `color` fall back to the widget's own font and text colour.
    explicit RetailMarquee(const QString& text = QString(), QWidget* parent = nullptr);
    RetailMarquee(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment = Qt::AlignLeft,
                  QWidget* parent = nullptr);
    ~RetailMarquee() override;

    void setText(const QString& text);
    QString text() const { return _text; }
    void setTextFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);
    // Design px per second (38 unless a caller says otherwise).
    void setSpeed(double designPxPerSecond);

    // The text's natural one-line width and height, in device px.
    QSizeF naturalSize() const;
    // True while the text overflows (two copies, faded edges, clipped).
    bool isScrolling() const { return _scrolling; }
    // True while an animation drives the scroll (never under the test harness);
    // it rests while nothing of the widget is on screen.
    bool isMoving() const;
    // The distance of one pass (text width + gap), 0 when no animation runs.
    double scrollDistance() const { return _distance; }
    // Length of one pass in ms, pause included (0 when not moving).
    int passMs() const;
    // How far the row is moved left at animation value v (0..1) of a pass.
    double offsetAt(double v) const;
    // Times a new animation was made (tests: passes restarted).
    int animationsStarted() const { return _started; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _relayout();
    void _ensureAnimation(double distance);
    void _releaseAnimation();
    QFont _effectiveFont() const;
    QColor _effectiveColor() const;

    QString _text;
    std::optional<QFont> _font;
    std::optional<QColor> _color;
    Qt::Alignment _alignment = Qt::AlignLeft;
    double _speed = kSpeed;
    bool _scrolling = false;
    QPointer<QVariantAnimation> _anim;
    double _distance = 0;
    int _passMs = 0;
    int _started = 0;
    QImage _strip;  // the two copies, drawn once per text, font and colour
    QImage _layer;  // kept between frames
    std::tuple<QString, QString, QRgb> _stripKey;
};
