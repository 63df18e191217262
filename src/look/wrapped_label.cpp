/*
 * Answers a height query from a four-slot ring while text and font match the last query, and
 * otherwise asks QLabel and overwrites the oldest slot.
 */
#include "look/wrapped_label.h"

#include <QEvent>

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    forget();
}

void WrappedLabel::forget() const
{
    _heights.fill({0, 0});
    _next = 0;
}

int WrappedLabel::heightForWidth(int width) const
{
    // setText is not virtual: the text (and font) asked for last tell a change.
    if (text() != _text || font() != _font) {
        _text = text();
        _font = font();
        forget();
    }
    // Width 0 marks an unused slot, so it is neither looked up nor stored and goes to QLabel every
    // time.
    for (const auto& [w, h] : _heights)
        if (w == width && w != 0)
            return h;
    const int h = QLabel::heightForWidth(width);
    if (width != 0) {
        _heights[size_t(_next)] = {width, h};
        _next = (_next + 1) % int(_heights.size());
    }
    return h;
}

void WrappedLabel::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        forget();
        break;
    default:
        break;
    }
    QLabel::changeEvent(e);
}
