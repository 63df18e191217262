/*
 * Paints product tiles straight onto the viewport of a scroll area, without a widget per tile.
 * setResult and setLook feed _relayout, which sets the scroll range; painting and mouse handling
 * both work from tileRect, in content coordinates that leave the scroll position out. A paint
 * composes each visible tile's text, draws it from a kept picture where one fits, and runs
 * rise-ins and fades on a shared clock and timer. Pictures are kept by a product's place in the
 * source list, so they survive a new search in the same list. Presses end in signals that carry
 * the product.
 */
#include "retail/sale/product_grid.h"

#include "core/colour.h"
#include "core/money.h"
#include "core/product_units.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_font.h"
#include "look/retail_rise_in.h"
#include "look/shadow.h"
#include "retail/sale/model/retail_cart_line.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {
constexpr quint32 kAccent = 0xFF10B981;
constexpr quint32 kDeep = 0xFF047857;
constexpr quint32 kProductGridRed = 0xFFDC2626;
constexpr quint32 kProductGridAmber = 0xFFD97706;
constexpr double kTopPad = 4;
// Room around a tile's face for the glow of a tile in the cart.
constexpr double kGlowRoom = 10;
BoxShadow glowShadow(const QColor& c) { return BoxShadow{c, QPointF(0, look::dp(3)), look::dp(6), -look::dp(1)}; }
QColor mixColour(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
// One bit per state: 1 for in the cart, 2 for out of stock, 3 for both. _drawTile reads the bits
// back to rebuild the former look, and adds 4 for the dark look when it asks for a frame.
int lookKey(const ProductGrid::TileText& t) { return (t.inCart ? 1 : 0) | (t.outOfStock ? 2 : 0); }
// A pixmap drawn in bands of fewer device rows than Qt's raster engine hands
// to its thread pool: for a copy the hand-offs cost more than the pixels,
// and on a busy machine they wait.
void bandedPixmap(QPainter& p, const QPointF& at, const QPixmap& pixmap)
{
    const qreal dpr = pixmap.devicePixelRatio();
    const int band = 64;
    // A pixmap 200 rows high is drawn in bands of 64, 64, 64 and 8 rows. Positions are divided by
    // the pixel ratio, because the painter counts in logical pixels and the source in device
    // pixels.
    for (int y = 0; y < pixmap.height(); y += band) {
        const int h = std::min(band, pixmap.height() - y);
        p.drawPixmap(QRectF(at.x(), at.y() + y / dpr, pixmap.width() / dpr, h / dpr), pixmap,
                     QRectF(0, y, pixmap.width(), h));
    }
}
}  // namespace

// Turns a tile's state into its colours. Being in the cart decides fill, border and glow before
// being out of stock does, but the opacity of 0.62 applies in both cases.
ProductGrid::Deco ProductGrid::Deco::of(const TileText& t, bool dark)
{
    Deco d;
    d.fill = dark ? QColor(255, 255, 255, 16) : QColor(255, 255, 255, 200);
    d.border = dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 26);
    // Green with opacity 0 instead of no colour, so that a fade into the cart changes the glow's
    // opacity and not its hue.
    d.glow = QColor(16, 185, 129, 0);
    if (t.inCart) {
        d.fill = dark ? QColor(16, 185, 129, 40) : QColor(236, 253, 245, 235);
        d.border = QColor::fromRgba(kAccent);
        d.borderWidth = 2;
        d.glow = QColor(16, 185, 129, dark ? 110 : 80);
    } else if (t.outOfStock) {
        d.border = colour::withOpacity(kProductGridRed, 0.45);
    }
    d.opacity = t.outOfStock ? 0.62 : 1.0;
    return d;
}

// At t = 0 the result is a, at t = 1 it is b. Halfway from in stock to out of stock the opacity is
// 1 - 0.38 / 2 = 0.81.
ProductGrid::Deco ProductGrid::Deco::mix(const Deco& a, const Deco& b, double t)
{
    Deco d;
    d.fill = mixColour(a.fill, b.fill, t);
    d.border = mixColour(a.border, b.border, t);
    d.glow = mixColour(a.glow, b.glow, t);
    d.borderWidth = a.borderWidth + (b.borderWidth - a.borderWidth) * t;
    d.opacity = a.opacity + (b.opacity - a.opacity) * t;
    return d;
}

ProductGrid::ProductGrid(QWidget* parent)
    : EveryTapCounts(parent), _longPress(new QTimer(this)), _riseTick(new QTimer(this))
{
    // Started once and not reset: the start times of rises and fades are readings of this clock
    // and would lose their meaning.
    _clock.start();
    // About sixty ticks a second while something moves. Painting starts the timer and _tick stops
    // it, so a grid at rest has no timer running.
    _riseTick->setInterval(16);
    connect(_riseTick, &QTimer::timeout, this, &ProductGrid::_tick);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events come only with a button held, and the cursor would not change
    // on hovering.
    viewport()->setMouseTracking(true);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        // The press may have ended or the result may have been replaced since the timer started,
        // and holding the minus button is not a long press on the tile.
        if (_pressed < 0 || _pressOnMinus || !_result || _pressed >= _result->size())
            return;
        _longFired = true;
        Q_EMIT longPressed(_result->at(_pressed), _globalRect(_pressed));
    });
    // The tiles are painted and not child widgets, so a new scroll position shows only after a
    // repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

// Faces and frames are dropped if anything that is painted into them differs. The bottom padding
// is left out of the comparison because it affects the scroll range alone.
void ProductGrid::setLook(const Look& look)
{
    const bool same = look.dark == _look.dark && look.priceSize == _look.priceSize &&
        look.minTileWidth == _look.minTileWidth && look.nameSize == _look.nameSize && look.muted == _look.muted &&
        look.strong == _look.strong;
    _look = look;
    if (!same) {
        _faces.clear();
        _frames.clear();
    }
    _relayout();
}

void ProductGrid::setResult(RetailSearchResultPtr result)
{
    // Faces are kept by place in the list: another list (or none) drops them.
    if ((result ? result->source : nullptr) != (_result ? _result->source : nullptr)) {
        _faces.clear();
        _looks.clear();
    }
    _result = std::move(result);
    // The pressed index belongs to the old list and could name another product in the new one, so
    // press and long press are given up.
    _pressed = -1;
    _longPress->stop();
    _relayout();
    verticalScrollBar()->setValue(0);
}

// Forgets when each place was first shown, so the visible tiles rise in again at the next paint.
// setResult leaves these times alone, which keeps tiles still while someone types.
void ProductGrid::restartEntrance()
{
    _shownAt.clear();
    viewport()->update();
}

int ProductGrid::risingTiles() const
{
    const qint64 now = _clock.elapsed();
    int n = 0;
    // A negative time means the place has not been shown yet. The first twelve places have their
    // own index in the stagger, while later ones count as index 0 and start without a further
    // delay, just as in paintEvent.
    for (size_t i = 0; i < _shownAt.size(); ++i)
        if (_shownAt[i] >= 0 && now - _shownAt[i] < RetailRiseIn::totalMs(i < 12 ? int(i) : 0))
            ++n;
    return n;
}

int ProductGrid::fadingTiles() const
{
    const qint64 now = _clock.elapsed();
    int n = 0;
    for (const LookState& l : _looks)
        if (l.fadeFrom >= 0 && now - l.fadeFrom < kLookFadeMs)
            ++n;
    return n;
}

void ProductGrid::_tick()
{
    // The repaint below also follows the stop: this last one draws the tiles in their final state,
    // from their kept faces.
    if (risingTiles() == 0 && fadingTiles() == 0)
        _riseTick->stop();
    viewport()->update();
}

// As many columns as fit, held between 2 and 8. A width of 1000 with a minimum of 182 gives 5.49,
// so 5; a width of 300 gives 1, raised to 2. A minimum of 0 or less would divide badly and gives
// 2.
int ProductGrid::columnsFor(double availableWidth, double minTileWidth)
{
    const int n = minTileWidth > 0 ? int(std::floor(availableWidth / minTileWidth)) : 2;
    return std::clamp(n, 2, 8);
}

// Two name lines, one price line and 117 for the rest. With a name size of 14 and a price size of
// 18.5 that is 36.6 + 20.35 + 117 = 173.95. The name part must match the line height in
// _paintTile.
double ProductGrid::tileHeightFor(double nameSize, double priceSize)
{
    return 2 * 1.22 * (nameSize + 1) + 1.1 * priceSize + 117;
}

int ProductGrid::columns() const { return columnsFor(look::logical(viewport()->width()), _look.minTileWidth); }

// Content coordinates: callers take the scroll position off or add it to the point they test. With
// 5 columns, index 7 lies in row 1, column 2. The columns share the width left by the gaps between
// them, so the last one ends at the viewport's edge.
QRectF ProductGrid::tileRect(int index) const
{
    const int cols = columns();
    const double gap = look::dp(kGap);
    const double w = (viewport()->width() - gap * (cols - 1)) / cols;
    const double h = look::dp(tileHeightFor(_look.nameSize, _look.priceSize));
    const int row = index / cols, col = index % cols;
    return QRectF(col * (w + gap), look::dp(kTopPad) + row * (h + gap), w, h);
}

// The touch area of the minus button, computed with the same numbers _paintTile uses to draw it;
// the two have to change together.
QRectF ProductGrid::minusRect(int index) const
{
    const QRectF r = tileRect(index);
    const double s = look::dp(30);
    return QRectF(r.right() - look::dp(12) - s, r.bottom() - look::dp(12) - s, s, s);
}

void ProductGrid::_relayout()
{
    const int n = _result ? _result->size() : 0;
    const int cols = columns();
    // Rounds up: 11 tiles in 5 columns give 15 / 5 = 3 rows, and no tiles give 4 / 5 = 0. With 0
    // rows the gap count below is held at 0 instead of -1.
    const int rows = (n + cols - 1) / cols;
    const double h = look::dp(tileHeightFor(_look.nameSize, _look.priceSize));
    const double total =
        look::dp(kTopPad) + rows * h + std::max(0, rows - 1) * look::dp(kGap) + look::dp(_look.bottomPadding);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(look::dpi(40));
    // The range is set before setResult scrolls to the top, and a list shorter than the viewport
    // gets a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
    viewport()->update();
}

void ProductGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    _relayout();
}

// Works out the row from the height and then tests the tiles of that row. A point in a gap, above
// the first row or past the last tile gives -1.
int ProductGrid::tileAt(const QPoint& pos) const
{
    if (!_result)
        return -1;
    const QPointF p(pos.x(), pos.y() + verticalScrollBar()->value());
    const int cols = columns();
    const double gap = look::dp(kGap);
    const double h = look::dp(tileHeightFor(_look.nameSize, _look.priceSize));
    const int row = int(std::floor((p.y() - look::dp(kTopPad)) / (h + gap)));
    if (row < 0)
        return -1;
    for (int c = 0; c < cols; ++c) {
        const int i = row * cols + c;
        if (i < _result->size() && tileRect(i).contains(p))
            return i;
    }
    return -1;
}

// Where the tile stands on the screen now, with the scroll position taken off. The receiver of a
// tap gets this rectangle along with the product.
QRect ProductGrid::_globalRect(int index) const
{
    QRectF r = tileRect(index).translated(0, -verticalScrollBar()->value());
    return QRect(viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
}

// Gathers everything about a product that its tile shows. A kept face is reused only if this
// compares equal, so whatever _paintTile draws from the product or the cart has to come through
// here. An index outside the result gives an empty text.
ProductGrid::TileText ProductGrid::tileText(int index) const
{
    TileText t;
    if (!_result || index < 0 || index >= _result->size())
        return t;
    const Json& p = _result->at(index);
    const Json& type = json::member(p, "unit_type");
    const double stock = retail_cart::stockOf(p);
    const double weight = ProductUnits::unitWeight(json::member(p, "unit_weight"));
    const bool loose = retail_cart::allowsLoose(p);
    t.sku = json::textOf(json::member(p, "sku"));
    if (t.sku.isEmpty())
        t.sku = QStringLiteral("NO SKU");
    t.unitTag = ProductUnits::packUnit(type).toUpper();
    t.name = json::textOf(json::member(p, "name"));
    // Written as a negation so that a stock that is not a number counts as out of stock, along
    // with zero and negative stock.
    t.outOfStock = !(stock > 0);
    t.stock =
        t.outOfStock ? QStringLiteral("Out of stock") : ProductUnits::formatStock(Json(stock), type, Json(weight));
    if (!loose)
        t.looseNote = QStringLiteral("No loose sale");
    else if (ProductUnits::isSelfMeasured(type))
        t.looseNote = QStringLiteral("Sold loose by the ") + ProductUnits::looseUnit(type);
    else
        t.looseNote = QStringLiteral("1 ") + ProductUnits::packLabel(type, 1) + QStringLiteral(" = ") +
            ProductUnits::formatLoose(type, weight);
    t.price = money::rupees(ProductUnits::packPrice(p), money::Places::Two, money::Grouping::None);
    t.per = QStringLiteral("per ") + ProductUnits::packLabel(type, 1);
    if (loose)
        t.loosePrice = money::rupees(ProductUnits::looseUnitPrice(p), money::Places::Two, money::Grouping::None) +
            QStringLiteral(" / ") + ProductUnits::looseUnit(type);
    if (_cartInfo) {
        const CartInfo info = _cartInfo(p);
        t.inCart = info.packs > 0;
        // With 5 in stock, 5 packs in the cart are still fine and 6 are too many.
        t.overStock = stock - info.packs < 0;
        if (t.inCart)
            t.cartBadge = info.summary;
    }
    return t;
}

void ProductGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    _painted = 0;
    // Raised before any tile is drawn, so a look entry with paint 0 is one just created and never
    // painted.
    ++_paintSerial;
    if (!_result || _result->empty()) {
        _looks.clear();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int cols = columns();
    const double gap = look::dp(kGap);
    const double h = look::dp(tileHeightFor(_look.nameSize, _look.priceSize));
    // At the very top the padding makes the quotient negative and its floor -1, hence the lower
    // bound of 0. The last row may lie beyond the list; the index check in the loop ends it.
    const int firstRow = std::max(0, int(std::floor((top - look::dp(kTopPad)) / (h + gap))));
    const int lastRow = int(std::floor((top + viewport()->height()) / (h + gap)));
    p.translate(0, -top);
    // While the grid is being resized (the finder widens) a tile's kept face
    // stands in stretched, and new faces are drawn a few per paint once the
    // size holds: no frame redraws every tile.
    const QSize tileSize(int(std::ceil(tileRect(0).width())), int(std::ceil(h)));
    // The size counts as held when two paints in a row agree on it. During a resize it does not,
    // so _drawTile stretches the faces it has.
    _tileSizeHeld = tileSize == _lastTileSize;
    _lastTileSize = tileSize;
    _newFaces = 0;
    _stretched = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int c = 0; c < cols; ++c) {
            const int i = row * cols + c;
            if (i >= _result->size())
                break;
            const QRectF r = tileRect(i);
            // A tile rises in the first time its place shows.
            double rise = 1.0;
            if (Navigator::animationsEnabled()) {
                // Places skipped by a jump in the scroll position are filled with -1, so they
                // still rise in when they first show.
                if (size_t(i) >= _shownAt.size())
                    _shownAt.resize(size_t(i) + 1, -1);
                if (_shownAt[size_t(i)] < 0)
                    _shownAt[size_t(i)] = _clock.elapsed();
                rise = RetailRiseIn::valueAt(i < 12 ? i : 0, double(_clock.elapsed() - _shownAt[size_t(i)]));
                // Enough new faces for this frame: a tile still to rise in
                // without one starts its rise a frame later.
                if (rise < 1.0 && _newFaces >= kNewFacesPerPaint && !_hasFace(i)) {
                    // Moves the start to now, so the tile is tried again at the next paint with
                    // its rise still at the beginning.
                    _shownAt[size_t(i)] = _clock.elapsed();
                    ++_stretched;
                    continue;
                }
                if (rise < 1.0 && !_riseTick->isActive())
                    _riseTick->start();
            }
            if (rise < 1.0) {
                if (rise > 0.0) {
                    p.save();
                    p.setOpacity(rise);
                    // At a rise of 0.5 the tile is half opaque and 7 below its place at scale 1.
                    p.translate(0, (1.0 - rise) * look::dp(14));
                    _drawTile(p, i, r);
                    p.restore();
                }
            } else {
                _drawTile(p, i, r);
            }
            ++_painted;
        }
    // A tile that left the view starts afresh when it comes back.
    for (auto it = _looks.begin(); it != _looks.end();)
        it = it->paint == _paintSerial ? std::next(it) : _looks.erase(it);
    // Stretched or postponed tiles need another paint even if nothing else changes. It is queued
    // because an update cannot be answered inside this paint; by then the size has held, and each
    // round draws a few more faces until none is left over.
    if (_stretched > 0)
        QTimer::singleShot(0, viewport(), [v = viewport()] { v->update(); });
}

// The size is not compared: a face of another size can be stretched, so the tile need not wait for
// a new one.
bool ProductGrid::_hasFace(int index) const
{
    const Face* f = _faces.object(_result->indexAt(index));
    return f && f->dpr == viewport()->devicePixelRatioF() && f->text == tileText(index);
}

// Draws one tile the cheapest way that is right: directly during a fade, from its kept face, from
// a stretched face, or from a new face that is then kept.
void ProductGrid::_drawTile(QPainter& p, int index, const QRectF& r)
{
    // A tile's face is kept per product while its text and size stay: the
    // tiles of the next keystroke's result are mostly the same products.
    TileText t = tileText(index);
    // A change of the retail font or of the look's scale shows in new faces.
    if (const QString font = RetailFont::current(); font != _facesFont || look::dp(100) != _facesScale) {
        _faces.clear();
        _frames.clear();
        _facesFont = font;
        _facesScale = look::dp(100);
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize size(int(std::ceil(r.width())), int(std::ceil(r.height())));
    const int entry = _result->indexAt(index);
    const double room = look::dp(kGlowRoom);
    const Deco rest = Deco::of(t, _look.dark);
    // A change of look (into the cart, out of stock) fades over 240 ms; the
    // tile's texts change at once.
    const qint64 now = _clock.elapsed();
    LookState& ls = _looks[entry];
    const int key = lookKey(t);
    // A tile that has just come into view takes its present look without a fade.
    if (ls.paint == 0) {
        ls.key = key;
    } else if (ls.key != key) {
        if (Navigator::animationsEnabled()) {
            // Only the two state flags matter to Deco::of, so the former look can be rebuilt from
            // the old key.
            TileText was = t;
            was.inCart = ls.key & 1;
            was.outOfStock = ls.key & 2;
            // From what shows now, also in the middle of a fade.
            const Deco before = Deco::of(was, _look.dark);
            const bool fading = ls.fadeFrom >= 0 && now - ls.fadeFrom < kLookFadeMs;
            // If a product is taken out of the cart a quarter of the way into its fade, the new
            // fade starts from that quarter mix instead of from the full cart look.
            ls.from = fading ? Deco::mix(ls.from, before, double(now - ls.fadeFrom) / kLookFadeMs) : before;
            ls.fadeFrom = now;
            if (!_riseTick->isActive())
                _riseTick->start();
        }
        // Stored with animations off as well, so the look changes at once and turning them on
        // later does not replay an old change.
        ls.key = key;
    }
    ls.paint = _paintSerial;
    if (ls.fadeFrom >= 0 && now - ls.fadeFrom < kLookFadeMs) {
        const Deco d = Deco::mix(ls.from, rest, double(now - ls.fadeFrom) / kLookFadeMs);
        // Painted without a kept frame or face, since the colours differ from one frame to the
        // next.
        _paintTile(p, t, r, d, nullptr);
        return;
    }
    ls.fadeFrom = -1;
    if (const Face* f = _faces.object(entry); f && f->dpr == dpr && f->text == t) {
        if (f->size == size) {
            bandedPixmap(p, r.topLeft() - QPointF(room, room), f->pixmap);
            ++_reused;
            return;
        }
        // Reached when text and pixel ratio fit but the size does not. A tile whose text has
        // changed does not come here and is drawn anew whatever the count, because a stretched
        // face would show an old price or badge.
        if (!_tileSizeHeld || _newFaces >= kNewFacesPerPaint) {
            const QRectF whole = r.adjusted(-room, -room, room, room);
            p.drawPixmap(whole, f->pixmap, QRectF(f->pixmap.rect()));
            ++_stretched;
            return;
        }
    }
    ++_newFaces;
    // The reference points into _frames and is good until the next call of _frameOf or a clear; it
    // is used up below before either can happen.
    const QPixmap& frame = _frameOf(rest, key | (_look.dark ? 4 : 0), size, dpr);
    auto* face = new Face{QPixmap(frame.size()), size, dpr, t};
    face->pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the room around the tile must stay clear.
    face->pixmap.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixmap is drawn to the viewport.
        QPainter fp(&face->pixmap);
        fp.setRenderHint(QPainter::Antialiasing);
        _paintTile(fp, t, QRectF(room, room, r.width(), r.height()), rest, &frame);
    }
    bandedPixmap(p, r.topLeft() - QPointF(room, room), face->pixmap);
    // Bounded in bytes: a screenful and a half of faces, at least a dozen.
    const qint64 kib = std::max<qint64>(1, face->pixmap.width() * qint64(face->pixmap.height()) * 4 / 1024);
    const int rows = int(std::ceil(viewport()->height() / (r.height() + look::dp(kGap)))) + 1;
    // With 5 columns and 5 rows that is 5 * 5 * 3 / 2 = 37 faces; 2 columns and 3 rows give 9,
    // raised to 12.
    const int keep = std::max(12, columns() * rows * 3 / 2);
    // Set before the insert, because QCache deletes an object straight away if its cost is above
    // the limit. From the insert on the cache owns the face and may delete it to make room.
    _faces.setMaxCost(int(std::min<qint64>(kib * keep, std::numeric_limits<int>::max())));
    _faces.insert(entry, face, int(kib));
}

// Paints the part of a tile that is the same for all products of one look: shadow, fill, corner
// glow, stripe and border, from back to front. The opacity is multiplied with the painter's own,
// so a tile that is rising in stays as faint as its rise asks.
void ProductGrid::_paintFrame(QPainter& p, const QRectF& r, const Deco& deco) const
{
    const bool dark = _look.dark;
    const QColor accent = QColor::fromRgba(kAccent);
    p.save();
    p.setOpacity(p.opacity() * deco.opacity);
    const double radius = look::dp(18);
    QPainterPath box;
    box.addRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    if (deco.glow.alpha() > 0)
        shadow::paint(p, r.adjusted(1, 1, -1, -1), radius, glowShadow(deco.glow));
    p.fillPath(box, deco.fill);
    // A soft glow in the top right corner and the accent stripe on the left.
    QRadialGradient glow(r.topRight(), r.width() * 0.55);
    glow.setColorAt(0, QColor(16, 185, 129, dark ? 40 : 28));
    glow.setColorAt(1, QColor(16, 185, 129, 0));
    p.fillPath(box, glow);
    p.save();
    // Cuts the stripe to the rounded corners. The clip is lifted again before the border, whose
    // outer half lies outside the path and would be cut off.
    p.setClipPath(box);
    p.fillRect(QRectF(r.left(), r.top(), look::dp(4), r.height()), accent);
    p.restore();
    p.setPen(QPen(deco.border, look::dp(deco.borderWidth)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
    p.restore();
}

const QPixmap& ProductGrid::_frameOf(const Deco& deco, int key, const QSize& size, qreal dpr)
{
    // One frame per look and tile size, painted once: the tiles of a new
    // result only add their texts to it.
    for (const Frame& f : _frames)
        if (f.key == key && f.size == size && f.dpr == dpr)
            return f.pixmap;
    // At most six frames are kept and the one made first goes first, so a resize does not pile up
    // frames of sizes that have passed.
    if (_frames.size() >= 6)
        _frames.erase(_frames.begin());
    const double room = look::dp(kGlowRoom);
    // A tile of 180 x 174 with a room of 10 and a pixel ratio of 2 gives 200 x 194, doubled to 400
    // x 388 device pixels.
    QPixmap pixmap((QSizeF(size.width() + 2 * room, size.height() + 2 * room) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter fp(&pixmap);
        fp.setRenderHint(QPainter::Antialiasing);
        _paintFrame(fp, QRectF(room, room, size.width(), size.height()), deco);
    }
    _frames.push_back({key, size, dpr, std::move(pixmap)});
    return _frames.back().pixmap;
}

// Draws a whole tile, with a ready frame or, when frame is null, with one painted from deco. The
// texts are laid out from the top down to the loose note; price, badge and minus are placed from
// the bottom up.
void ProductGrid::_paintTile(QPainter& p, const TileText& t, const QRectF& r, const Deco& deco, const QPixmap* frame)
{
    const QColor accent = QColor::fromRgba(kAccent);
    if (frame)
        bandedPixmap(p, r.topLeft() - QPointF(look::dp(kGlowRoom), look::dp(kGlowRoom)), *frame);
    else
        _paintFrame(p, r, deco);
    p.save();
    // Set after the frame is drawn, as the frame has this opacity in it already; applied twice,
    // 0.62 would become about 0.38.
    p.setOpacity(p.opacity() * deco.opacity);

    const double pad = look::dp(14);
    double y = r.top() + look::dp(12);
    const double x = r.left() + pad;
    const double w = r.width() - 2 * pad;
    // SKU badge and unit tag.
    QFont small = look::font(10.5, 700, 0.3);
    p.setFont(small);
    const QFontMetricsF sm(small);
    const QString sku = sm.elidedText(t.sku, Qt::ElideRight, w * 0.6);
    // The 26 beyond the text are 21 for the icon's side and 5 at the right end. The SKU itself is
    // cut to 60 % of the width to leave room for the unit tag.
    const QRectF badge(x, y, sm.horizontalAdvance(sku) + look::dp(26), look::dp(22));
    QLinearGradient bg(badge.topLeft(), badge.topRight());
    bg.setColorAt(0, accent);
    bg.setColorAt(1, QColor::fromRgba(kDeep));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(badge, look::dp(8), look::dp(8));
    icons::paint(p, QRectF(badge.left() + look::dp(5), badge.top() + look::dp(4), look::dp(14), look::dp(14)),
                 QStringLiteral("qr_code_2"), Qt::white);
    p.setPen(Qt::white);
    p.drawText(badge.adjusted(look::dp(21), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, sku);
    const QRectF tag(x + w - sm.horizontalAdvance(t.unitTag) - look::dp(14), y,
                     sm.horizontalAdvance(t.unitTag) + look::dp(14), look::dp(22));
    p.setPen(QPen(_look.muted, look::dp(1)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tag, look::dp(8), look::dp(8));
    p.drawText(tag, Qt::AlignCenter, t.unitTag);
    y += look::dp(30);

    // Name: two lines of room, always.
    QFont nameFont = look::font(_look.nameSize + 1, 600);
    p.setFont(nameFont);
    p.setPen(_look.strong);
    const double lineH = look::dp(1.22 * (_look.nameSize + 1));
    const QFontMetricsF nm(nameFont);
    QString first = t.name, second;
    if (nm.horizontalAdvance(t.name) > w) {
        // Shortens the name until it fits, then goes back to the last space. If \"Basmati Rice
        // Pr\" is what fits of \"Basmati Rice Premium\", the lines become \"Basmati Rice\" and
        // \"Premium\". A single long word has no space to go back to and is split where the width
        // ends.
        int cut = int(t.name.size());
        while (cut > 1 && nm.horizontalAdvance(t.name.left(cut)) > w)
            --cut;
        const int space = t.name.left(cut).lastIndexOf(u' ');
        if (space > 0)
            cut = space;
        first = t.name.left(cut);
        second = nm.elidedText(t.name.mid(cut).trimmed(), Qt::ElideRight, w);
    }
    p.drawText(QRectF(x, y, w, lineH), Qt::AlignVCenter | Qt::AlignLeft, first);
    p.drawText(QRectF(x, y + lineH, w, lineH), Qt::AlignVCenter | Qt::AlignLeft, second);
    y += 2 * lineH + look::dp(6);

    // Stock and loose note.
    QFont body = look::font(12, 600);
    p.setFont(body);
    const QFontMetricsF bm(body);
    const QColor stockColour = t.outOfStock ? QColor::fromRgba(kProductGridRed) : accent;
    icons::paint(p, QRectF(x, y + look::dp(1), look::dp(15), look::dp(15)),
                 t.outOfStock ? QStringLiteral("remove_shopping_cart") : QStringLiteral("inventory_2"), stockColour);
    p.setPen(t.outOfStock ? QColor::fromRgba(kProductGridRed) : _look.strong);
    p.drawText(QRectF(x + look::dp(20), y, w - look::dp(20), look::dp(18)), Qt::AlignVCenter | Qt::AlignLeft,
               bm.elidedText(t.stock, Qt::ElideRight, w - look::dp(20)));
    y += look::dp(19);
    p.setFont(look::font(11, 500));
    p.setPen(_look.muted);
    p.drawText(QRectF(x + look::dp(20), y, w - look::dp(20), look::dp(16)), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(look::font(11, 500)).elidedText(t.looseNote, Qt::ElideRight, w - look::dp(20)));

    // Price at the bottom, cart badge and minus at the right.
    const double bottom = r.bottom() - look::dp(12);
    QFont price = look::font(_look.priceSize, 800);
    price.setFamily(RetailFont::current());
    // In the cart the price gets 55 % of the width, as badge and minus share the bottom right.
    const double priceW = t.inCart ? w * 0.55 : w;
    QFontMetricsF pm(price);
    // A long price is made smaller pixel by pixel, down to 8, instead of being cut, since a price
    // with its end missing could be misread.
    while (pm.horizontalAdvance(t.price) > priceW && price.pixelSize() > 8) {
        price.setPixelSize(price.pixelSize() - 1);
        pm = QFontMetricsF(price);
    }
    const double perH = look::dp(16);
    p.setFont(price);
    p.setPen(_look.strong);
    p.drawText(QRectF(x, bottom - perH - pm.height(), priceW, pm.height()), Qt::AlignLeft | Qt::AlignBottom, t.price);
    QFont perFont = look::font(10.5, 600);
    perFont.setFamily(RetailFont::current());
    p.setFont(perFont);
    const QFontMetricsF perM(perFont);
    p.setPen(_look.muted);
    p.drawText(QRectF(x, bottom - perH, priceW, perH), Qt::AlignLeft | Qt::AlignVCenter, t.per);
    if (!t.loosePrice.isEmpty()) {
        p.setPen(QColor::fromRgba(kProductGridAmber));
        // The loose price starts after the pack text and the separator and gets what is left of
        // the price's width, which can be nothing, hence the bound of 0 below.
        const double px = x + perM.horizontalAdvance(t.per + QStringLiteral("  ·  "));
        p.drawText(QRectF(x + perM.horizontalAdvance(t.per), bottom - perH, priceW, perH),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("  ·  "));
        p.drawText(QRectF(px, bottom - perH, std::max(0.0, x + priceW - px), perH), Qt::AlignLeft | Qt::AlignVCenter,
                   perM.elidedText(t.loosePrice, Qt::ElideRight, std::max(0.0, x + priceW - px)));
    }
    if (t.inCart) {
        const double ms = look::dp(30);
        const QRectF minus(r.right() - look::dp(12) - ms, r.bottom() - look::dp(12) - ms, ms, ms);
        p.setPen(Qt::NoPen);
        p.setBrush(colour::withOpacity(kAccent, 0.16));
        p.drawRoundedRect(minus, look::dp(9), look::dp(9));
        // The deep green vanished on the dark look's green tile.
        icons::paint(p, minus.adjusted(look::dp(5), look::dp(5), -look::dp(5), -look::dp(5)), QStringLiteral("remove"),
                     _look.dark ? QColor(0xA7, 0xF3, 0xD0) : QColor::fromRgba(kDeep));
        QFont bf = look::font(10.5, 800);
        p.setFont(bf);
        const QFontMetricsF bfm(bf);
        // On a tile 182 wide at scale 1 this is 154 - 84.7 - 30 + 10 = 49.3. The 30 taken off
        // leaves 19.3, so the lower bound of 30 decides the text's width.
        const double maxW = w - priceW - minus.width() + look::dp(10);
        const QString text = bfm.elidedText(t.cartBadge, Qt::ElideRight, std::max(look::dp(30), maxW - look::dp(30)));
        // 8 on either side of the text make 16; the warning icon and its gap add 18.
        const double bw = bfm.horizontalAdvance(text) + look::dp(t.overStock ? 34 : 16);
        // Anchored 6 to the left of the minus button, so a longer summary makes the badge grow to
        // the left.
        const QRectF b(minus.left() - look::dp(6) - bw, minus.top() + look::dp(4), bw, look::dp(22));
        p.setBrush(accent);
        p.drawRoundedRect(b, look::dp(11), look::dp(11));
        double tx = b.left() + look::dp(8);
        if (t.overStock) {
            icons::paint(p, QRectF(tx, b.top() + look::dp(4), look::dp(14), look::dp(14)), QStringLiteral("warning"),
                         Qt::white);
            tx += look::dp(18);
        }
        p.setPen(Qt::white);
        p.drawText(QRectF(tx, b.top(), b.right() - tx, b.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    p.restore();
}

// Remembers the tile and whether the press began on its minus button; the release decides what it
// was. The long press timer runs for the minus button too, but its handler ignores that case, so a
// long hold there still counts as a tap on it.
void ProductGrid::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(e);
    _pressed = tileAt(e->position().toPoint());
    _longFired = false;
    _pressOnMinus = false;
    if (_pressed >= 0) {
        const QPointF at(e->position().x(), e->position().y() + verticalScrollBar()->value());
        _pressOnMinus = tileText(_pressed).inCart && minusRect(_pressed).contains(at);
        _longPress->start();
    }
}

// Completes a tap if the release is on the pressed tile and no long press has fired. Dragging to
// another tile, or a scroll that moved another one under the pointer, gives it up.
void ProductGrid::mouseReleaseEvent(QMouseEvent* e)
{
    _longPress->stop();
    const int index = _pressed;
    _pressed = -1;
    if (e->button() != Qt::LeftButton || index < 0 || _longFired || !_result || index >= _result->size())
        return;
    if (tileAt(e->position().toPoint()) != index)
        return;
    // A copy, because a receiver may set another result, and a reference into the old one could
    // then be left dangling.
    const Json product = _result->at(index);
    // The place of the press decides, not that of the release, so a finger that slips off the
    // minus button within the tile does not add the product instead.
    if (_pressOnMinus)
        Q_EMIT minusTapped(product);
    else
        Q_EMIT tapped(product, _globalRect(index));
}

void ProductGrid::mouseMoveEvent(QMouseEvent* e)
{
    viewport()->setCursor(tileAt(e->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(e);
}

bool ProductGrid::viewportEvent(QEvent* e) { return QAbstractScrollArea::viewportEvent(e); }
