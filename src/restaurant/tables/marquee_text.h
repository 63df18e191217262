#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

class LoopClock;

// One line of text: centred and still when it fits, else it creeps left
// 0.6 px every 50 ms, stops short of its end, waits 1 s, jumps back, waits
// 0.8 s and goes again. A new text or width keeps the current offset. Its
// steps come on the common beat of the looping decorations, so the address
// lines of a board move in one frame. The line moves by whole device pixels,
// on the beats where 0.6 px a beat reaches the next one, the same beats for
// every line: about 12 frames a second, not 20, however many lines scroll.
class MarqueeText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;
    static constexpr double kStep = 0.6;
    static constexpr int kMovePixels = 1;  // device pixels a frame moves the line
    static constexpr double kTrailing = 24;
    static constexpr int kEndPauseMs = 1000;
    static constexpr int kStartPauseMs = 800;

    MarqueeText(const QString& text, const QFont& font, const QColor& colour, int boxHeight, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColour(const QColor& colour);
    // What lies under the line, at its size (device pixels): with it the line
    // paints opaque, so a step repaints the line alone, not the card and page
    // beneath. A null picture, or one of another size, paints see-through.
    void setBackdrop(const QPixmap& backdrop);
    bool hasBackdrop() const { return _backdropFits; }
    QString text() const { return _text; }
    bool isScrolling() const;
    bool timerRunning() const;
    double offset() const { return _offset; }
    // The offset the line is drawn at: whole device pixels.
    double drawnOffset() const;
    // Content width (text + trailing space) less the box width; 0 when the text fits.
    double scrollRange() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _startScrollLoop();
    void step();
    double textWidth() const { return _textWidth; }
    void measure();
    const QPixmap& linePicture();
    void fitBackdrop();

    QString _text;
    QFont _font;
    QColor _colour;
    int _boxHeight;
    // Measured once per text, drawn once per text, colour and height.
    double _textWidth = 0, _lineHeight = 0;
    QPixmap _linePicture;
    QColor _linePictureColour;
    QPixmap _backdrop;
    bool _backdropFits = false;
    double _offset = 0;
    qreal _dpr = 1;
    LoopClock* _clock;
    int _pauseGen = 0;
};
