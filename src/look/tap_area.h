#pragma once
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace look {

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
