#pragma once
#include "restaurant/order/rail_strip.h"
#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QToolButton;
class ResPosScreenState;
class TicketRail;

// One pill of the ticket rail. An action pill (accent-tinted, with a plus
// sign) opens a new special ticket; a ticket pill selects its ticket, shows
// its item count, a marker when its sale is queued and, for an open order, a
// close button.
class RailPill : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString icon;
        quint32 accent = 0xFFE5303B;
        bool action = false;
        bool selected = false;
        qint64 count = 0;  // shown when above 0
        bool showClear = false;
        bool dark = false;
        QString marker;  // a plain word after the name, e.g. "Sale queued"
        bool operator==(const Look&) const = default;
    };
    RailPill(const QString& text, const Look& look, QWidget* parent = nullptr);
    const Look& look() const { return _look; }
    // Takes a new text and look in place; false (and nothing repainted) when both are as they were.
    bool setLook(const QString& text, const Look& look);
    QToolButton* closeButton() const { return _close; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void applyLook();
    void placeClose();
    QRectF badgeRect() const;
    double markerX() const;
    void paintFace(QPainter& p);

    Look _look;
    QToolButton* _close = nullptr;
};

// The ticket rail: "Delivery", "Pickup" and one action pill per enabled
// channel, a divider, the open orders and then the tables, in a strip that
// scrolls sideways by drag and by mouse wheel. Refreshed from the state: a
// pill whose ticket changed is updated in place, pills come and go with their
// tickets, and a refresh that changes nothing touches nothing.
class TicketRailView : public QWidget {
    Q_OBJECT
public:
    TicketRailView(ResPosScreenState& state, TicketRail& rail, QWidget* parent = nullptr);
    void refresh();
    // Centres the selected ticket's pill (after a choice in the picker).
    void scrollToSelected();
    RailPill* pillFor(const QString& ticket) const;
    // The ticket pills' names, left to right.
    QStringList ticketNames() const;
    QScrollArea* scrollArea() const { return _lane.area; }

Q_SIGNALS:
    // A pill chose a ticket or started one: the typing goes to the dishes next.
    void ticketChosen();

private:
    // After a rebuild: the rail stays where it was, moved only as far as
    // needed to show the selected pill whole.
    void keepSelectedInSight(int before);

    RailPill* makePill(const QString& key, const QString& text, const RailPill::Look& look);
    void layOut(const QList<QWidget*>& order);

    ResPosScreenState& s;
    TicketRail& _rail;
    RailStrip _lane;
    QWidget* _divider = nullptr;
    bool _dividerDark = false;
    double _scale = 0;
    QHash<QString, RailPill*> _pills;  // by "+kind" for an action pill, by name for a ticket pill
    QList<QWidget*> _laidOut;          // the pills and the divider, left to right
};
