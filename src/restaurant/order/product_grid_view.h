#pragma once
#include "core/json.h"
#include "look/tap_area.h"
#include "restaurant/order/pos_product_card.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QVector>

class QTimer;

// The menu grid: the main list, then, when there are cross-category hits, an
// "OTHER MATCHES" row and a second grid. Only the cards in view are painted;
// a new filter only swaps two lists of positions and repaints, so typing in a
// menu of thousands never builds widgets.
class ProductGridView : public look::EveryTapCounts<QAbstractScrollArea> {
    Q_OBJECT
public:
    struct Data {
        const Json* products = nullptr;  // the menu; positions below index it
        int version = 0;                 // of the menu (a reload with the same size differs)
        QVector<int> main, others;
        QHash<QString, qint64> quantities;  // product id text -> quantity in the ticket
        bool dark = false, compact = false;
        double nameSize = 12, priceSize = 13;
        double bottomMargin = 20;
    };

    explicit ProductGridView(QWidget* parent = nullptr);

    // A new filter result or quantities; back to the top when `toTop`.
    void setData(Data data, bool toTop);
    const Data& data() const { return _d; }
    // While the grid shows nothing yet: draws the cards of `d.main` ahead,
    // one a turn, with their pictures, so the first result shown (the first
    // key of a dish search) finds their faces drawn; it also makes the grid's
    // own picture. Changes nothing shown; showing data stops it.
    // `area`: the grid's size once shown (hidden in its stack, it has none yet).
    void prepare(Data d, const QSize& area);
    // While hidden in its stack (which sizes only the page shown): takes the
    // size it will show at now, so the data set before it shows is laid out
    // (scroll bar included) and painted once, not first at a stale size.
    void sizeWhileHidden(const QSize& area);
    // Whether prepare() has drawn all its cards.
    bool prepared() const { return _preparedAll; }

    int columns() const;
    // Cell rectangles in viewport coordinates for a position in the lists.
    QRectF cellRect(bool others, int indexInList) const;
    // Where the main list's card at `indexInList` paints its category, in viewport coordinates.
    QRectF subtitleRect(int indexInList) const;
    // The rectangle of the card of a product id on screen (global), if painted.
    std::optional<QRectF> globalRectOf(const QString& id) const;
    double contentHeight() const;
    bool hasOtherMatches() const { return !_d.others.isEmpty(); }
    // The grid keeps what it painted and paints a card again only when it
    // changed; this paints every card again at the next paint.
    void invalidateAll();

Q_SIGNALS:
    // A tap on the card (add) or its plus, with the card's global rectangle and tint.
    void addRequested(int position, const QRectF& origin, quint32 tint);
    void minusRequested(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    struct Layout {
        int cols = 2;
        double side = 16, gap = 14, top = 14, cellW = 0, cellH = 0;
        double mainH = 0, captionH = 0;
    };
    // A value eased from `from` to `to` over the raise time; at rest it is the
    // card's own resting value.
    struct Tween {
        qint64 start = -1;
        double from = 0, to = 0;
    };
    struct Anim {
        qint64 pulseStart = -1, popStart = -1, zoomStart = -1;
        bool zoomIn = false;
        Tween raise, inCart, hoverLine;
        // The time the ticket's change started these; they are moved to the
        // card's first frame, so that frame shows their start.
        qint64 startedBeforePaint = -1;
    };
    Layout layout() const;
    // The layout in a viewport of this size.
    Layout layout(const QSize& port) const;
    void relayout();
    // The list and index at a viewport point.
    std::optional<std::pair<bool, int>> cellAt(const QPointF& pos) const;
    int positionOf(bool others, int index) const { return others ? _d.others[index] : _d.main[index]; }
    PosProductCard::Config configFor(int position) const;
    const ProductCardInfo& infoFor(int position) const;
    const QPixmap* pictureFor(int position, int width) const;
    PosProductCard::Looks looksFor(const QString& id, bool hover, qint64 quantity, qint64 now) const;
    // Moves the animations a ticket change started to this first frame.
    void startOnFirstFrame(const QString& id, qint64 now);
    // Room around a card for its pulse, lift, glow and shadow.
    double cardMargin() const;
    // Eases the lift, outline and glow of a card whose hover or ticket state
    // changes from (wasHover, wasInCart) to (hover, inCart).
    void retarget(const QString& id, bool wasHover, bool wasInCart, bool hover, bool inCart);
    QString idAt(const std::optional<std::pair<bool, int>>& cell) const;
    // Repaints the cards in view whose product id is among these.
    void updateCards(const QSet<QString>& ids);
    void startTicking();
    void invalidate(const QRect& r);
    void paintCards(QPainter& p, const QRegion& dirty);

    Data _d;
    Layout _layout;
    mutable QHash<int, ProductCardInfo> _infos;  // by position, for the menu shown
    const Json* _infosOf = nullptr;
    int _infosSize = -1, _infosVersion = -1;
    mutable QHash<QString, QPixmap> _pictures;  // id|width -> decoded picture (null: none)
    mutable QHash<QString, int> _pictureTries;  // url -> downloads started for it
    QTimer* _pictureRetry;
    QHash<QString, Anim> _anims;
    QElapsedTimer _clock;
    QTimer* _ticker;
    QTimer* _prepareTimer;
    Data _prepared;  // what prepare() still draws, from _preparedNext
    QSize _preparedArea;
    Data _preparedSource;  // what prepare() was given, drawn again when pictures come
    void prepareAgain();
    int _preparedNext = 0;
    bool _preparedAll = false;
    void prepareNext();
    // The cards' records and pictures are kept while the menu stays the same.
    void keepInfosFor(const Data& data);
    std::optional<std::pair<bool, int>> _hover, _pressed;
    // What the cards last painted, and the parts of it out of date: a paint
    // asked for by something passing over the grid (the add-to-cart flight)
    // is copied from here instead of painting cards again.
    QImage _layer;
    QRegion _layerStale;
};
