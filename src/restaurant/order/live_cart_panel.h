#pragma once
#include "core/json.h"
#include "look/face_cache.h"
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
class ResPosScreen;
class ResPosScreenModel;

// One chip under a cart line's name: its text, colour and glyph.
struct CartLineChip {
    QString text;
    quint32 colour = 0;
    QString glyph;
    bool operator==(const CartLineChip& o) const { return text == o.text && colour == o.colour && glyph == o.glyph; }
};

namespace livecart {
constexpr quint32 kAccent = 0xFFE5303B;
constexpr quint32 kGreen = 0xFF12B76A;
constexpr quint32 kAmber = 0xFFE08700;
constexpr int kHeaderHeight = 46;
constexpr int kWidth = 380;

QColor ink(bool dark);
QColor muted(bool dark);
QColor darkened(QColor c, double by);

// The variant shown for a line ("variant", else "size"), empty for the
// stand-in values "base", "standalone" and "combo deal".
QString shownVariant(const Json& line);
// The note chips of a notes text: "no …" without, "extra …" extra, else a note.
QList<CartLineChip> _extraChips(const QString& notes);
// A line's chips in order: variant, kitchen, notes.
QList<CartLineChip> chipsOf(const Json& line);
// The header colour of a ticket: its channel's brand colour, else the accent red.
quint32 headerColour(const QString& ticket);
// The header glyph of a ticket: the channel's, else by its name.
QString headerGlyph(const QString& ticket);
// "Next order": the next free ticket becomes selected with its customer;
// nothing is saved or sent, the old ticket keeps its lines.
void nextOrder(ResPosScreenModel& model);
}  // namespace livecart

// The live cart beside the menu in the wide layout: a header in the ticket's
// colour (glyph, name, swap and next-order buttons, item count), the lines with
// their steppers, chips and editors, and the footer, which scrolls within its
// height limit so the lines and PLACE ORDER stay on a short screen.
class LiveCartPanel : public QWidget {
    Q_OBJECT
public:
    LiveCartPanel(ResPosScreen& screen, QWidget* parent = nullptr);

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

    ResPosScreen& _screen;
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
