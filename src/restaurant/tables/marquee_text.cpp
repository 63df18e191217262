/*
 * Shows a line of text that scrolls sideways when it is wider than its box. Each clock tick runs
 * step(), which advances `_offset`, and paintEvent() copies a ready-made picture of the line at
 * that offset, rounded to device pixels. At the end of the run the clock stops and two single-shot
 * timers lead back to the start. `_pauseGen` ties those timers to the run that set them: whatever
 * restarts or hides the line raises it, and an older timer then does nothing. measure() must
 * follow a change of text before the scroll range is read.
 */
#include "restaurant/tables/marquee_text.h"

#include "look/loop_clock.h"
#include "look/metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

// The constructor divides these two as integers, so a remainder would be dropped and the steps
// would come at another interval than kTickMs.
static_assert(MarqueeText::kTickMs % LoopClock::kBeatMs == 0, "the steps fall on the common beat");

// The clock is not started here; showEvent() does that. Mouse events pass through to the widget
// beneath, so a tap on the line still reaches its card.
MarqueeText::MarqueeText(const QString& text, const QFont& font, const QColor& colour, int boxHeight, QWidget* parent)
    : QWidget(parent), _text(text), _font(font), _colour(colour), _boxHeight(boxHeight),
      _clock(new LoopClock(this, kTickMs / LoopClock::kBeatMs))
{
    measure();
    connect(_clock, &LoopClock::ticked, this, &MarqueeText::step);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarqueeText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    measure();
    // A shorter text may leave the offset past its new end. With an offset of 70 and a new range
    // of 30 it becomes 30, and with a text that fits it becomes 0.
    _offset = std::min(_offset, scrollRange());
    _startScrollLoop();
    update();
}

void MarqueeText::setColour(const QColor& colour)
{
    if (colour != _colour) {
        _colour = colour;
        update();
    }
}

void MarqueeText::setBackdrop(const QPixmap& backdrop)
{
    // The key tells whether it is the same pixmap, not whether the pixels are equal: an equal
    // picture drawn anew is still taken over.
    if (backdrop.cacheKey() == _backdrop.cacheKey())
        return;
    _backdrop = backdrop;
    fitBackdrop();
    update();
}

void MarqueeText::fitBackdrop()
{
    const qreal dpr = _dpr = devicePixelRatioF();
    // A 200 by 20 widget at a ratio of 1.5 needs a 300 by 30 picture. The opaque attribute tells
    // Qt to paint nothing beneath, so it is set only when the backdrop covers the whole widget;
    // otherwise old pixels would show through.
    _backdropFits = !_backdrop.isNull() && _backdrop.size() == size() * dpr && _backdrop.devicePixelRatio() == dpr;
    setAttribute(Qt::WA_OpaquePaintEvent, _backdropFits);
}

void MarqueeText::measure()
{
    const QFontMetricsF fm(_font);
    _textWidth = fm.horizontalAdvance(_text);
    _lineHeight = fm.height();
    // linePicture() compares size, ratio and colour but not the text, so a new text of equal width
    // would keep the old picture if it were not dropped here.
    _linePicture = QPixmap();
}

const QPixmap& MarqueeText::linePicture()
{
    const qreal dpr = _dpr;
    const QSize size(int(std::ceil(_textWidth)) + 2, height());
    if (!_linePicture.isNull() && _linePicture.devicePixelRatio() == dpr && _linePicture.size() == size * dpr &&
        _linePictureColour == _colour)
        return _linePicture;
    _linePicture = QPixmap(size * dpr);
    _linePicture.setDevicePixelRatio(dpr);
    _linePicture.fill(Qt::transparent);
    _linePictureColour = _colour;
    QPainter p(&_linePicture);
    p.setFont(_font);
    p.setPen(_colour);
    p.drawText(QPointF(0, (height() - _lineHeight) / 2 + QFontMetricsF(_font).ascent()), _text);
    return _linePicture;
}

bool MarqueeText::isScrolling() const { return textWidth() > width(); }

bool MarqueeText::timerRunning() const { return _clock->isRunning(); }

double MarqueeText::scrollRange() const
{
    if (!isScrolling())
        return 0;
    // A 300 wide text with 24 of trailing space in a 200 wide box gives a range of 124.
    return std::max(0.0, textWidth() + look::dp(kTrailing) - width());
}

QSize MarqueeText::sizeHint() const { return QSize(int(textWidth()) + 1, _boxHeight); }

void MarqueeText::_startScrollLoop()
{
    _clock->pause();
    // Cancels the pause timers still waiting, which would otherwise send the restarted line back
    // to 0.
    ++_pauseGen;
    if (!isVisible())
        return;
    _dpr = devicePixelRatioF();  // asking the widget walks to its screen: once a pass, not every step
    if (scrollRange() > 0)
        _clock->start();
    else
        _offset = 0;
}

void MarqueeText::step()
{
    if (!isVisible()) {
        _clock->pause();
        return;
    }
    // kMovePixels device pixels, on the beats where a line going kStep a beat
    // from the first beat crosses the next step: every line on screen moves in
    // the same frames, and an idle board paints few of them.
    const qreal dpr = _dpr;
    const double perBeat = look::dp(kStep) * dpr / kMovePixels;
    const quint64 beat = LoopClock::beats();
    // With perBeat at 0.6, beats 1 to 5 move 0, 1, 0, 1 and 1 pixels: three in five beats. Beat 0
    // is kept apart because the unsigned `beat - 1` would wrap round.
    const double pixels =
        beat ? kMovePixels * (std::floor(beat * perBeat) - std::floor((beat - 1) * perBeat)) : 0;
    if (pixels <= 0)
        return;
    const double range = scrollRange();
    const double next = _offset + pixels / dpr;
    if (next >= range) {
        // The offset stays at its last value below the range during the pause. Both timers carry
        // the same generation, so a hide, a new text or a restart in either wait ends the cycle
        // there.
        _clock->pause();
        const int gen = ++_pauseGen;
        QPointer<MarqueeText> self(this);
        QTimer::singleShot(kEndPauseMs, this, [this, gen] {
            if (gen != _pauseGen || !isVisible())
                return;
            const bool moved = drawnOffset() != 0;
            _offset = 0;
            if (moved)
                update();
            QTimer::singleShot(kStartPauseMs, this, [this, gen] {
                if (gen == _pauseGen)
                    _startScrollLoop();
            });
        });
        return;
    }
    _offset = next;
    update();
}

// At a ratio of 2 an offset of 10.3 is drawn at 10.5, that is 21 device pixels.
double MarqueeText::drawnOffset() const { return std::round(_offset * _dpr) / _dpr; }

void MarqueeText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_backdropFits)
        p.drawPixmap(0, 0, _backdrop);
    p.setFont(_font);
    p.setPen(_colour);
    if (!isScrolling()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
        return;
    }
    // The line drawn once and copied at whole pixels: a step blits, it does not lay glyphs.
    p.drawPixmap(QPointF(-drawnOffset(), 0), linePicture());
}

void MarqueeText::resizeEvent(QResizeEvent*)
{
    // The backdrop was matched to the former size. A running clock is left alone, as its next step
    // reads the new width.
    fitBackdrop();
    // Keeps the offset: a parent's rebuild does not send the text back.
    if (!_clock->isRunning())
        _startScrollLoop();
}

void MarqueeText::hideEvent(QHideEvent*)
{
    // The offset is kept, so a line shown again goes on from where it was if it still overflows.
    _clock->pause();
    ++_pauseGen;
}

void MarqueeText::showEvent(QShowEvent*) { _startScrollLoop(); }
