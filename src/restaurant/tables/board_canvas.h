#pragma once
#include "core/json.h"
#include "look/floating_messages.h"
#include "restaurant/tables/model/table_card.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class MarqueeText;
class QScrollArea;
class ResTableManagementScreenState;

// The scrolling page of the table board: held orders, the special-order grid
// and the dine-in sections, each card painted from its facts. Only the cards
// in view are painted; the 1 s tick repaints only badges whose text changed.
class BoardCanvas : public QWidget, public PaintedTapTargets {
    Q_OBJECT
public:
    explicit BoardCanvas(ResTableManagementScreenState* state, QWidget* parent = nullptr);

    // Every card is tapped: floating messages keep off them.
    QList<QRect> tapTargets() const override;

    // Lays the board out again from the state (after `changed`).
    void rebuild();
    // The 1 s repaint: badges whose text changed.
    void tick();
    // The width the layout rules read (the screen's width).
    void setScreenWidth(int width);
    // The part of the canvas in view: address lines outside it rest (hidden, their timers stopped).
    void setVisibleArea(const QRect& area);

    enum class Action { Open, Kot, KitchenDisplay, CompletePickup };
    // One row of a card's column, made when the card is laid out.
    struct Row {
        enum Kind { Icon, Text, Pill, Money, Buttons, Complete, Badge, Address } kind;
        int height = 0;
        QString text, text2;
        QFont font;
        QColor fg, bg;
    };
    struct Card {
        QString key;            // "S_…" / "D_…" (LiveTable::orderKey)
        bool prepared = false;  // facts and rows made (only for cards that were in view or asked for)
        bool narrowForm = false;
        bool special = false;
        int index = 0;  // into the state's list
        TableCard::Facts facts;
        std::optional<QDateTime> bookedAt, kotAt;
        std::optional<QString> address;
        QRect rect;
        QRect badgeRect;
        QString badgeText;
        // When the badge's minutes turn next (ms since the epoch); 0: work it out at the next tick.
        qint64 badgeTurnsMs = 0;
        QRect buttons[3];
        QRect completeRect;
        QRect addressRect;
        bool compact = false;
        std::vector<Row> rows;
        QString signature;  // what the card's picture shows; a new one repaints it
        double scale = 1;
        int contentHeight = 0;
    };
    struct Heading {
        QRect rect;
        QString text, pill, count;
        bool busy = false;
    };

    // What the board shows, every card prepared (tests and the bench).
    const std::vector<Card>& cards();
    // Where a card paints its words (its texts, status word, amount and
    // waiting time), in the canvas's coordinates: what a check of the painted
    // picture reads.
    struct PaintedWord {
        QString text;
        QRect rect;
    };
    QList<PaintedWord> paintedWords(const Card& c) const;
    // Where the first dine-in table lies; none when there is no table.
    std::optional<QRect> firstTableRect() const;
    QStringList headings() const;
    QString emptyNote() const { return _emptyNote; }
    QString specialNote() const { return _specialNote; }
    int specialColumns() const { return _specialColumns; }
    int dineInColumns() const { return _dineColumns; }
    QWidget* heldStrip() const;
    int badgeRepaints() const { return _badgeRepaints; }
    // The look the board was last laid out in.
    bool dark() const { return _dark; }
    // Taps a card's centre (or one of its buttons), as a click would.
    void tapCard(int card, std::optional<Action> button = std::nullopt);

signals:
    void cardActivated(const Json& record, bool special, BoardCanvas::Action action);
    void heldActivated(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutAll();
    void layoutCard(Card& c, bool narrowForm);
    // The card without its waiting-time badge (kept as a picture), or the badge alone (drawn at each paint).
    void paintCard(QPainter& p, const Card& c, bool badgeOnly = false) const;
    static QString signatureOf(const Card& c);
    int hit(const QPoint& pos, std::optional<Action>* button);
    void prepare(Card& c);
    // Follows the clock; true when the badge's text changed (the card's picture is then stale).
    bool refreshBadge(Card& c, const QDateTime& now);
    const Json* recordOf(const Card& c) const;
    void placeHeldStrip(const QRect& r);
    void placeMarquees();
    // The address line of a card: in view it lies over the card, opaque over a
    // piece of the card's picture; out of view it rests.
    void placeMarquee(Card& c);
    // The card's picture, drawn again when its signature changed (then `redrawn` is set).
    const QPixmap& pictureOf(Card& c, bool* redrawn = nullptr);
    // The piece of the card's picture under its address line.
    QPixmap backdropOf(Card& c);

    ResTableManagementScreenState* _state;
    std::vector<Card> _cards;
    std::vector<Heading> _headings;
    QRect _heldTitle, _specialNoteRect, _emptyNoteRect;
    QString _emptyNote, _specialNote;
    int _screenWidth = 0;
    int _specialColumns = 0, _dineColumns = 0;
    int _pressed = -1;
    QString _pressedKey;
    int _badgeRepaints = 0;
    bool _dark = false;
    QScrollArea* _held = nullptr;
    QHash<QString, QPointer<MarqueeText>> _marquees;
    QRect _visibleArea;
    // Each card's picture with the signature it was drawn for: a poll that changes
    // nothing, or changes some cards, redraws only those.
    QHash<QString, std::pair<QString, QPixmap>> _pictures;
    struct Backdrop {
        qint64 picture = 0;
        QRect rect;
        QPixmap pixmap;
    };
    QHash<QString, Backdrop> _backdrops;
    // The frames (shadow, fill, border) of the cards, by size and colours.
    mutable QHash<QString, QPixmap> _frames;
};

// The face a card is painted with: its fill over its opaque base.
QColor boardCardFace(const TableCard::Colours& col, bool dark);
// The ink of a status word ("Pending", "Due", "Paid") on its pale pill over a
// card's face: the status colour, lightened on a dark card and deepened on a
// light one until it reads at 4.5:1.
QColor boardStatusInk(const QColor& status, const QColor& face, bool dark);
