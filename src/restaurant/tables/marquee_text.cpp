#include "restaurant/tables/marquee_text.h"

#include "look/loop_clock.h"
#include "look/metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

static_assert(MarqueeText::kTickMs % LoopClock::kBeatMs == 0, "the steps fall on the common beat");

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
    if (backdrop.cacheKey() == _backdrop.cacheKey())
        return;
    _backdrop = backdrop;
    fitBackdrop();
    update();
}

void MarqueeText::fitBackdrop()
{
    const qreal dpr = devicePixelRatioF();
    _backdropFits = !_backdrop.isNull() && _backdrop.size() == size() * dpr && _backdrop.devicePixelRatio() == dpr;
    setAttribute(Qt::WA_OpaquePaintEvent, _backdropFits);
}

void MarqueeText::measure()
{
    const QFontMetricsF fm(_font);
    _textWidth = fm.horizontalAdvance(_text);
    _lineHeight = fm.height();
    _line.setText(_text);
    _line.setTextFormat(Qt::PlainText);
    _line.setPerformanceHint(QStaticText::AggressiveCaching);
    _line.prepare(QTransform(), _font);
}

bool MarqueeText::isScrolling() const { return textWidth() > width(); }

bool MarqueeText::timerRunning() const { return _clock->isRunning(); }

double MarqueeText::scrollRange() const
{
    if (!isScrolling())
        return 0;
    return std::max(0.0, textWidth() + look::dp(kTrailing) - width());
}

QSize MarqueeText::sizeHint() const { return QSize(int(textWidth()) + 1, _boxHeight); }

void MarqueeText::_startScrollLoop()
{
    _clock->pause();
    ++_pauseGen;
    if (!isVisible())
        return;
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
    const double range = scrollRange();
    const double next = _offset + look::dp(kStep);
    if (next >= range) {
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
    const double drawn = drawnOffset();
    _offset = next;
    if (drawnOffset() != drawn)
        update();
}

double MarqueeText::drawnOffset() const
{
    const qreal dpr = devicePixelRatioF();
    return std::round(_offset * dpr) / dpr;
}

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
    p.setClipRect(rect());
    p.drawStaticText(QPointF(-drawnOffset(), (height() - _lineHeight) / 2), _line);
}

void MarqueeText::resizeEvent(QResizeEvent*)
{
    fitBackdrop();
    // Keeps the offset: a parent's rebuild does not send the text back.
    if (!_clock->isRunning())
        _startScrollLoop();
}

void MarqueeText::hideEvent(QHideEvent*)
{
    _clock->pause();
    ++_pauseGen;
}

void MarqueeText::showEvent(QShowEvent*) { _startScrollLoop(); }
