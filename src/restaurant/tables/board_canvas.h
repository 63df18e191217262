#pragma once
#include "core/json.h"
#include "restaurant/tables/model/table_card.h"

#include <QHash>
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
class BoardCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BoardCanvas(ResTableManagementScreenState* state, QWidget* parent = nullptr);

    // Lays the board out again from the state (after `changed`).
    void rebuild();
    // The 1 s repaint: badges whose text changed.
    void tick();
    // The width the layout rules read (the screen's width).
    void setScreenWidth(int width);

    enum class Action { Open, Kot, KitchenDisplay, CompletePickup };
    struct Card {
        bool special = false;
        int index = 0;  // into the state's list
        TableCard::Facts facts;
        std::optional<QDateTime> bookedAt, kotAt;
        std::optional<QString> address;
        QRect rect;
        QRect badgeRect;
        QString badgeText;
        QRect buttons[3];
        QRect completeRect;
        QRect addressRect;
        bool compact = false;
        double scale = 1;
        int contentHeight = 0;
    };
    struct Heading {
        QRect rect;
        QString text, pill, count;
        bool busy = false;
    };

    // What the board shows, for tests and the bench.
    const std::vector<Card>& cards() const { return _cards; }
    QStringList headings() const;
    QString emptyNote() const { return _emptyNote; }
    QString specialNote() const { return _specialNote; }
    int specialColumns() const { return _specialColumns; }
    int dineInColumns() const { return _dineColumns; }
    QWidget* heldStrip() const;
    int badgeRepaints() const { return _badgeRepaints; }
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
    void paintCard(QPainter& p, const Card& c) const;
    int hit(const QPoint& pos, std::optional<Action>* button) const;
    const Json* recordOf(const Card& c) const;
    void placeHeldStrip(const QRect& r);
    void placeMarquees();

    ResTableManagementScreenState* _state;
    std::vector<Card> _cards;
    std::vector<Heading> _headings;
    QRect _heldTitle, _specialNoteRect, _emptyNoteRect;
    QString _emptyNote, _specialNote;
    int _screenWidth = 0;
    int _specialColumns = 0, _dineColumns = 0;
    int _pressed = -1;
    int _badgeRepaints = 0;
    bool _dark = false;
    QScrollArea* _held = nullptr;
    QHash<QString, QPointer<MarqueeText>> _marquees;
};
