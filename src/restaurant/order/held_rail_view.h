#pragma once
#include "restaurant/order/rail_strip.h"
#include "core/json.h"

#include <QAbstractButton>
#include <QWidget>

class HeldCarts;
class ResPosScreenState;

// One held cart: the ticket name, the customer, the total, "KOT SENT" when
// the server says so, and a red badge with the item count; orange outline.
class HeldCartCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kWidth = 160;
    HeldCartCard(const Json& held, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString customerText() const { return _customer; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _customer, _total;
    qint64 _count;
    bool _kotSent, _dark;
};

// The held-carts rail: newest first; a tap restores the cart. It takes no
// space while nothing is held.
class HeldRailView : public QWidget {
    Q_OBJECT
public:
    HeldRailView(ResPosScreenState& state, HeldCarts& held, QWidget* parent = nullptr);
    void refresh();
    // The cards shown, left to right.
    QList<HeldCartCard*> cards() const;

private:
    ResPosScreenState& s;
    HeldCarts& _held;
    RailStrip _lane;
};
