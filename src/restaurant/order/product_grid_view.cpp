/*
 * Draws a scrolling grid of product cards, with an optional second grid of other matches under a
 * caption, and turns taps on the cards into add and minus signals. setData takes the new state,
 * starts animations for changed quantities and either marks the changed cards or lays everything
 * out again. Painting goes through a kept image, _layer: invalidate records the stale region, and
 * paintEvent redraws that part and copies the image to the viewport. A ticker keeps invalidating
 * moving cards until their tweens end. While the grid is still empty, prepare can draw cards
 * ahead, one per event loop turn. Hit tests, painting and invalidation share _layout, so relayout
 * must follow a change in size or look.
 */
#include "restaurant/order/product_grid_view.h"

#include "core/colour.h"
#include "look/face_cache.h"
#include "look/metrics.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/model/product_images.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {
constexpr int kPulseMs = 520;
constexpr int kPopMs = 430;
constexpr int kZoomMs = 380;
// Shared by the raise, inCart and hoverLine tweens. retarget, looksFor and the ticker must use the
// same length, or a tween would be cut off or jump.
constexpr int kRaiseMs = 180;

// The standard ease-out: a cubic from (0,0) to (1,1) through (0.58,1).
double easeOut(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(qBound(0.0, t, 1.0));
}

// Half a sine wave over the duration, so the effect starts and ends at nothing. For a 520 ms pulse
// it gives 0 at the start, 1 after 260 ms and 0 again from 520 ms on. A negative start means it
// has not been started.
double sinOf(qint64 start, qint64 now, int duration)
{
    if (start < 0 || now - start >= duration)
        return 0;
    return std::sin(M_PI * double(now - start) / duration);
}
}  // namespace

ProductGridView::ProductGridView(QWidget* parent)
    : EveryTapCounts(parent), _pictureRetry(new QTimer(this)), _ticker(new QTimer(this)),
      _prepareTimer(new QTimer(this))
{
    // One card a turn: a key typed meanwhile waits for one card at most.
    _prepareTimer->setInterval(0);
    connect(_prepareTimer, &QTimer::timeout, this, &ProductGridView::prepareNext);
    // Pictures still downloading are looked for again a little later.
    _pictureRetry->setSingleShot(true);
    _pictureRetry->setInterval(700);
    // Repainting makes pictureFor ask for the missing files again. prepareAgain does the same for
    // cards drawn ahead, and does nothing once real data has arrived.
    connect(_pictureRetry, &QTimer::timeout, this, [this] {
        invalidateAll();
        prepareAgain();
    });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and hovering would not be
    // noticed.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    _clock.start();
    _ticker->setInterval(16);
    connect(_ticker, &QTimer::timeout, this, [this] {
        const qint64 now = _clock.elapsed();
        bool running = false;
        const auto tweening = [now](const Tween& t) { return t.start >= 0 && now - t.start < kRaiseMs; };
        // One more frame after an animation ends paints its resting look.
        QSet<QString> moving;
        // Collects the ids that still need frames. The 40 ms added to the durations leaves room
        // for two more ticks of 16 ms, so the last frame drawn shows the card after its animation
        // rather than just before its end.
        for (auto it = _anims.constBegin(); it != _anims.constEnd(); ++it) {
            const Anim& a = *it;
            if ((a.pulseStart >= 0 && now - a.pulseStart < kPulseMs + 40) ||
                (a.popStart >= 0 && now - a.popStart < kPopMs + 40) ||
                (a.zoomStart >= 0 && now - a.zoomStart < kZoomMs + 40) || tweening(a.raise) || tweening(a.inCart) ||
                tweening(a.hoverLine) || (a.raise.start >= 0 && now - a.raise.start < kRaiseMs + 40))
                moving.insert(it.key());
        }
        running = !moving.isEmpty();
        updateCards(moving);
        if (!running)
            _ticker->stop();
    });
    // New addresses may give pictures to products remembered as having none, so the picture cache
    // is emptied, not just repainted.
    connect(ProductImages::urls().notifier(), &ObservableNotifier::changed, this, [this] {
        _pictures.clear();
        invalidateAll();
        prepareAgain();
    });
}

// Drops the cached infos and pictures when the product list is another one. Both depend on the
// list: infos are keyed by position, so after a change the same position could mean another
// product. Pointer, version and size are compared, which also catches a list changed in place. A
// missing list counts as size -1.
void ProductGridView::keepInfosFor(const Data& data)
{
    if (data.products != _infosOf || data.version != _infosVersion ||
        (data.products && int(data.products->size()) != _infosSize)) {
        _infos.clear();
        _pictures.clear();
        _infosOf = data.products;
        _infosVersion = data.version;
        _infosSize = data.products ? int(data.products->size()) : -1;
    }
}

// Takes over a new state of the grid. The differences from the old state must be worked out before
// _d is replaced, since the animations and the choice between a partial and a full repaint depend
// on them.
void ProductGridView::setData(Data data, bool toTop)
{
    // Real data ends the drawing ahead. Clearing _preparedSource as well keeps a later
    // prepareAgain from starting it again.
    _prepareTimer->stop();
    _prepared = Data{};
    _preparedSource = Data{};
    keepInfosFor(data);
    // Quantities that grew pulse; any change pops the badge.
    const qint64 now = _clock.elapsed();
    bool animate = false;
    const QString hovered = idAt(_hover);
    for (auto it = data.quantities.constBegin(); it != data.quantities.constEnd(); ++it) {
        // A product missing from the old quantities counts as 0. Going from 0 to 1 pops the badge,
        // pulses the card and eases in the in-cart look; going from 2 to 1 just pops the badge.
        const qint64 before = _d.quantities.value(it.key(), 0);
        if (it.value() != before) {
            Anim& a = _anims[it.key()];
            a.popStart = now;
            if (it.value() > before)
                a.pulseStart = now;
            if ((before > 0) != (it.value() > 0))
                retarget(it.key(), it.key() == hovered, before > 0, it.key() == hovered, it.value() > 0);
            a.startedBeforePaint = now;
            animate = true;
        }
    }
    // Products that vanished from the quantities went to 0 without an entry saying so, so the loop
    // above misses them. They pop and ease out of the in-cart look.
    for (auto it = _d.quantities.constBegin(); it != _d.quantities.constEnd(); ++it)
        if (!data.quantities.contains(it.key()) && it.value() > 0) {
            Anim& a = _anims[it.key()];
            a.popStart = now;
            retarget(it.key(), it.key() == hovered, true, it.key() == hovered, false);
            a.startedBeforePaint = now;
            animate = true;
        }
    const bool listsChanged = data.main != _d.main || data.others != _d.others;
    // Only quantities changed: only those cards are painted again.
    const bool sameLook = !listsChanged && !toTop && data.products == _d.products && data.version == _d.version &&
        data.dark == _d.dark && data.compact == _d.compact && data.nameSize == _d.nameSize &&
        data.priceSize == _d.priceSize && data.bottomMargin == _d.bottomMargin;
    QSet<QString> changed;
    // Compares in both directions, as a product may be missing from either the old or the new
    // quantities.
    if (sameLook) {
        for (auto it = data.quantities.constBegin(); it != data.quantities.constEnd(); ++it)
            if (_d.quantities.value(it.key(), 0) != it.value())
                changed.insert(it.key());
        for (auto it = _d.quantities.constBegin(); it != _d.quantities.constEnd(); ++it)
            if (!data.quantities.contains(it.key()))
                changed.insert(it.key());
    }
    _d = std::move(data);
    if (listsChanged)
        _hover.reset(), _pressed.reset();
    // Cheap path for a tap on plus or minus: the layout and scroll position stay, and just the
    // changed cards are drawn again.
    if (sameLook) {
        updateCards(changed);
    } else {
        relayout();
        if (toTop)
            verticalScrollBar()->setValue(0);
        invalidateAll();
    }
    if (animate)
        startTicking();
}

// Gives a hidden grid its future size, so that cards prepared for it have the right width. A
// visible grid, an empty area or an unchanged size is left alone.
void ProductGridView::sizeWhileHidden(const QSize& area)
{
    if (isVisible() || area.isEmpty() || size() == area)
        return;
    const QSize old = size();
    resize(area);
    // A hidden widget's resize waits for its showing; the viewport and the
    // scroll range follow now instead.
    QResizeEvent e(area, old);
    QCoreApplication::sendEvent(this, &e);
    // The resize event has just been delivered by hand. With the attribute still set, Qt would
    // send another one when the widget is shown.
    setAttribute(Qt::WA_PendingResizeEvent, false);
}

// Gets cards ready before the grid has anything to show: it loads their infos and pictures and
// lets prepareNext paint them one by one. It does nothing once the grid holds cards. The product
// list and version go into _d at once, so a setData with the same list keeps what was loaded here.
void ProductGridView::prepare(Data d, const QSize& area)
{
    if (!d.products || !_d.main.isEmpty() || !_d.others.isEmpty() || area.isEmpty())
        return;
    sizeWhileHidden(area);
    keepInfosFor(d);
    _d.products = d.products;
    _d.version = d.version;
    _preparedSource = d;
    _prepared = std::move(d);
    _preparedArea = area;
    // The viewport as the prepared cards would leave it: narrower by the
    // scroll bar when they run past the bottom.
    std::swap(_d, _prepared);
    // layout reads its sizes and lists from _d, so the prepared data stands in for it during the
    // measuring and is swapped back right after. Nothing in between may return early.
    Layout l = layout(area);
    if (l.top + l.mainH + look::dp(_d.bottomMargin) > area.height()) {
        _preparedArea.setWidth(area.width() - verticalScrollBar()->sizeHint().width());
        l = layout(_preparedArea);
    }
    std::swap(_d, _prepared);
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize layerSize = _preparedArea * dpr;
    // Makes the layer now, at the size paintEvent will ask for if the guess about the scroll bar
    // holds. The whole of it is stale, as nothing is painted into it yet.
    if (_layer.size() != layerSize) {
        _layer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
        _layer.setDevicePixelRatio(dpr);
        _layer.fill(Qt::transparent);
        _layerStale = QRegion(QRect(QPoint(0, 0), _preparedArea));
    }
    _preparedNext = 0;
    _prepareTimer->start();
}

void ProductGridView::prepareAgain()
{
    // The cards drawn ahead before their pictures came are drawn again with them.
    if (!_preparedSource.products || !_d.main.isEmpty() || !_d.others.isEmpty())
        return;
    _prepared = _preparedSource;
    _preparedNext = 0;
    _preparedAll = false;
    _prepareTimer->start();
}

// Handles one card for each turn of the timer. It ends when the prepared main list is done, or
// when the grid has moved on to another product list.
void ProductGridView::prepareNext()
{
    if (_preparedNext >= _prepared.main.size() || _d.products != _prepared.products) {
        _preparedAll = _preparedNext >= _prepared.main.size();
        _prepareTimer->stop();
        _prepared = Data{};
        return;
    }
    const int position = _prepared.main[_preparedNext++];
    // The card as the grid would draw it with the prepared data.
    Data shown = std::exchange(_d, _prepared);
    // configFor, pictureFor and layout all read _d, which holds the prepared data from here until
    // it is put back below. The picture width must come from this layout, because the width is
    // part of the picture's cache key.
    const Layout l = layout(_preparedArea);
    const QRectF r(0, 0, l.cellW, l.cellH);
    const PosProductCard::Config c = configFor(position);
    const QPixmap* picture = pictureFor(position, int(PosProductCard::pictureRect(r, c).width()));
    _d = std::move(shown);
    const qreal dpr = viewport()->devicePixelRatioF();
    const double m = std::ceil(cardMargin() * dpr) / dpr;  // on a whole device pixel, as the grid's cards
    QImage scratch((QSizeF(l.cellW + 2 * m, l.cellH + 2 * m) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return;
    scratch.setDevicePixelRatio(dpr);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    // The scratch image is thrown away. What counts is that painting a card at rest leaves its
    // face in the face cache, where the grid's first paint can find it.
    PosProductCard::paint(p, r.translated(m, m), c, PosProductCard::Looks::resting(false, c.quantity > 0), picture);
}

// Marks the cards of the given products as stale, in both grids. Cards out of view can be skipped,
// because scrolling marks the whole viewport stale anyway.
void ProductGridView::updateCards(const QSet<QString>& ids)
{
    if (ids.isEmpty() || !_d.products)
        return;
    const Layout& l = _layout;
    const double m = cardMargin();
    const double top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    auto visit = [&](bool others, double gridTop, const QVector<int>& list) {
        const int rows = (int(list.size()) + l.cols - 1) / l.cols;
        const double pitch = l.cellH + l.gap;
        // Starts at the first row that may reach into view with its margin. With a scroll of 1000,
        // grid top 14, card height 233, margin 29 and pitch 247, this is 724 / 247, so row 2.
        // Rounding down may visit a row too many but misses none.
        for (int row = std::max(0, int((top - gridTop - l.cellH - m) / pitch)); row < rows; ++row) {
            const double y = gridTop + row * pitch;
            if (y - m > bottom)
                break;
            for (int col = 0; col < l.cols; ++col) {
                const int index = row * l.cols + col;
                if (index >= list.size())
                    break;
                if (ids.contains(json::textOf(infoFor(list[index]).id)))
                    invalidate(cellRect(others, index).adjusted(-m, -m, m, m).toAlignedRect());
            }
        }
    };
    visit(false, l.top, _d.main);
    if (!_d.others.isEmpty())
        visit(true, l.top + l.mainH + l.captionH, _d.others);
}

double ProductGridView::cardMargin() const
{
    // Room for the pulse's growth, the lift, the glow and the shadow.
    return _layout.cellW * 0.03 + look::dp(24);
}

// Moves the start of a fresh change to the moment the card is first painted, so a slow repaint
// does not swallow the beginning of the animation. A change at 1000 that is painted at 1030 starts
// at 1030; painted at 1200, it keeps 1000.
void ProductGridView::startOnFirstFrame(const QString& id, qint64 now)
{
    const auto it = _anims.find(id);
    if (it == _anims.end() || it->startedBeforePaint < 0)
        return;
    // Taking the mark away here makes this happen once per change; otherwise each frame would push
    // the start forward.
    const qint64 at = std::exchange(it->startedBeforePaint, -1);
    if (now - at > 100)
        return;  // out of view when it changed: it does not start late
    // Only starts made by that same change are moved. An animation already running from an earlier
    // moment keeps its time.
    for (qint64* start : {&it->pulseStart, &it->popStart, &it->raise.start, &it->inCart.start, &it->hoverLine.start})
        if (*start == at)
            *start = now;
}

void ProductGridView::startTicking()
{
    if (!_ticker->isActive())
        _ticker->start();
}

ProductGridView::Layout ProductGridView::layout() const { return layout(viewport()->size()); }

// Works out the geometry for a viewport of this size from _d alone and stores nothing, which lets
// prepare measure a size the grid does not have yet.
ProductGridView::Layout ProductGridView::layout(const QSize& port) const
{
    Layout l;
    const double w = port.width();
    l.cols = CatalogueIndex::columnsFor(look::logical(w));
    l.side = look::dp(_d.compact ? 10 : 16);
    l.gap = look::dp(_d.compact ? 8 : 14);
    l.top = look::dp(14);
    const double aspect = _d.compact ? 0.66 : 0.76;
    // With look::dp at 1:1, two columns and a width of 400, a card that is not compact gets (400 -
    // 32 - 14) / 2 = 177 wide and 177 / 0.76, about 233, high.
    l.cellW = std::max(1.0, (w - 2 * l.side - (l.cols - 1) * l.gap) / l.cols);
    l.cellH = l.cellW / aspect;
    // One whole row stays in sight however short the menu is, clear of the
    // floating customer button that a larger bottom margin makes room for:
    // the cards give up picture height down to their least height.
    const double clearance = _d.bottomMargin > 20 ? look::dp(_d.bottomMargin - 20) : look::dp(10);
    const double room = port.height() - l.top - clearance;
    const double least = PosProductCard::minimumHeight(_d.compact, _d.nameSize, _d.priceSize);
    // A card of 233 in a room of 180 shrinks to 180. If the room is 120 but the least height is
    // 150, it becomes 150 and the row has to be scrolled. With no room at all the height from the
    // aspect stays.
    if (room > 0 && l.cellH > room)
        l.cellH = std::max(room, least);
    const auto height = [&](int n) {
        // Rounds up to whole rows: 5 cards in 2 columns make 3 rows with 2 gaps between them. No
        // cards make no height, not a negative gap.
        const int rows = (n + l.cols - 1) / l.cols;
        return rows == 0 ? 0.0 : rows * l.cellH + (rows - 1) * l.gap;
    };
    l.mainH = height(int(_d.main.size()));
    l.captionH = _d.others.isEmpty() ? 0 : look::dp(48);
    return l;
}

double ProductGridView::contentHeight() const
{
    const Layout& l = _layout;
    const int rows = (int(_d.others.size()) + l.cols - 1) / l.cols;
    const double others = rows == 0 ? 0 : rows * l.cellH + (rows - 1) * l.gap;
    return l.top + l.mainH + l.captionH + others + look::dp(_d.bottomMargin);
}

// Refreshes _layout and the scroll range from _d and the viewport. _layout comes first, because
// contentHeight reads it.
void ProductGridView::relayout()
{
    _layout = layout();
    const int range = std::max(0, int(std::ceil(contentHeight())) - viewport()->height());
    // A new range can show or hide the scroll bar. That changes the viewport's width and leads
    // back here through resizeEvent, and it can also move the scroll position.
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(_layout.cellH / 3));
}

int ProductGridView::columns() const { return _layout.cols; }

QRectF ProductGridView::subtitleRect(int index) const
{
    if (index < 0 || index >= _d.main.size())
        return {};
    return PosProductCard::subtitleRect(cellRect(false, index), configFor(_d.main[index]));
}

// Gives a card's place in viewport coordinates, with the scroll position taken off. The index must
// be valid for its list; it is not checked.
QRectF ProductGridView::cellRect(bool others, int index) const
{
    const Layout& l = _layout;
    const int row = index / l.cols, col = index % l.cols;
    double y = l.top + row * (l.cellH + l.gap);
    if (others)
        y += l.mainH + l.captionH;
    // Every card starts on a whole device pixel, so a card's face drawn once
    // serves it in any column and row (and the one prepare() drew).
    const qreal dpr = viewport()->devicePixelRatioF();
    // At a pixel ratio of 1.5, 10.5 becomes 15.75 device pixels, is rounded to 16 and comes back
    // as about 10.67.
    const auto whole = [dpr](double v) { return std::round(v * dpr) / dpr; };
    return QRectF(whole(l.side + col * (l.cellW + l.gap)), whole(y) - verticalScrollBar()->value(), l.cellW, l.cellH);
}

// The reverse of cellRect: finds the card under a viewport point, as a flag for the second grid
// and an index in its list. The borders, the gaps, the caption and the empty places after the last
// card give nothing.
std::optional<std::pair<bool, int>> ProductGridView::cellAt(const QPointF& pos) const
{
    const Layout& l = _layout;
    const double y = pos.y() + verticalScrollBar()->value() - l.top;
    const double x = pos.x() - l.side;
    if (x < 0 || y < 0)
        return std::nullopt;
    // With cards 177 wide and gaps of 14, x = 200 falls in column 1, 9 from its left edge. x = 180
    // falls in column 0 but beyond its 177, so it is in the gap.
    const int col = int(x / (l.cellW + l.gap));
    if (col >= l.cols || x - col * (l.cellW + l.gap) > l.cellW)
        return std::nullopt;
    auto inGrid = [&](double yy, int count, bool others) -> std::optional<std::pair<bool, int>> {
        if (yy < 0)
            return std::nullopt;
        const int row = int(yy / (l.cellH + l.gap));
        if (yy - row * (l.cellH + l.gap) > l.cellH)
            return std::nullopt;
        const int index = row * l.cols + col;
        if (index >= count)
            return std::nullopt;
        return std::make_pair(others, index);
    };
    if (y < l.mainH)
        return inGrid(y, int(_d.main.size()), false);
    // Inside the caption this y is negative, which inGrid turns down.
    return inGrid(y - l.mainH - l.captionH, int(_d.others.size()), true);
}

// Builds the info of a product on first use and keeps it by its position in the product list.
// There must be a product list and the position must lie in it. The reference points into the
// cache, so it must not be held across keepInfosFor.
const ProductCardInfo& ProductGridView::infoFor(int position) const
{
    auto it = _infos.find(position);
    if (it == _infos.end())
        it = _infos.insert(position, ProductCardInfo::of((*_d.products)[size_t(position)]));
    return *it;
}

PosProductCard::Config ProductGridView::configFor(int position) const
{
    PosProductCard::Config c;
    c.info = infoFor(position);
    c.quantity = _d.quantities.value(json::textOf(c.info.id), 0);
    c.dark = _d.dark;
    c.compact = _d.compact;
    c.nameSize = _d.nameSize;
    c.priceSize = _d.priceSize;
    return c;
}

// Returns the decoded picture of a product at this width, or null when the placeholder is to be
// drawn. An empty pixmap is kept too, so a product without a usable picture is not looked up or
// decoded on every paint. The pointer leads into _pictures and must not outlive a clearing of it.
const QPixmap* ProductGridView::pictureFor(int position, int width) const
{
    const QString id = json::textOf(infoFor(position).id);
    const QString key = id + QLatin1Char('|') + QString::number(width);
    auto it = _pictures.find(key);
    if (it == _pictures.end()) {
        QPixmap pix;
        const auto& urls = ProductImages::urls().value();
        if (const auto u = urls.constFind(id); u != urls.constEnd()) {
            const auto file = ProductImages::localFile(*u);
            if (!file) {
                // A download started (or runs): look again soon, twice at most.
                if (ProductImages::isDownloading(*u) && ++_pictureTries[*u] <= 2) {
                    // Returning without storing anything lets the next paint ask again. The first
                    // two asks for an address end here; at the third, an empty pixmap is stored
                    // and the placeholder stays until _pictures is cleared.
                    _pictureRetry->start();
                    return nullptr;
                }
            } else {
                QImageReader reader(*file);
                const int w = ProductImages::decodeWidth(look::logical(width), devicePixelRatioF());
                // The height follows the file's own proportions: 800 by 600 read at width 200
                // gives 150. A very flat picture still gets a height of 1, since a height of 0
                // would leave nothing to read.
                const QSize own = reader.size();
                if (own.isValid() && own.width() > 0)
                    reader.setScaledSize(QSize(w, qMax(1, own.height() * w / own.width())));
                const QImage img = reader.read();
                if (!img.isNull())
                    pix = QPixmap::fromImage(img);
            }
        }
        it = _pictures.insert(key, pix);
    }
    return it->isNull() ? nullptr : &*it;
}

QString ProductGridView::idAt(const std::optional<std::pair<bool, int>>& cell) const
{
    if (!cell || !_d.products)
        return QString();
    const QVector<int>& list = cell->first ? _d.others : _d.main;
    if (cell->second < 0 || cell->second >= list.size())
        return QString();
    return json::textOf(infoFor(list[cell->second]).id);
}

// Starts the eased changes between two states of a card. The caller passes both states, as _hover
// and _d may not have been updated yet, or already have been.
void ProductGridView::retarget(const QString& id, bool wasHover, bool wasInCart, bool hover, bool inCart)
{
    if (id.isEmpty())
        return;
    const qint64 now = _clock.elapsed();
    Anim& a = _anims[id];
    const PosProductCard::Looks was = PosProductCard::Looks::resting(wasHover, wasInCart);
    const PosProductCard::Looks will = PosProductCard::Looks::resting(hover, inCart);
    const auto ease = [&](Tween& t, double rest, double to) {
        // A tween still running is taken over from where it is now. If the raise has reached 0.6
        // on its way to 1 when the pointer leaves, the new tween goes from 0.6 to 0 and the card
        // does not jump.
        double current = rest;
        if (t.start >= 0 && now - t.start < kRaiseMs)
            current = t.from + (t.to - t.from) * easeOut(double(now - t.start) / kRaiseMs);
        if (current == to)
            return;
        t = Tween{now, current, to};
    };
    ease(a.raise, was.raise, will.raise);
    ease(a.inCart, was.inCart, will.inCart);
    ease(a.hoverLine, was.hoverLine, will.hoverLine);
    startTicking();
}

// Starts from the resting values of the card's state and lays the running animations over them. A
// finished tween falls back to the resting value, so entries in _anims need not be removed.
PosProductCard::Looks ProductGridView::looksFor(const QString& id, bool hover, qint64 quantity, qint64 now) const
{
    PosProductCard::Looks l = PosProductCard::Looks::resting(hover, quantity > 0);
    const auto it = _anims.constFind(id);
    if (it == _anims.constEnd())
        return l;
    const auto at = [now](const Tween& t, double rest) {
        if (t.start < 0 || now - t.start >= kRaiseMs)
            return rest;
        return t.from + (t.to - t.from) * easeOut(double(now - t.start) / kRaiseMs);
    };
    l.raise = at(it->raise, l.raise);
    l.inCart = at(it->inCart, l.inCart);
    l.hoverLine = at(it->hoverLine, l.hoverLine);
    l.pulse = sinOf(it->pulseStart, now, kPulseMs);
    l.badgePop = sinOf(it->popStart, now, kPopMs);
    // Unlike the tweens, the zoom holds its end value: progress stops at 1, so a hovered card
    // stays at 1 and a left one at 0 until the next change.
    if (it->zoomStart >= 0) {
        const double t = qBound(0.0, double(now - it->zoomStart) / kZoomMs, 1.0);
        const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        l.zoom = it->zoomIn ? e : 1 - e;
    }
    return l;
}

// Both steps are needed. An update of the viewport alone would copy the old pixels from the layer,
// and a stale mark alone would wait for some other paint event.
void ProductGridView::invalidate(const QRect& r)
{
    _layerStale += r;
    viewport()->update(r);
}

void ProductGridView::invalidateAll() { invalidate(viewport()->rect()); }

void ProductGridView::paintEvent(QPaintEvent* e)
{
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize layerSize = viewport()->size() * dpr;
    if (_layer.size() != layerSize) {
        _layer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
        _layer.setDevicePixelRatio(dpr);
        _layer.fill(Qt::transparent);
        _layerStale = QRegion(viewport()->rect());
    }
    // Redraws just what is both stale and asked for. Stale parts outside this event stay marked
    // for a later one.
    const QRegion dirty = _layerStale & e->region();
    if (!dirty.isEmpty()) {
        _layerStale -= dirty;
        // A rectangle at a time, as a clip of several sends the painter's
        // fills to Qt's thread pool.
        QPainter p(&_layer);
        for (const QRect& r : dirty) {
            p.setClipRect(r);
            // Clears the rectangle first. The cards' shadows and glows are half transparent and
            // would grow darker if painted over their old selves.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(r, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintCards(p, QRegion(r));
        }
    }
    QPainter p(viewport());
    look::blitRegion(p, e->region(), _layer);
}

void ProductGridView::paintCards(QPainter& p, const QRegion& dirty)
{
    const Layout& l = _layout;
    const double scroll = verticalScrollBar()->value();
    const double top = scroll, bottom = scroll + viewport()->height();
    const qint64 now = _clock.elapsed();
    // Only the cards the dirty region touches (with their shadow and pulse).
    const double m = cardMargin();
    auto paintGrid = [&](bool others, double gridTop, const QVector<int>& list) {
        const int rows = (int(list.size()) + l.cols - 1) / l.cols;
        const double pitch = l.cellH + l.gap;
        const int first = std::max(0, int((top - gridTop - l.cellH) / pitch));
        for (int row = first; row < rows; ++row) {
            const double y = gridTop + row * pitch;
            if (y > bottom)
                break;
            if (y + l.cellH < top)
                continue;
            for (int col = 0; col < l.cols; ++col) {
                const int index = row * l.cols + col;
                if (index >= list.size())
                    break;
                const QRectF r = cellRect(others, index);
                // Tests the card with its margin, since the shadow or glow of a neighbour may
                // reach into the rectangle just cleared and must be drawn again.
                if (!dirty.intersects(r.adjusted(-m, -m, m, m).toAlignedRect()))
                    continue;
                const int position = list[index];
                const PosProductCard::Config c = configFor(position);
                const auto here = std::make_pair(others, index);
                const QString id = json::textOf(c.info.id);
                // Must come before looksFor, which reads the start times this may move.
                startOnFirstFrame(id, now);
                PosProductCard::Looks looks = looksFor(id, _hover && *_hover == here, c.quantity, now);
                looks.pressed = _pressed && *_pressed == here;
                PosProductCard::paint(p, r, c, looks,
                                      pictureFor(position, int(PosProductCard::pictureRect(r, c).width())));
            }
        }
    };
    paintGrid(false, l.top, _d.main);
    if (!_d.others.isEmpty()) {
        const double captionY = l.top + l.mainH - scroll;
        const QRectF caption(l.side, captionY, viewport()->width() - 2 * l.side, l.captionH);
        if (caption.bottom() >= 0 && caption.top() <= viewport()->height()) {
            const QColor muted = _d.dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 130);
            const QFont f = look::font(11, 800, 1.2);
            p.setFont(f);
            const QString text = QStringLiteral("OTHER MATCHES");
            // The width of the text plus some air; the two lines stop at either side of it.
            const double tw = QFontMetricsF(f).horizontalAdvance(text) + look::dp(24);
            const double mid = caption.center().y();
            p.setPen(QPen(colour::withOpacity(muted, 0.5), 1));
            p.drawLine(QPointF(caption.left(), mid), QPointF(caption.center().x() - tw / 2, mid));
            p.drawLine(QPointF(caption.center().x() + tw / 2, mid), QPointF(caption.right(), mid));
            p.setPen(muted);
            p.drawText(caption, Qt::AlignCenter, text);
        }
        paintGrid(true, l.top + l.mainH + l.captionH, _d.others);
    }
}

void ProductGridView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Picture widths follow the card width, so the pictures kept for the old size are of no more
    // use.
    _pictures.clear();
    relayout();
    invalidateAll();
}

void ProductGridView::scrollContentsBy(int, int)
{
    // The cards move under a pointer that stands still, so the remembered cell may now be another
    // card. The next mouse move finds the right one.
    _hover.reset();
    invalidateAll();
}

void ProductGridView::mouseMoveEvent(QMouseEvent* e)
{
    const auto at = cellAt(e->position());
    if (at != _hover) {
        const qint64 now = _clock.elapsed();
        auto zoom = [&](const std::optional<std::pair<bool, int>>& cell, bool in) {
            if (!cell)
                return;
            const QString id = json::textOf(infoFor(positionOf(cell->first, cell->second)).id);
            Anim& a = _anims[id];
            a.zoomStart = now;
            a.zoomIn = in;
            const bool inCart = _d.quantities.value(id, 0) > 0;
            retarget(id, !in, inCart, in, inCart);
        };
        zoom(_hover, false);
        zoom(at, true);
        // The ids are taken before _hover changes, so that both the card left and the card entered
        // are painted again.
        const QSet<QString> touched{idAt(_hover), idAt(at)};
        _hover = at;
        viewport()->setCursor(at ? Qt::PointingHandCursor : Qt::ArrowCursor);
        startTicking();
        updateCards(touched);
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void ProductGridView::leaveEvent(QEvent* e)
{
    if (_hover) {
        // setData clears _hover when the lists change, so the index still fits its list here.
        const QString id = json::textOf(infoFor(positionOf(_hover->first, _hover->second)).id);
        Anim& a = _anims[id];
        a.zoomStart = _clock.elapsed();
        a.zoomIn = false;
        const bool inCart = _d.quantities.value(id, 0) > 0;
        retarget(id, true, inCart, false, inCart);
        _hover.reset();
        startTicking();
    }
    // Leaving the grid gives up the press, so a release after that adds nothing.
    _pressed.reset();
    invalidateAll();
    QAbstractScrollArea::leaveEvent(e);
}

void ProductGridView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const QString before = idAt(_pressed);
        _pressed = cellAt(e->position());
        updateCards({before, idAt(_pressed)});
    }
    QAbstractScrollArea::mousePressEvent(e);
}

// A tap counts only if the left button is released over the card it was pressed on. Minus asks for
// one less; a hit on the plus or elsewhere on the card asks for an add.
void ProductGridView::mouseReleaseEvent(QMouseEvent* e)
{
    const auto pressed = std::exchange(_pressed, std::nullopt);
    updateCards({idAt(pressed)});
    if (e->button() != Qt::LeftButton || !pressed || cellAt(e->position()) != pressed)
        return;
    const int position = positionOf(pressed->first, pressed->second);
    const QRectF r = cellRect(pressed->first, pressed->second);
    // Position, rectangle and config are copies made before a signal goes out, so a slot that
    // calls setData cannot change them halfway.
    const PosProductCard::Config c = configFor(position);
    const auto hit = PosProductCard::hitTest(r, c, e->position());
    if (hit == PosProductCard::Hit::Minus) {
        Q_EMIT minusRequested(position);
        return;
    }
    if (hit == PosProductCard::Hit::None)
        return;
    const QPointF g = viewport()->mapToGlobal(r.topLeft().toPoint());
    Q_EMIT addRequested(position, QRectF(g, r.size()), c.info.tint);
}

// Finds where a product's card is on the screen, looking through the main list before the other
// matches. Gives nothing if the product is not listed, or if its card is scrolled wholly above or
// below the viewport; a partly visible card still counts.
std::optional<QRectF> ProductGridView::globalRectOf(const QString& id) const
{
    for (int pass = 0; pass < 2; ++pass) {
        const QVector<int>& list = pass ? _d.others : _d.main;
        for (int i = 0; i < list.size(); ++i)
            if (json::textOf(infoFor(list[i]).id) == id) {
                const QRectF r = cellRect(pass == 1, i);
                if (r.bottom() < 0 || r.top() > viewport()->height())
                    return std::nullopt;
                return QRectF(viewport()->mapToGlobal(r.topLeft().toPoint()), r.size());
            }
    }
    return std::nullopt;
}
