#pragma once
#include "core/json.h"
#include "look/face_cache.h"
#include "restaurant/order/cart_line_look.h"
#include "restaurant/order/cart_line_row.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class BumpPill;
class CartFooterView;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class OrderScreenView;
class ResPosScreenModel;

namespace livecart {
constexpr int kHeaderHeight = 46;
constexpr int kWidth = 380;
}  // namespace livecart

// The live cart beside the menu in the wide layout: a header in the ticket's
// colour (glyph, name, swap and next-order buttons, item count), the lines with
// their steppers, chips and editors, and the footer, which scrolls within its
// height limit so the lines and PLACE ORDER stay on a short screen.
class LiveCartPanel : public QWidget {
    Q_OBJECT
public:
    LiveCartPanel(OrderScreenView& screen, QWidget* parent = nullptr);

    void refresh();

    BumpPill* countPill() const { return _count; }
    QScrollArea* lineScroll() const { return _lineScroll; }
    QScrollArea* footerScroll() const { return _footerScroll; }
    CartFooterView* footer() const { return _footer; }
    QWidget* header() const { return _header; }
    // The header, lines and footer, cut to the face's round left corners.
    QWidget* body() const { return _body; }
    QLabel* title() const { return _title; }
    QToolButton* swapButton() const { return _swap; }
    QToolButton* nextButton() const { return _next; }
    // The row of a line, by its index in the ticket.
    QWidget* row(int index) const;
    int rowCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refreshHeader();
    void refreshLines();
    void fitFooter();
    void styleEmpty(bool dark);
    void lineAction(int index, CartLineRow::Action act);

    OrderScreenView& _screen;
    ResPosScreenModel& m;
    QWidget* _body;
    QWidget* _header;
    QLabel* _title;
    QToolButton* _swap;
    QToolButton* _next;
    BumpPill* _count;
    QScrollArea* _lineScroll;
    QVBoxLayout* _rows;
    QWidget* _empty;
    QScrollArea* _footerScroll;
    CartFooterView* _footer;
    QList<CartLineRow*> _rowList;  // in the lines' order
    QWidget* _placeHost = nullptr;
    look::KeptFace _face;  // the shadow and face at the panel's size and look
    QString _rowLook;      // the theme and scale the rows and empty state were made for
};
