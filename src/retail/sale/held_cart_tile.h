#pragma once
#include "core/json.h"

#include <QWidget>
#include <functional>

// The tile of one held bill in the finder: its total without decimals and a
// red badge with its number of lines; a tap takes the bill back.
class HeldCartTile : public QWidget {
    Q_OBJECT
public:
    HeldCartTile(const Json& held, bool dark, std::function<void()> onTap, QWidget* parent = nullptr);
    QString totalText() const { return _total; }
    QString badgeText() const { return _badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString _total;
    QString _badge;
    bool _dark;
    std::function<void()> _onTap;
};
