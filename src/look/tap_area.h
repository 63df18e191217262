#pragma once
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace look {

// A control on which every tap counts, however fast: Qt hands a quick second
// press to a widget as a double-click instead of a press (a scroll area drops
// it); here it is a press like any other.
template <class Base> class EveryTapCounts : public Base {
public:
    using Base::Base;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override { this->mousePressEvent(e); }
};

// A block that answers a left-button tap anywhere on it (released inside).
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap)
            _tap();
    }

private:
    std::function<void()> _tap;
};

}  // namespace look
