/*
 * Builds the product half of the sale screen once and keeps it in step with a PosScreenState held
 * by reference. Typed text goes from the field into the state, and taps on tiles, held bills and
 * clear buttons call the state as well; rebuild takes over a new look and showResults a new search
 * result. showResults picks one of three views in the body and hides the header while a search is
 * on. Changes of view, header, held row and glow are applied at once until the first show and
 * animated after it. Texts and colours that depend on the look arrive with rebuild, so the widget
 * is complete only after that call.
 */
#include "retail/sale/product_finder.h"

#include "retail/sale/held_cart_tile.h"

#include "core/colour.h"
#include "look/glass_chip.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/retail_search_dropdown.h"
#include "look/text_field.h"
#include "look/wrapped_label.h"
#include "retail/sale/barcode_status_tab.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_barcode_scanner.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/product_grid.h"
#include "retail/sale/sale_motion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr quint32 kProductFinderGreen = 0xFF10B981;
constexpr quint32 kProductFinderAmber = 0xFFF59E0B;

QLabel* makeLabel(QWidget* parent, const QString& text, double size, int weight, double spacing = 0)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight, spacing));
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// Changes the WindowText role alone, the one QLabel draws its text with, and keeps the rest of the
// palette. Going through the palette lets rebuild recolour the same label at each change of look.
void paintLabel(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

// The colours are fixed here for both looks, so rebuild has nothing to restyle on these buttons.
QPushButton* textButton(QWidget* parent, const QString& icon, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setIcon(icons::icon(icon, QColor::fromRgba(kProductFinderGreen), look::dpi(18)));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(look::font(13, 700));
    b->setStyleSheet(QStringLiteral("QPushButton{color:#059669;border:none;background:transparent;padding:6px 10px;}"));
    return b;
}
}  // namespace

ProductFinder::ProductFinder(PosScreenState& state, QWidget* parent) : QWidget(parent), _s(state)
{
    setObjectName(QStringLiteral("ProductFinder"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _header = new QWidget(this);
    auto* hv = new QVBoxLayout(_header);
    hv->setContentsMargins(0, 0, 0, look::dpi(14));
    hv->setSpacing(look::dpi(4));
    auto* over = makeLabel(_header, QStringLiteral("POINT OF SALE"), 11, 800, 2);
    paintLabel(over, QColor::fromRgba(kProductFinderGreen));
    _title = makeLabel(_header, QStringLiteral("Find a product"), 27, 800);
    auto* line =
        makeLabel(_header, QStringLiteral("Search by product name, or narrow it down by SKU code."), 13.5, 500);
    hv->addWidget(over);
    hv->addWidget(_title);
    hv->addWidget(line);
    // Labels whose colour follows the look are collected in a strong and a muted list, which
    // rebuild walks. The green line above the title has one colour in both looks and stays out of
    // them.
    _strongLabels << _title;
    _mutedLabels << line;
    col->addWidget(_header);

    // Search block: the status tab at the right end above the field.
    _searchBlock = new QWidget(this);
    auto* sb = new QVBoxLayout(_searchBlock);
    sb->setContentsMargins(0, 0, 0, 0);
    sb->setSpacing(0);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, look::dpi(18), 0);
    tabRow->addStretch(1);
    // Starts from the scanner's present state; later changes come through the notifier connected
    // further down.
    _tab = new BarcodeStatusTab(RetailBarcodeScanner::connected().value(), _searchBlock);
    // Whole in a short window too: the rows below give way, not the tab.
    _tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tabRow->addWidget(_tab);
    sb->addLayout(tabRow);
    _search = new TextField({}, _searchBlock);
    _search->setObjectName(QStringLiteral("productSearch"));
    _search->installEventFilter(this);
    // This layout sits on the text field itself, so the clear button lies inside the field at its
    // right end. _refreshSearchLook keeps typed text out from under it.
    auto* searchRow = new QHBoxLayout(_search);
    searchRow->setContentsMargins(0, 0, look::dpi(8), 0);
    searchRow->addStretch(1);
    _clear = new QPushButton(_search);
    _clear->setObjectName(QStringLiteral("clearSearch"));
    _clear->setToolTip(QStringLiteral("Clear search"));
    _clear->setFlat(true);
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setFixedSize(look::dpi(34), look::dpi(34));
    _clear->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    searchRow->addWidget(_clear);
    connect(_clear, &QPushButton::clicked, this, [this] {
        // Clearing emits textChanged, which tells the state and hides this button; the focus,
        // which the click may have moved, is all that is left to put back.
        _search->clear();
        _search->setFocus();
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        // The button goes by the trimmed text while the state gets the text as typed: a field
        // holding two spaces shows no clear button, yet the state sees both spaces.
        _clear->setVisible(!t.trimmed().isEmpty());
        _s.setSearchText(t);
    });
    // What Enter added is done with: the next key starts the next search.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        _s.submitSearch();
        _search->selectAll();
    });
    connect(&_s, &PosScreenState::searchTextSet, this, [this](const QString& t) {
        // A text the field already shows must not be set again: the lines below would move the
        // cursor to the end while someone types in the middle of a word.
        if (_search->text() == t)
            return;
        _search->setText(t);
        _search->setCursorPosition(int(t.size()));
    });
    connect(&_s, &PosScreenState::searchFocusWanted, this, [this] { _search->setFocus(); });
    // Plugging the scanner in or out changes the tab, the field's outline and the glow, all from
    // the parameters kept since the last rebuild.
    connect(RetailBarcodeScanner::connected().notifier(), &ObservableNotifier::changed, this,
            [this] { _refreshSearchLook(); });
    sb->addWidget(_search);
    col->addWidget(_searchBlock);
    col->addSpacing(look::dpi(10));

    // Default settings stand in until rebuild fills in the options, the callbacks and the look.
    RetailSearchDropdown::Settings sku;
    _sku = new RetailSearchDropdown(sku, this);
    col->addWidget(_sku);

    _held = new QWidget(this);
    _heldRow = new QHBoxLayout(_held);
    _heldRow->setContentsMargins(0, look::dpi(12), 0, 0);
    _heldRow->setSpacing(look::dpi(8));
    col->addWidget(_held);
    _held->hide();
    col->addSpacing(look::dpi(14));

    // Must exist before _buildHero and _buildNoResults run, as both create their panels as its
    // children.
    _body = new QStackedWidget(this);
    _hero = _buildHero();
    _body->addWidget(_hero);
    // The filter reports the panel's Resize and Show events, which may call for a new picture. It
    // is installed before the timer exists, hence the null check in _warmHeroPicture.
    _hero->installEventFilter(this);
    _heroWarm = new QTimer(this);
    _heroWarm->setSingleShot(true);
    // Every start begins the wait anew, so a window being dragged to another size gets one picture
    // 250 ms after it comes to rest instead of one per step.
    _heroWarm->setInterval(250);
    connect(_heroWarm, &QTimer::timeout, this, [this] {
        // Checked again on firing, because in the 250 ms a search may have replaced the panel or
        // _heroPicture may already have stored a picture under the same key.
        if (_body->currentWidget() != _hero || !_hero->isVisible() || _heroKey() == _heroShotKey)
            return;
        if (!sale_motion::enabled())
            return;
        // Not while it rises in or fades: the picture would keep that frame.
        if (_hero->graphicsEffect())
            return _heroWarm->start();
        _heroPicture();
    });
    _results = new QWidget(_body);
    auto* rv = new QVBoxLayout(_results);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(look::dpi(10));
    _bar = new QWidget(_results);
    auto* bar = new QHBoxLayout(_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(look::dpi(8));
    // A plain label: a translucent one would not fill its green pill, and its
    // white text would stand on the light background.
    _count = new QLabel(_bar);
    _count->setFont(look::font(12.5, 800));
    _count->setObjectName(QStringLiteral("resultCount"));
    _count->setStyleSheet(
        QStringLiteral("QLabel{background:#10B981;color:white;border-radius:10px;padding:3px 10px;}"));
    bar->addWidget(_count);
    _chips = new QHBoxLayout;
    _chips->setSpacing(look::dpi(6));
    bar->addLayout(_chips, 1);
    auto* clear = textButton(_bar, QStringLiteral("close"), QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, this, [this] { _s._clearFinder(); });
    bar->addWidget(clear);
    rv->addWidget(_bar);
    _grid = new ProductGrid(_results);
    // The grid knows nothing of the cart. It asks through this callback while it composes a tile's
    // texts, so a repaint is enough to bring its badges up to date.
    _grid->setCartInfo([this](const Json& p) {
        const Json& id = json::member(p, "id");
        return ProductGrid::CartInfo{_s._packsInCart(id), _s._cartSummaryFor(id)};
    });
    connect(_grid, &ProductGrid::tapped, this, [this](const Json& p, const QRect& r) {
        // Set before the tap is handled, so that the handler finds the rectangle of the tile just
        // tapped and not that of an earlier one.
        _s.flightOrigin = QRectF(r);
        _s._handleProductTap(p);
    });
    connect(_grid, &ProductGrid::longPressed, this, [this](const Json& p, const QRect& r) {
        _s.flightOrigin = QRectF(r);
        _s._showQuantityModal(p);
    });
    connect(_grid, &ProductGrid::minusTapped, this,
            [this](const Json& p) { _s._stepDownProduct(json::member(p, "id")); });
    rv->addWidget(_grid, 1);
    _body->addWidget(_results);
    _none = _buildNoResults();
    _body->addWidget(_none);
    col->addWidget(_body, 1);
}

// Besides building the panel this registers its title and line for recolouring and sets _browse,
// which rebuild and _heroKey use without a null check.
QWidget* ProductFinder::_buildHero()
{
    auto* w = new QWidget(_body);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(look::dpMargins(8, 24, 8, 8));
    v->setSpacing(look::dpi(10));
    auto* icon = new IconView(QStringLiteral("storefront"), 34, QColor::fromRgba(kProductFinderGreen), w);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = makeLabel(w, QStringLiteral("Ready when you are"), 20, 800);
    auto* line = new WrappedLabel(
        QStringLiteral("Type a product name, or pick a SKU code — matching products will appear right here."), w);
    line->setFont(look::font(13.5, 500));
    line->setAttribute(Qt::WA_TranslucentBackground);
    line->setAlignment(Qt::AlignHCenter);
    _strongLabels << title;
    _mutedLabels << line;
    v->addWidget(title, 0, Qt::AlignHCenter);
    v->addWidget(line);
    auto* pills = new QHBoxLayout;
    pills->addStretch(1);
    pills->addWidget(new GlassChip({QStringLiteral("Search by name"), false, false,
                                    QColor::fromRgba(kProductFinderGreen), QStringLiteral("keyboard")},
                                   w));
    pills->addWidget(new GlassChip({QStringLiteral("Filter by SKU"), false, false,
                                    QColor::fromRgba(kProductFinderGreen), QStringLiteral("qr_code_2")},
                                   w));
    pills->addStretch(1);
    v->addLayout(pills);
    // Created without a text: the number of products is filled in by rebuild.
    _browse = textButton(w, QStringLiteral("grid_view"), QString());
    _browse->setObjectName(QStringLiteral("browseAll"));
    connect(_browse, &QPushButton::clicked, this, [this] { _s.browseAllProducts(); });
    v->addWidget(_browse, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return w;
}

QWidget* ProductFinder::_buildNoResults()
{
    auto* w = new QWidget(_body);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(look::dpMargins(8, 24, 8, 8));
    v->setSpacing(look::dpi(8));
    v->addWidget(new IconView(QStringLiteral("search_off"), 34, QColor::fromRgba(kProductFinderAmber), w), 0,
                 Qt::AlignHCenter);
    auto* title = makeLabel(w, QStringLiteral("No products match"), 18, 800);
    auto* line = makeLabel(w, QStringLiteral("Try a shorter name, or a different SKU code."), 13.5, 500);
    _strongLabels << title;
    _mutedLabels << line;
    v->addWidget(title, 0, Qt::AlignHCenter);
    v->addWidget(line, 0, Qt::AlignHCenter);
    auto* clear = textButton(w, QStringLiteral("filter_alt_off"), QStringLiteral("Clear filters"));
    connect(clear, &QPushButton::clicked, this, [this] { _s._clearFinder(); });
    v->addWidget(clear, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return w;
}

// Applies the parameters from the top down. _p is stored first because the refresh methods called
// below read it, and showResults comes last so that a change of view starts with the bar, grid and
// panels in their new look.
void ProductFinder::rebuild(const Params& p)
{
    _p = p;
    for (QLabel* l : _strongLabels)
        paintLabel(l, p.strong);
    for (QLabel* l : _mutedLabels)
        paintLabel(l, p.muted);
    _title->setFont(look::font(p.compact ? 22 : 27, 800));
    // The hero's chips are made before the look is known.
    for (GlassChip* chip : _hero->findChildren<GlassChip*>())
        if (chip->options().dark != p.dark) {
            GlassChipOptions o = chip->options();
            o.dark = p.dark;
            chip->setOptions(o);
        }

    RetailSearchDropdown::Settings sku;
    sku.dark = p.dark;
    sku.options = _s.skuCodes;
    // The state writes \"All\" for no filter; the dropdown expects its value to be left unset in
    // that case.
    if (_s.skuFilter != QLatin1String("All"))
        sku.value = _s.skuFilter;
    sku.onChanged = [this](std::optional<QString> code) { _s.setSkuFilter(code); };
    sku.label = QStringLiteral("SKU");
    sku.allLabel = QStringLiteral("All SKU codes");
    sku.searchHint = QStringLiteral("Search SKU code…");
    sku.icon = QStringLiteral("qr_code_2");
    // A code without an entry in the counts is shown with 0.
    sku.countOf = [this](const QString& code) { return _s.skuCounts.value(code, 0); };
    _sku->setSettings(sku);

    // The state has to hold a product list at this point, though the list may be empty, in which
    // case the button is hidden.
    _browse->setText(QStringLiteral("Browse all ") + QString::number(_s.products->size()) +
                     QStringLiteral(" products"));
    _browse->setVisible(!_s.products->empty());

    ProductGrid::Look gl;
    gl.dark = p.dark;
    gl.priceSize = p.priceSize;
    gl.minTileWidth = p.minTileWidth;
    gl.nameSize = p.nameSize;
    gl.muted = p.muted;
    gl.strong = p.strong;
    // In the narrow layout with something in the cart the list scrolls 86 past its last row
    // instead of 18, so that row can be moved further up.
    gl.bottomPadding = !p.wide && !_s.cart.empty() ? 86 : 18;
    _grid->setLook(gl);
    _refreshSearchLook();
    _refreshHeld();
    showResults();
}

// Runs at each rebuild and at each change of the scanner's connection. The glow is refreshed at
// the end because its colour depends on that connection too.
void ProductFinder::_refreshSearchLook()
{
    const bool connected = RetailBarcodeScanner::connected().value();
    _tab->setConnected(connected);
    RetailFieldOptions o;
    o.hint = QStringLiteral("Search product name, SKU — or scan a barcode…");
    o.prefixIcon = QStringLiteral("search");
    o.radius = 16;
    FieldDecoration d = withScannerOutline(retailFieldDecoration(_p.dark, o), connected);
    d.prefixIconColor = QColor::fromRgba(kProductFinderGreen);
    d.textSize = 15;
    // The clear button takes 34 and its margin 8, together 42, so a right padding of 44 ends the
    // text just before the button.
    d.contentPadding.setRight(44);
    _search->setDecoration(d);
    _clear->setIcon(icons::icon(QStringLiteral("close"), retail::mutedText(_p.dark), look::dpi(18)));
    _clear->setVisible(!_search->text().trimmed().isEmpty());
    _refreshGlow();
}

void ProductFinder::paintEvent(QPaintEvent*)
{
    // The glow is painted behind the field by the finder (a graphics effect
    // would blur on every keystroke).
    if (_glow.alpha() == 0 || !_search->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = _glow;
    // The field's geometry is relative to _searchBlock, so the block's position is added to get
    // the finder's own coordinates. The glow then sits 8 lower than the field.
    const QRectF field = QRectF(_search->geometry()).translated(QPointF(_searchBlock->pos()) + QPointF(0, look::dp(8)));
    const double blur = look::dp(22);
    p.setPen(Qt::NoPen);
    // A few widening rounded boxes of falling opacity stand in for the blur.
    const int steps = 6;
    // From the widest box to the narrowest: at scale 1 the first grows by 22 / 2 = 11 on each side
    // and the last by about 1.8. Each has a sixth of the opacity, so a glow of 0.30 is six layers
    // of 0.05 that add up to about 0.26 next to the field and thin out outwards.
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps / 2;
        QColor layer = c;
        layer.setAlphaF(c.alphaF() / steps);
        p.setBrush(layer);
        p.drawRoundedRect(field.adjusted(-grow, -grow, grow, grow), look::dp(16) + grow, look::dp(16) + grow);
    }
}

// Makes the held row anew from the state, then shows or hides it if it went from empty to filled
// or back. Each tile carries its place in heldCarts, so the row has to be refreshed whenever that
// list changes.
void ProductFinder::_refreshHeld()
{
    while (QLayoutItem* item = _heldRow->takeAt(0)) {
        // Tiles are deleted on the spot, so this must not run inside a tile's own tap handler; the
        // callback below puts the restore off to the next turn of the event loop for that reason.
        // The stretch at the end has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    _heldRow->setSpacing(look::dpi(12) - look::dpi(6));
    for (size_t i = 0; i < _s.heldCarts.size(); ++i) {
        const int index = int(i);
        _heldRow->addWidget(new HeldCartTile(
            _s.heldCarts[i], _p.dark,
            [this, index] {
                // After the tap has been handled: restoring rebuilds this row.
                QTimer::singleShot(0, this, [this, index] {
                    _s._restoreCart(index);
                    Q_EMIT cartRecalled();
                });
            },
            _held));
    }
    _heldRow->addStretch(1);
    // The rail's coming and going animate its height.
    const bool shown = !_s.heldCarts.empty();
    // Going from one held bill to two, or from three to two, leaves the row open and needs no
    // motion.
    if (shown == _heldShown)
        return;
    _heldShown = shown;
    if (_heldMotion)
        _heldMotion->stop();
    // Without animation the height cap is lifted as well, since a motion stopped above may have
    // left it part of the way.
    if (!(_entered && isVisible() && sale_motion::enabled())) {
        _held->setMaximumHeight(QWIDGETSIZE_MAX);
        _held->setVisible(shown);
        return;
    }
    // Starts from the height on screen, so a row that is reversed in mid-motion goes on from where
    // it is. When the row closes its tiles are already gone and only the space shrinks.
    const int from = _held->isVisible() ? _held->height() : 0;
    const int to = shown ? _held->sizeHint().height() : 0;
    _held->setMaximumHeight(from);
    _held->show();
    _heldMotion = sale_motion::play(
        this, sale_motion::kRailMs, QEasingCurve::OutCubic,
        [this, from, to](double t) { _held->setMaximumHeight(int(from + (to - from) * t)); },
        [this, shown] {
            // Lifting the cap hands the height back to the layout, so that tiles of another height
            // fit later on.
            _held->setMaximumHeight(QWIDGETSIZE_MAX);
            _held->setVisible(shown);
        });
}

// The index follows the order of the addWidget calls in the constructor: welcome, results, no
// results.
int ProductFinder::bodyView() const { return _body->currentIndex(); }

QString ProductFinder::resultCountText() const { return _count->text(); }

// Chooses the body from the state: not finding gives the welcome panel, a null or empty result the
// no-results panel, anything else the bar and grid. The bar and the grid are filled before the
// view is switched, so the results never appear with the content of an earlier search.
void ProductFinder::showResults()
{
    const auto& r = _s.searchResults;
    const bool finding = _s.finding();
    _setHeaderShown(!finding);
    _refreshGlow();
    if (!finding) {
        _showBody(_hero);
        _warmHeroPicture();
        _letGoOfAnOldList();
        return;
    }
    if (!r || r->empty()) {
        _showBody(_none);
        _letGoOfAnOldList();
        return;
    }
    _refreshBar();
    // Setting the result scrolls the grid to the top and cancels a press, so the same result is
    // not set twice; a rebuild after a cart change keeps the scroll position.
    if (_grid->result() != r)
        _grid->setResult(r);
    _showBody(_results);
}

void ProductFinder::_letGoOfAnOldList()
{
    // A hidden grid would otherwise keep the catalogue it last showed alive
    // beside the one loaded after a sale.
    if (_grid->result() && _grid->result()->source != _s.products)
        _grid->setResult(nullptr);
}

// Does nothing while the view stays the same, which is the usual case from one keystroke to the
// next. Otherwise it switches at once and lets a picture of the old view fade out over the new
// one.
void ProductFinder::_showBody(QWidget* view)
{
    QWidget* old = _body->currentWidget();
    if (old == view)
        return;
    // A change of view cross-fades, the new one rising from 2 % of its height.
    const bool animate = _entered && _body->isVisible() && sale_motion::enabled();
    // Taken before the switch, because the stacked widget hides the old view and its geometry and
    // look are needed for the fade. The welcome panel uses its kept picture, the other views are
    // rendered now.
    const QPixmap leaving = !animate ? QPixmap() : old == _hero ? _heroPicture() : sale_motion::snapshot(old);
    const QRect at = old ? old->geometry() : QRect();
    _body->setCurrentWidget(view);
    // Tiles rise in again whenever the results come back into view, but not when a further
    // keystroke changes the list in place.
    if (view == _results)
        _grid->restartEntrance();
    if (animate) {
        sale_motion::Switch m;
        m.inMs = sale_motion::kBodyInMs;
        m.outMs = sale_motion::kBodyOutMs;
        m.slide = QPointF(0, 0.02);
        // The grid's tiles rise in on their own; a fade of the whole results
        // view would paint the grid again into a pixmap on every frame.
        sale_motion::playSwitch(view == _results ? _bar : view, leaving, at, m);
    }
}

// Opens or closes the header's space by animating its maximum height, while a graphics effect
// handles its content. _headerShown holds the wanted state and not the one on screen, so a
// repeated call does not start the motion afresh.
void ProductFinder::_setHeaderShown(bool shown)
{
    if (shown == _headerShown)
        return;
    _headerShown = shown;
    const bool animate = _entered && isVisible() && sale_motion::enabled();
    if (_headerMotion)
        _headerMotion->stop();
    if (!animate) {
        // Undoes what an interrupted motion may have left behind: a height cap and an effect that
        // keeps the content invisible.
        _header->setMaximumHeight(QWIDGETSIZE_MAX);
        _header->setGraphicsEffect(nullptr);
        _header->setVisible(shown);
        return;
    }
    auto* effect = new SaleMotionEffect(_header);
    _header->setGraphicsEffect(effect);
    // Installing another effect on the header deletes this one. If the header is toggled again
    // during the fade, the callbacks below find a null pointer here and leave the new effect
    // alone.
    QPointer<SaleMotionEffect> e(effect);
    if (shown) {
        // The space opens, the content fades in.
        _header->setMaximumHeight(0);
        _header->show();
        // The size hint comes from the layout and ignores the maximum of 0 set above, so this is
        // the full height to open to.
        const int full = _header->sizeHint().height();
        effect->set(0, {});
        _headerMotion = sale_motion::play(
            this, sale_motion::kHeaderSpaceMs, QEasingCurve::OutCubic,
            [this, full](double t) { _header->setMaximumHeight(int(full * t)); },
            [this] { _header->setMaximumHeight(QWIDGETSIZE_MAX); });
        // Not kept in _headerMotion: stopping the height motion does not stop this fade, which is
        // why its end removes the effect only if it is still the one installed.
        sale_motion::play(
            _header, sale_motion::kHeaderFadeMs, QEasingCurve::OutCubic,
            [e](double t) {
                if (e)
                    e->set(t, {});
            },
            [this, e] {
                if (e && _header->graphicsEffect() == e)
                    _header->setGraphicsEffect(nullptr);
            });
    } else {
        // The content goes at once, its space closes.
        effect->set(0, {});
        // The height at this moment, which is less than the full one if the header was still
        // opening.
        const int from = _header->height();
        _headerMotion = sale_motion::play(
            this, sale_motion::kHeaderSpaceMs, QEasingCurve::OutCubic,
            [this, from](double t) { _header->setMaximumHeight(int(from * (1.0 - t))); },
            [this] {
                _header->hide();
                _header->setGraphicsEffect(nullptr);
                _header->setMaximumHeight(QWIDGETSIZE_MAX);
            });
    }
}

void ProductFinder::_refreshGlow()
{
    // While finding, the field glows green (scanner seen) or red.
    QColor target(Qt::transparent);
    if (_s.finding()) {
        const bool connected = RetailBarcodeScanner::connected().value();
        target =
            colour::withOpacity(connected ? BarcodeStatusTab::kGreen : BarcodeStatusTab::kRed, _p.dark ? 0.30 : 0.22);
    }
    // Compared with the last target and not with _glow, which differs from it during a fade;
    // otherwise each call in mid-fade would start the fade again.
    if (target == _glowTarget)
        return;
    _glowTarget = target;
    const QColor from = _glow;
    // Transparent is black with opacity 0, so a plain mix would pass through dark tones. Taking
    // the other end's colour avoids it: from nothing to green at 0.30, the halfway point is the
    // same green at 0.15.
    auto mix = [](const QColor& a, const QColor& b, double t) {
        // From or to nothing: only the opacity changes.
        const QColor ca = a.alpha() ? a : QColor(b.red(), b.green(), b.blue(), 0);
        const QColor cb = b.alpha() ? b : QColor(a.red(), a.green(), a.blue(), 0);
        return QColor::fromRgbF(
            float(ca.redF() + (cb.redF() - ca.redF()) * t), float(ca.greenF() + (cb.greenF() - ca.greenF()) * t),
            float(ca.blueF() + (cb.blueF() - ca.blueF()) * t), float(ca.alphaF() + (cb.alphaF() - ca.alphaF()) * t));
    };
    if (_glowMotion)
        _glowMotion->stop();
    const bool animate = _entered && isVisible();
    // Before the first show the glow takes its end value directly. Later it starts from the colour
    // now painted, so green turns to red without a jump.
    if (!animate) {
        _glow = target;
        update();
        return;
    }
    _glowMotion =
        sale_motion::play(this, sale_motion::kGlowMs, QEasingCurve::OutCubic, [this, from, target, mix](double t) {
            _glow = mix(from, target, t);
            update();
        });
}

// Plays the entrance at the first show and sets _entered, which allows the other motions from then
// on. Later shows, such as coming back to the screen, return early.
void ProductFinder::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (_entered)
        return;
    _entered = true;
    // The entrance: header, search block, SKU filter and welcome panel rise in.
    int index = 0;
    for (QWidget* w : {_header, _searchBlock, static_cast<QWidget*>(_sku), _hero}) {
        if (w->isVisible() || w == _hero)
            sale_motion::riseIn(w, index, sale_motion::kRise);
        // Counted for hidden parts too, so each part keeps its own turn in the sequence whether or
        // not the header is there.
        ++index;
    }
}

// Writes the count and makes the chips from the query, the SKU filter and the kind of match. There
// is at least one chip, since \"All products\" steps in when neither query nor filter is set.
void ProductFinder::_refreshBar()
{
    const auto& r = _s.searchResults;
    const int n = r ? r->size() : 0;
    _count->setText(QString::number(n) + (n == 1 ? QStringLiteral(" product") : QStringLiteral(" products")));
    const QString query = _s.searchCtrl.trimmed();
    const bool skuActive = _s.skuFilter != QLatin1String("All");
    QList<GlassChipOptions> chips;
    QStringList texts;
    QFontMetrics fm(look::font(11));
    auto chip = [&](const QString& text, const QString& icon, quint32 accent, bool selected) {
        // The chip gets the text cut to 220, while _chipTexts, which resultChips returns, keeps it
        // whole.
        chips << GlassChipOptions{fm.elidedText(text, Qt::ElideRight, look::dpi(220)), _p.dark, selected,
                                  QColor::fromRgba(accent), icon};
        texts << text;
    };
    if (!query.isEmpty())
        chip(QStringLiteral("“") + query + QStringLiteral("”"), QStringLiteral("search"), kProductFinderGreen, false);
    if (skuActive)
        chip(QStringLiteral("SKU · ") + _s.skuFilter, QStringLiteral("qr_code_2"), kProductFinderGreen, false);
    if (query.isEmpty() && !skuActive)
        chip(QStringLiteral("All products"), QStringLiteral("grid_view"), kProductFinderGreen, false);
    if (r && r->fuzzy)
        chip(QStringLiteral("No exact match — similar"), QStringLiteral("auto_fix_high"), kProductFinderAmber, true);
    // The hint that Enter adds the first product is left out for a fuzzy result and when there is
    // no query.
    const bool note = !query.isEmpty() && !(r && r->fuzzy);
    if (note)
        texts << QStringLiteral("Enter adds the first");
    // The same chips with other texts (the next keystroke): updated in place.
    QStringList kinds;
    // Icon and look identify a chip, as its accent and selected flag follow from the icon. Going
    // from \"mil\" to \"milk\" gives the same kinds and changes one label; a result that turns
    // fuzzy gains a chip and loses the note, so the row is made anew.
    for (const auto& o : chips)
        kinds << o.icon + (o.dark ? u'd' : u'l');
    if (note)
        kinds << QStringLiteral("note") + _p.muted.name();
    _chipTexts = texts;
    if (kinds == _chipKinds) {
        for (int i = 0; i < chips.size(); ++i)
            if (_chipWidgets[i]->options().label != chips[i].label)
                _chipWidgets[i]->setOptions(chips[i]);
        return;
    }
    _chipKinds = kinds;
    // Emptied before the widgets are deleted below, so that the list holds no pointers to deleted
    // chips.
    _chipWidgets.clear();
    while (QLayoutItem* item = _chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& o : chips) {
        auto* w = new GlassChip(o, _bar);
        _chipWidgets << w;
        _chips->addWidget(w);
    }
    if (note) {
        auto* l = makeLabel(_bar, QStringLiteral("Enter adds the first"), 11.5, 600);
        paintLabel(l, _p.muted);
        _chips->addWidget(l);
    }
    _chips->addStretch(1);
}

void ProductFinder::refreshTiles() { _grid->refreshTiles(); }

bool ProductFinder::eventFilter(QObject* watched, QEvent* e)
{
    // Both events can leave the kept picture out of date. The event is passed on unhandled, so the
    // panel still gets it.
    if (watched == _hero && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
        _warmHeroPicture();
    return QWidget::eventFilter(watched, e);
}

// Names everything the panel's picture depends on: size, pixel ratio, scale, the two text colours
// and the browse button's visibility and text. Whatever is added to the panel and can change must
// be added here, or an old picture fades out in its place.
QString ProductFinder::_heroKey() const
{
    return QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8")
        .arg(_hero->width())
        .arg(_hero->height())
        .arg(_hero->devicePixelRatioF())
        .arg(look::dp(100))
        .arg(_p.strong.rgba())
        .arg(_p.muted.rgba())
        .arg(_browse->isVisibleTo(_hero))
        .arg(_browse->text());
}

// Returns the kept picture if its key still fits, else renders the panel now. That happens when a
// search begins before the timer has fired.
QPixmap ProductFinder::_heroPicture()
{
    const QString key = _heroKey();
    if (key == _heroShotKey && !_heroShot.isNull())
        return _heroShot;
    QPixmap shot = sale_motion::snapshot(_hero);
    // With an effect running the picture shows a passing frame: good enough for this fade, but it
    // must not be kept.
    if (!_hero->graphicsEffect()) {
        _heroShot = shot;
        _heroShotKey = key;
    }
    return shot;
}

// Starts the timer only if the panel is on show and its picture is out of date, so a call with
// nothing changed costs no more than building the key.
void ProductFinder::_warmHeroPicture()
{
    if (_heroWarm && _body->currentWidget() == _hero && _heroKey() != _heroShotKey)
        _heroWarm->start();
}
