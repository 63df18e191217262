#pragma once
#include "core/json.h"

#include <QWidget>
#include <functional>

class QLabel;
class CartItemThumb;
class QHBoxLayout;

// One line of the live cart: picture, "<qty> × <name> (<variant>)", its notes,
// the amount, and minus, plus and delete. A row stays while its place in the
// ticket is filled and only what changed in the line is set again, so a tap
// that raises one line repaints that line alone.
class CartLineRow : public QWidget {
    Q_OBJECT
public:
    enum class Action { Notes, Price, Minus, Plus, Remove };
    // `act` is called with the row's place in the ticket.
    CartLineRow(int index, std::function<void(int, Action)> act, QWidget* parent = nullptr);
    void showLine(const Json& line, bool flash, bool dark);

private:
    int _index;
    QHBoxLayout* _row;
    CartItemThumb* _thumb = nullptr;
    QLabel *_name, *_notes, *_amount;
    QString _thumbId;
    int _shown = -1;  // the theme the colours were set for (-1: none)
    int _flash = -1;
};
