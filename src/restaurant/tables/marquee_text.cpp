#include "restaurant/tables/marquee_text.h"

#include "look/metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>

MarqueeText::MarqueeText(const QString& text, const QFont& font, const QColor& colour, int boxHeight, QWidget* parent)
    : QWidget(parent), _text(text), _font(font), _colour(colour), _boxHeight(boxHeight), _timer(new QTimer(this))
{
    _timer->setInterval(kTickMs);
    connect(_timer, &QTimer::timeout, this, &MarqueeText::step);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarqueeText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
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

double MarqueeText::textWidth() const { return QFontMetricsF(_font).horizontalAdvance(_text); }

bool MarqueeText::isScrolling() const { return textWidth() > width(); }

bool MarqueeText::timerRunning() const { return _timer->isActive(); }

double MarqueeText::scrollRange() const
{
    if (!isScrolling())
        return 0;
    return std::max(0.0, textWidth() + look::dp(kTrailing) - width());
}

QSize MarqueeText::sizeHint() const { return QSize(int(textWidth()) + 1, _boxHeight); }

void MarqueeText::_startScrollLoop()
{
    _timer->stop();
    ++_pauseGen;
    if (!isVisible())
        return;
    if (scrollRange() > 0)
        _timer->start();
    else
        _offset = 0;
}

void MarqueeText::step()
{
    if (!isVisible()) {
        _timer->stop();
        return;
    }
    const double range = scrollRange();
    const double next = _offset + look::dp(kStep);
    if (next >= range) {
        _timer->stop();
        const int gen = ++_pauseGen;
        QPointer<MarqueeText> self(this);
        QTimer::singleShot(kEndPauseMs, this, [this, gen] {
            if (gen != _pauseGen || !isVisible())
                return;
            _offset = 0;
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

void MarqueeText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(_font);
    p.setPen(_colour);
    if (!isScrolling()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
        return;
    }
    p.setClipRect(rect());
    p.drawText(QRectF(-_offset, 0, textWidth() + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               _text);
}

void MarqueeText::resizeEvent(QResizeEvent*)
{
    // Keeps the offset: a parent's rebuild does not send the text back.
    if (!_timer->isActive())
        _startScrollLoop();
}

void MarqueeText::hideEvent(QHideEvent*)
{
    _timer->stop();
    ++_pauseGen;
}

void MarqueeText::showEvent(QShowEvent*) { _startScrollLoop(); }
