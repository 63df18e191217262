#pragma once
#include "core/json.h"
#include "look/tap_area.h"
#include "retail/sale/model/retail_search_index.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <functional>

class QTimer;

// The finder's grid of product tiles over a search result. Tiles are painted
// (no widget per tile), and only those in view: a result of 50,000 products
// costs no more to show than one of twelve.
class ProductGrid : public look::EveryTapCounts<QAbstractScrollArea> {
    Q_OBJECT
public:
    struct Look {
        bool dark = false;
        double priceSize = 18.5;
        double minTileWidth = 182;
        double nameSize = 14;
        QColor muted;
        QColor strong;
        double bottomPadding = 18;
    };
    // What the tile of a product shows of the cart.
    struct CartInfo {
        double packs = 0;
        QString summary;
    };
    using CartInfoFn = std::function<CartInfo(const Json& product)>;

    static constexpr double kGap = 12;
    static constexpr int kLongPressMs = 500;

    explicit ProductGrid(QWidget* parent = nullptr);

    void setLook(const Look& look);
    void setCartInfo(CartInfoFn fn) { _cartInfo = std::move(fn); }
    // A new result shown in place (scrolled to the top).
    void setResult(RetailSearchResultPtr result);
    RetailSearchResultPtr result() const { return _result; }
    // The grid comes into view anew: its tiles rise in again as they show
    // (the first 12 staggered by their place).
    void restartEntrance();
    // Tiles still rising in.
    int risingTiles() const;

    // Tiles changed (the cart): repaint what shows.
    void refreshTiles() { viewport()->update(); }
    // Tiles whose look (in the cart, out of stock) is still changing.
    int fadingTiles() const;
    static constexpr int kLookFadeMs = 240;

    // Layout, in device pixels.
    int columns() const;
    static int columnsFor(double availableWidth, double minTileWidth);
    static double tileHeightFor(double nameSize, double priceSize);
    QRectF tileRect(int index) const;
    QRectF minusRect(int index) const;
    // The tile under a point of the viewport, or -1.
    int tileAt(const QPoint& viewportPos) const;
    // Tiles painted by the last paint.
    int paintedTiles() const { return _painted; }
    // Tiles drawn from a kept face, since the grid was made.
    int reusedTiles() const { return _reused; }
    // Bytes of the kept tile faces, and their bound (about a screenful and a
    // half of tiles, never fewer than a dozen).
    qint64 keptFaceBytes() const { return qint64(_faces.totalCost()) * 1024; }
    qint64 keptFaceLimit() const { return qint64(_faces.maxCost()) * 1024; }
    // Tiles of the last paint shown stretched from another tile size, or
    // left for the next frame: another paint follows.
    int stretchedTiles() const { return _stretched; }
    // New faces drawn per paint while others can stand in stretched.
    static constexpr int kNewFacesPerPaint = 4;

    // Texts of one tile, for tests and the painter.
    struct TileText {
        QString sku, unitTag, name, stock, looseNote, price, per, loosePrice, cartBadge;
        bool outOfStock = false, inCart = false, overStock = false;
        bool operator==(const TileText&) const = default;
    };
    TileText tileText(int index) const;

Q_SIGNALS:
    void tapped(const Json& product, const QRect& tileGlobalRect);
    void longPressed(const Json& product, const QRect& tileGlobalRect);
    void minusTapped(const Json& product);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // The tile's frame: what changes between in the cart, out of stock and plain.
    struct Deco {
        QColor fill, border, glow;
        double borderWidth = 1.2;
        double opacity = 1.0;
        static Deco of(const TileText& t, bool dark);
        static Deco mix(const Deco& a, const Deco& b, double t);
    };
    void _relayout();
    void _drawTile(QPainter& p, int index, const QRectF& r);
    // A kept face with the tile's texts (of any size).
    bool _hasFace(int index) const;
    // The tile's box, glow and border; its texts on a kept frame of that look, if given.
    void _paintFrame(QPainter& p, const QRectF& r, const Deco& deco) const;
    const QPixmap& _frameOf(const Deco& deco, int key, const QSize& size, qreal dpr);
    void _paintTile(QPainter& p, const TileText& t, const QRectF& r, const Deco& deco, const QPixmap* frame);
    void _tick();
    QRect _globalRect(int index) const;

    Look _look;
    RetailSearchResultPtr _result;
    CartInfoFn _cartInfo;
    QTimer* _longPress;
    int _pressed = -1;
    bool _pressOnMinus = false;
    bool _longFired = false;
    int _painted = 0;
    int _reused = 0;
    // When each tile first showed (ms on _clock), by its place; -1 not yet.
    std::vector<qint64> _shownAt;
    QElapsedTimer _clock;
    QTimer* _riseTick;
    struct Face {
        QPixmap pixmap;
        QSize size;
        qreal dpr;
        TileText text;
    };
    QCache<int, Face> _faces{12 * 1024};  // by catalogue index; costs in KiB
    // The tile size of the last paint, whether the paint before had the same,
    // and how many faces this paint drew anew.
    QSize _lastTileSize;
    bool _tileSizeHeld = false;
    int _newFaces = 0;
    int _stretched = 0;
    struct Frame {
        int key;
        QSize size;
        qreal dpr;
        QPixmap pixmap;
    };
    std::vector<Frame> _frames;
    // The look each shown tile last had, and its fade from the one before.
    struct LookState {
        int key = 0;
        Deco from;
        qint64 fadeFrom = -1;  // ms on _clock; -1 at rest
        int paint = 0;         // the last paint that showed the tile
    };
    QHash<int, LookState> _looks;  // by catalogue index
    int _paintSerial = 0;
    QString _facesFont;
    double _facesScale = 0;
};
