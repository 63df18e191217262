#pragma once
#include "core/json.h"

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class CartItemThumb;

// One line of the live cart: the stepper, the picture, the name with its chips
// and combo parts, the amount (and the unit price when there are several), and
// delete. The row stays while its line does and sets again only what changed,
// so a tap that raises one line repaints that line alone. The face is washed
// in red while the line is highlighted; the wash fades over 300 ms.
class CartLineRow : public QWidget {
    Q_OBJECT
public:
    enum class Action { Notes, Price, Minus, Plus, Remove };
    // `act` is called with the row's place in the ticket. `dark` is fixed for
    // the row's life: a change of look makes new rows.
    CartLineRow(std::function<void(int, Action)> act, bool dark, QWidget* parent = nullptr);

    void setIndex(int index) { _index = index; }
    int index() const { return _index; }
    // Shows `line`; nothing is set again when it and `flash` are as shown.
    void showLine(const Json& line, bool flash);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setFlash(bool on);

    std::function<void(int, Action)> _act;
    bool _dark;
    int _index = 0;
    Json _line;  // the line as shown
    bool _shown = false;
    bool _flash = false;
    void paintFace(QPainter& p, double t);

    double _t = 0;  // the wash, 0 (off) to 1 (on)
    QVariantAnimation* _wash = nullptr;
    QHBoxLayout* _row;
    QVBoxLayout* _mainCol;
    QLabel* _qty;
    CartItemThumb* _thumb = nullptr;
    QString _thumbId;
    QLabel* _name;
    QWidget* _chips = nullptr;
    QWidget* _combo = nullptr;
    QLabel* _amount;
    QLabel* _each;
};
