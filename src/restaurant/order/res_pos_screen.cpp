/*
 * Builds and runs the restaurant's order screen: top bar, ticket and category rails, product area
 * and live cart. The constructor creates the widgets, connects the model's signals to views and
 * dialogs, and then sets up the model. After that the controls write to the shared state or call
 * the model, and its signals come back as refresh() for the whole screen, refreshAfterCartChange()
 * for cart edits or refreshProducts() for browsing. While the screen is hidden the model is paused
 * and these refreshes just set _staleWhileAway; the next show resumes the model and catches up.
 */
#include "restaurant/order/res_pos_screen.h"

#include "core/colour.h"
#include "core/json.h"
#include "look/app_loader.h"
#include "look/face_cache.h"
#include "look/floating_messages.h"
#include "look/fullscreen.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "look/typing_focus.h"
#include "look/user_session_chip.h"
#include "restaurant/model/cart_adding.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/line_editors.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/add_to_cart_flight.h"
#include "restaurant/order/browse_bar.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/catalogue_views.h"
#include "restaurant/order/checkout_wiring.h"
#include "restaurant/order/customer_ledger_dialog.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/held_rail_view.h"
#include "restaurant/order/kot_dialogs.h"
#include "restaurant/order/line_editor_views.h"
#include "restaurant/order/live_cart_panel.h"
#include "restaurant/order/mobile_quick_bar.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/order/pending_panel.h"
#include "restaurant/order/product_grid_view.h"
#include "restaurant/order/product_photo.h"
#include "restaurant/order/res_printer_settings_dialog.h"
#include "restaurant/order/ticket_rail_view.h"
#include "restaurant/order/variant_chooser.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <utility>

namespace {

constexpr quint32 kResPosScreenAccent = 0xFFE5303B;

QColor textColour(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }
QColor mutedColour(bool dark) { return dark ? QColor(255, 255, 255, 140) : QColor::fromRgba(0xFF667085); }

// A glass card with a heading; the region's content goes under it.
class OrderPanel : public QWidget {
public:
    OrderPanel(const QString& heading, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(12, 8, 12, 8));
        col->setSpacing(look::dpi(6));
        _heading = new QLabel(heading, this);
        _heading->setObjectName(QStringLiteral("panelHeading"));
        col->addWidget(_heading);
        body = new QVBoxLayout;
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(look::dpi(4));
        col->addLayout(body, 1);
        // Needs _heading, so it runs after the label exists.
        restyle();
    }
    // Short screens: no heading and slimmer edges.
    void setShort(bool isShort)
    {
        _heading->setVisible(!isShort);
        layout()->setContentsMargins(isShort ? look::dpMargins(10, 6, 10, 6) : look::dpMargins(12, 8, 12, 8));
    }
    // Resets only the heading's font and colour. The card itself follows the theme through the key
    // used in paintEvent().
    void restyle()
    {
        _heading->setFont(look::font(13, 700, 0.6));
        QPalette pal = _heading->palette();
        pal.setColor(QPalette::WindowText, mutedColour(theme::isDark()));
        _heading->setPalette(pal);
    }
    // Callers add their content here, below the heading; it takes the stretch of the card.
    QVBoxLayout* body;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Drawn once per size and theme; a small repaint copies its piece.
        const bool dark = theme::isDark();
        QPainter painter(this);
        // The key holds the theme and the size of one dp, so a change of either draws the card
        // anew instead of reusing the kept picture.
        _face.paint(this, painter, e->region(), QStringLiteral("%1|%2").arg(dark).arg(look::dp(1)), [&](QPainter& p) {
            p.setPen(QPen(glassBorderColor(dark), 1));
            p.setBrush(glassCardColor(dark));
            // The half-pixel inset keeps the 1-pixel border inside the widget: at a width of 100
            // the outline runs from 0.5 to 99.5 and its stroke covers 0 to 100.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look::dp(14), look::dp(14));
        });
    }

private:
    QLabel* _heading;
    look::KeptFace _face;
};

// Whether the tick's shown state changes; `shown` follows `wanted`.
bool tickChanges(bool wanted, bool& shown)
{
    // Equal values mean nothing to do, so repeated refreshes during one tick do not start its
    // animation again.
    if (wanted == shown)
        return false;
    shown = wanted;
    return true;
}

// Starts with empty text; the caller or a later refresh fills it in.
QLabel* label(QWidget* parent, double size, int weight, const QColor& colour)
{
    return look::textLabel(QString(), size, weight, colour, parent);
}

QToolButton* barButton(QWidget* parent, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // The button shows just an icon, so the tip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setIcon(icons::icon(icon, Qt::white, look::dpi(22)));
    b->setIconSize(QSize(look::dpi(22), look::dpi(22)));
    b->setFixedSize(look::dpi(40), look::dpi(40));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

ResPosScreen::ResPosScreen(MasterCarts* store, ResMenuCache* menu, QWidget* parent)
    : OrderScreenView(parent), _model(new ResPosScreenModel(store, menu, this))
{
    // Comes before the connections, which use the widgets it creates. The model already exists
    // here, as some of those views take references to its parts.
    build();
    auto& s = state();
    connect(&s, &ResPosScreenState::changed, this, &ResPosScreen::refresh);
    connect(&s, &ResPosScreenState::cartVersionChanged, this, &ResPosScreen::refreshAfterCartChange);
    connect(&s, &ResPosScreenState::message, this, [this](const QString& text, quint32 colour, int ms) {
        FloatingMessage m;
        m.text = text;
        m.background = colour::argb(colour);
        m.textColor = Qt::white;
        m.durationMs = ms;
        FloatingMessages::show(this, m);
    });
    connect(&s, &ResPosScreenState::errorModal, this, [this](const QString& text) { _showErrorModal(text); });
    connect(&_model->guard(), &PasscodeGuard::passcodeRequested, this,
            [this](PasscodeRequest* r) { orderdialogs::showPasscode(this, r); });
    connect(&_model->rail(), &TicketRail::selectedPillWanted, this, [this] {
        // After the rebuild has laid the pills out.
        QTimer::singleShot(0, this, [this] { _railView->scrollToSelected(); });
    });
    connect(&_model->held(), &HeldCarts::cartSheetWanted, this, &ResPosScreen::cartSheetRequested);
    connect(&_model->swap(), &TableSwap::cartSheetWanted, this, &ResPosScreen::cartSheetRequested);
    connect(_allTables, &QToolButton::clicked, this, [this] { _showAllTablesPicker(); });
    connect(_printersButton, &QToolButton::clicked, this, [this] { _showPrinterSettings(); });
    auto& kitchen = _model->kitchen();
    kitchen.setViewContext(this);
    connect(&kitchen, &KitchenOutput::kotPrinterChoiceWanted, this,
            [this] { kotdialogs::showPrinterChooser(this, _model->kitchen()); });
    connect(&kitchen, &KitchenOutput::kotSent, this, [this](const QList<KotSentItem>& items, const QString& printer) {
        kotdialogs::showSent(this, items, printer);
    });
    connect(_allCategories, &QToolButton::clicked, this, [this] { _showAllCategoriesPicker(); });
    // A chip closes the quick bar before it opens its picker.
    connect(_quickBar, &MobileQuickBar::tablesRequested, this, [this] {
        // The flag is cleared and shown first, so the title is back in the bar by the time the
        // picker opens.
        _showQuickBar = false;
        refresh();
        _showAllTablesPicker();
    });
    connect(_quickBar, &MobileQuickBar::categoriesRequested, this, [this] {
        _showQuickBar = false;
        refresh();
        _showAllCategoriesPicker();
    });

    // The ticket's customer: the sheet, the banner with the ledger entry, the floating button.
    auto openCustomers = [this] { customersheet::_showCustomerModal(this, *_model); };
    connect(_customer, &QToolButton::clicked, this, openCustomers);
    connect(this, &ResPosScreen::customerSheetRequested, this, openCustomers);
    // A delivery or pickup ticket without a customer: the sheet, then the hold once one is chosen.
    connect(&_model->held(), &HeldCarts::customerSheetWanted, this, [this] {
        // The ticket's name is captured when the sheet opens and compared when a customer has been
        // chosen. If ticket A asked for the sheet and ticket B is selected by then, the names
        // differ and nothing is held.
        customersheet::_showCustomerModal(this, *_model, [this, ticket = state().selectedTable.name()] {
            if (state().selectedTable.name() == ticket)
                _model->held()._holdCart();
        });
    });
    auto* customerBanner = customersheet::_buildCustomerBanner(*_model, _banner);
    static_cast<OrderPanel*>(_banner)->body->addWidget(customerBanner);
    // The customer banner takes this label's place in the panel. refreshRails() still sets the
    // label's text, but it stays hidden.
    _bannerText->hide();
    connect(customerBanner, &CustomerBanner::ledgerRequested, this, [this] {
        customerledger::_showCustomerLedgerDialog(this, *_model, _model->checkout()._currentCartAmount());
    });
    auto* customerFab = customersheet::_buildSelectCustomerFab(*_model, this);
    connect(customerFab, &QPushButton::clicked, this, openCustomers);
    connect(&s, &ResPosScreenState::changed, customerBanner, [customerBanner, customerFab] {
        customerBanner->refresh();
        customerFab->refresh();
    });
    // The floating button also follows cart edits, which the banner does not.
    connect(&s, &ResPosScreenState::cartVersionChanged, customerFab, &SelectCustomerFab::refresh);

    // Browsing: each control updates its field, then the lists are derived again.
    connect(&s, &ResPosScreenState::browseChanged, this, [this] {
        // Browsing touches the product area alone, so the rest of the screen is left as it is.
        // When it cannot be drawn now, the flag makes the next show after a pause do a full
        // refresh.
        if (state().mounted && !_model->paused())
            refreshProducts();
        else
            _staleWhileAway = true;
    });
    connect(_browse, &BrowseBar::queryEdited, this, [this](const QString& text) {
        state().searchQuery = text;
        state()._filterProducts();
    });
    // Shared by the browse bar and the discovery page, so a category tapped in either place has
    // the same effect and ends the list of all items.
    auto pickCategory = [this](const QString& code) {
        state().selectedCategory = code;
        state().showAllItems = false;
        state()._filterProducts();
    };
    connect(_browse, &BrowseBar::categoryTapped, this, pickCategory);
    connect(_discovery, &DiscoveryView::categoryTapped, this, pickCategory);
    connect(_browse, &BrowseBar::allItemsTapped, this, [this] {
        state().selectedCategory = QStringLiteral("All");
        // The bar's button is a toggle: a second tap leaves the full list again. The discovery
        // page's entry below sets the flag to true instead.
        state().showAllItems = !state().showAllItems;
        state()._filterProducts();
    });
    connect(_discovery, &DiscoveryView::browseAllTapped, this, [this] {
        state().selectedCategory = QStringLiteral("All");
        state().showAllItems = true;
        state()._filterProducts();
    });

    // Adding: the grid's taps go to the model; its answers come back here.
    connect(_grid, &ProductGridView::addRequested, this, [this](int position, const QRectF& origin, quint32 tint) {
        const Json& products = state().shopData.products();
        // The position comes from the grid and may no longer fit the product list, so one outside
        // it is ignored.
        if (position < 0 || size_t(position) >= products.size())
            return;
        // A copy, so the dish stays valid even if handling the tap changes the product list.
        const Json product = products[size_t(position)];
        // Stored before the tap is handled, because _playAddToCartFlight() reads the origin and
        // tint when the model reports the add.
        _model->adding()._rememberAddOrigin(origin, tint);
        _model->adding().handleProductTap(product);
    });
    connect(_grid, &ProductGridView::minusRequested, this, [this](int position) {
        const Json& products = state().shopData.products();
        // Bounds are checked as for adding, and the dish is again passed as a copy.
        if (position >= 0 && size_t(position) < products.size())
            _model->adding()._decrementProduct(Json(products[size_t(position)]));
    });
    connect(&_model->adding(), &CartAdding::variantChooserWanted, this,
            [this](const Json& product) { _showVariantModal(product); });
    connect(&_model->adding(), &CartAdding::added, this, &ResPosScreen::_playAddToCartFlight);
    _flashTimer = new QTimer(this);
    // Single shot: one run ends one highlight, and _flashCartLine() starts it again for the next.
    _flashTimer->setSingleShot(true);
    connect(_flashTimer, &QTimer::timeout, this, [this] {
        _flashLineKey.reset();
        refreshCart();
    });
    look::onLookChanged(this, [this] {
        // No width class has the value -1, so the next resize refreshes even if the class is the
        // same as before the look changed.
        _lastWidthClass = -1;
        refresh();
    });
    _steps = new CartLineSteps(s, _model->sync(), _model->guard(), this);
    checkoutwiring::wire(this);
    _pendingPanel = new PendingPaymentsPanel(this, _model->pending());
    connect(&_model->checkout(), &ResCheckout::checkoutFinished, this, [this] { _takeSearchFocus(); });
    // Installed on the application, so Enter is seen whichever widget of the window has the focus;
    // eventFilter() narrows it down.
    qApp->installEventFilter(this);
    // Runs after the connections, so signals sent during set-up already reach this screen. The
    // refresh after it draws the resulting state.
    _model->setUp();
    refresh();
}

ResPosScreen::~ResPosScreen()
{
    // The model is a child of the screen and is deleted after this body, so it can still be torn
    // down here.
    qApp->removeEventFilter(this);
    _model->tearDown();
}

void ResPosScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are no return to the screen and leave the focus alone.
    if (!e->spontaneous()) {
        typingfocus::followTop(this, [this] { _takeSearchFocus(); });
        _takeSearchFocus();
    }
    // A first show finds the model running and ends here; the rest is for coming back after
    // hideEvent() paused it.
    if (e->spontaneous() || !_model->paused())
        return;
    // Matches the removal in hideEvent(). Qt does not add a second entry for a filter that is
    // already installed.
    qApp->installEventFilter(this);
    // The screen shows as it was first; what changed meanwhile is read a turn later.
    QTimer::singleShot(0, this, [this] {
        // The screen may have been hidden again, or the model resumed, before this turn came.
        if (!isVisible() || !_model->paused())
            return;
        // Resuming comes before the refresh, because refresh() does nothing but set the stale flag
        // while the model is paused.
        _model->resume();
        // Reads and clears the flag in one step, so a change that arrives during the refresh can
        // set it again.
        if (std::exchange(_staleWhileAway, false))
            refresh();
    });
}

void ResPosScreen::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Minimising the window is spontaneous too and does not pause the model; leaving the screen
    // inside the program does.
    if (e->spontaneous())
        return;
    // A hidden screen must not act on Enter keys meant for the one that replaced it.
    qApp->removeEventFilter(this);
    _model->pause();
}

ResPosScreenState& ResPosScreen::state() { return _model->state(); }

QWidget* ResPosScreen::productLoader() const { return _loader; }

// In logical units, not device pixels, which is what the layout limits are compared with.
int ResPosScreen::layoutWidth() const { return int(look::logical(width())); }

// Creates the widgets and their order only. What is shown at a given width or state is decided
// later by the refresh methods and resizeEvent().
void ResPosScreen::build()
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Top bar
    _topBar = new QWidget(this);
    _topBar->setFixedHeight(look::dpi(kTopBarHeight));
    auto* surface = glassBarSurface(_topBar);
    // The surface is a background behind the bar's buttons. It is not in the layout, so
    // resizeEvent() gives it its size.
    surface->lower();
    auto* bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(look::dpMargins(14, 0, 8, 0));
    bar->setSpacing(look::dpi(6));
    _titleBlock = new QWidget(_topBar);
    auto* titleRow = new QHBoxLayout(_titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(look::dpi(6));
    auto* iconBox = new IconView(QStringLiteral("point_of_sale"), 22, Qt::white, _titleBlock);
    iconBox->setStyleSheet(QStringLiteral("border:1px solid rgba(255,255,255,90);border-radius:8px;"));
    titleRow->addWidget(iconBox);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = label(_titleBlock, 18, 800, Qt::white);
    title->setText(QStringLiteral("POS"));
    _subtitle = label(_titleBlock, 12, 500, QColor(255, 255, 255, 200));
    titles->addWidget(title);
    titles->addWidget(_subtitle);
    titleRow->addLayout(titles);
    bar->addWidget(_titleBlock);
    // Narrow layout: the quick bar stands in the title's place while open.
    _quickBar = new MobileQuickBar(_topBar);
    _quickBar->hide();
    // Ten shares of the free width against the one of the spacer after it, so the open quick bar
    // fills most of the title's place.
    bar->addWidget(_quickBar, 10);
    bar->addStretch(1);

    _offline = new QWidget(_topBar);
    auto* off = new QHBoxLayout(_offline);
    off->setContentsMargins(look::dpMargins(8, 2, 8, 2));
    off->addWidget(new IconView(QStringLiteral("cloud_off"), 16, Qt::white, _offline));
    auto* offText = label(_offline, 12, 800, Qt::white);
    offText->setText(QStringLiteral("OFFLINE"));
    off->addWidget(offText);
    _offline->setStyleSheet(QStringLiteral("background:rgba(0,0,0,60);border-radius:10px;"));
    bar->addWidget(_offline);

    _quickToggle = barButton(_topBar, QStringLiteral("grid_view"), QStringLiteral("Tables & categories"));
    connect(_quickToggle, &QToolButton::clicked, this, [this] {
        _showQuickBar = !_showQuickBar;
        refresh();
    });
    _allTables = barButton(_topBar, QStringLiteral("table_restaurant"), QStringLiteral("All tables"));
    _allCategories = barButton(_topBar, QStringLiteral("category"), QStringLiteral("All categories"));
    _customer = barButton(_topBar, QStringLiteral("person_outline"), QStringLiteral("Customer account"));
    _printersButton = barButton(_topBar, QStringLiteral("print"), QStringLiteral("Printers"));
    // The casts give the list one common element type, which the loop needs.
    for (QWidget* w :
         {static_cast<QWidget*>(_quickToggle), static_cast<QWidget*>(_allTables), static_cast<QWidget*>(_allCategories),
          static_cast<QWidget*>(_customer), static_cast<QWidget*>(_printersButton)})
        bar->addWidget(w);
    _trailing = new QWidget(_topBar);
    auto* trailing = new QHBoxLayout(_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->addWidget(new FullscreenButton(Qt::white, _trailing));
    trailing->addWidget(new UserSessionChip(_trailing));
    bar->addWidget(_trailing);
    _cartButton = barButton(_topBar, QStringLiteral("shopping_cart"), QStringLiteral("Open cart"));
    connect(_cartButton, &QToolButton::clicked, this, &ResPosScreen::cartSheetRequested);
    _cartBadge = new BumpPill(Qt::black, Qt::white, _cartButton);
    _cartBadge->setFixedSize(look::dpi(26), look::dpi(22));
    // The badge is a child of the button and in no layout, so its size and place are set by hand.
    _cartBadge->move(look::dpi(16), -look::dpi(2));
    bar->addWidget(_cartButton);
    col->addWidget(_topBar);

    // Body; the live cart stands flush at the right edge.
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(look::dpMargins(10, 10, 10, 10));
    column->setSpacing(look::dpi(8));

    _banner = new OrderPanel(QStringLiteral("Customer"), this);
    _bannerText = label(_banner, 14, 600, textColour(theme::isDark()));
    // The member is a plain widget pointer because OrderPanel is known only inside this source
    // file, hence the cast to reach its body.
    static_cast<OrderPanel*>(_banner)->body->addWidget(_bannerText);
    column->addWidget(_banner);

    _ticketRail = new OrderPanel(QStringLiteral("Tickets"), this);
    _railView = new TicketRailView(_model->state(), _model->rail(), _ticketRail);
    // After the screen has rebuilt for the ticket.
    connect(_railView, &TicketRailView::ticketChosen, this,
            [this] { QMetaObject::invokeMethod(this, [this] { _takeSearchFocus(); }, Qt::QueuedConnection); });
    static_cast<OrderPanel*>(_ticketRail)->body->addWidget(_railView);
    column->addWidget(_ticketRail);

    _browseBar = new OrderPanel(QStringLiteral("Categories"), this);
    _browse = new BrowseBar(_model->state(), _browseBar);
    static_cast<OrderPanel*>(_browseBar)->body->addWidget(_browse);
    column->addWidget(_browseBar);

    _heldRail = new OrderPanel(QStringLiteral("Held carts"), this);
    _heldView = new HeldRailView(_model->state(), _model->held(), _heldRail);
    static_cast<OrderPanel*>(_heldRail)->body->addWidget(_heldView);
    // Starts hidden; showHeldRail() opens it once there are held carts.
    _heldRail->hide();
    column->addWidget(_heldRail);

    _productArea = new QWidget(this);
    auto* area = new QVBoxLayout(_productArea);
    area->setContentsMargins(0, 0, 0, 0);
    // The loader and the menu panel share this area, and refreshProducts() shows one or the other
    // depending on whether the menu is loading.
    _loader = new AppLoader(60, _productArea);
    area->addWidget(_loader, 1, Qt::AlignCenter);
    _menuPanel = new OrderPanel(QStringLiteral("Menu"), _productArea);
    // One page at a time: discovery when nothing is browsed, the grid for matches, or the notice
    // that nothing was found.
    _catalogue = new QStackedWidget(_menuPanel);
    _discovery = new DiscoveryView(_catalogue);
    _grid = new ProductGridView(_catalogue);
    _noResults = new NoResultsView(_catalogue);
    _catalogue->addWidget(_discovery);
    _catalogue->addWidget(_grid);
    _catalogue->addWidget(_noResults);
    static_cast<OrderPanel*>(_menuPanel)->body->addWidget(_catalogue, 1);
    area->addWidget(_menuPanel, 1);
    column->addWidget(_productArea, 1);
    bodyRow->addLayout(column, 1);

    // The live cart: header, lines and the footer (customer, totals, payment,
    // ticket actions and PLACE ORDER).
    _cartPanel = new LiveCartPanel(*this, this);
    // These pointers are borrowed from the cart panel and its footer, so they are valid as long as
    // the panel is.
    _cartCount = _cartPanel->countPill();
    _cartScroll = _cartPanel->lineScroll();
    _footer = _cartPanel->footer();
    _holdButton = _footer->holdButton();
    _clearButton = _footer->clearButton();
    _kotButton = _footer->kotButton();
    _deviceButton = _footer->deviceButton();
    bodyRow->addWidget(_cartPanel);
    col->addLayout(bodyRow, 1);
    // Only OrderPanel objects may go in here, because refresh() and applyHeightClass() cast the
    // entries without a check.
    _panels = {_banner, _ticketRail, _browseBar, _heldRail, _menuPanel};
    // Covers the whole screen and is in no layout, so resizeEvent() keeps its size in step.
    _tick = new KotTickOverlay(this);
    // The second value says whether the label takes the muted colour. A label listed here gets its
    // colour again on each full refresh.
    _themedLabels = {{_bannerText, false}};
}

void ResPosScreen::refresh()
{
    // Without a mounted state there is nothing to draw, and no stale mark is left either.
    if (!state().mounted)
        return;
    if (_model->paused()) {
        // The change is noted rather than drawn, and showEvent() makes up for it with one refresh,
        // however many were skipped.
        _staleWhileAway = true;
        return;
    }
    for (QWidget* panel : _panels)
        static_cast<OrderPanel*>(panel)->restyle();
    const bool dark = theme::isDark();
    for (const auto& [l, muted] : std::as_const(_themedLabels))
        look::setTextColour(l, muted ? mutedColour(dark) : textColour(dark));
    refreshTopBar();
    refreshRails();
    refreshProducts();
    refreshCart();
    // Acts only when the wanted state flips, so a refresh for some other reason during the
    // animation does not start it over.
    if (tickChanges(model().kitchen().showKotAnimation(), _tickShown)) {
        if (_tickShown)
            _tick->play();
        else
            _tick->hide();
    }
    // Repaints the screen's own backdrop, which the child views' refreshes do not cover.
    update();
}

// A cart edit changes no look: the views that show lines and counts refresh
// themselves, and the screen is not restyled or repainted whole (a tap paints
// the line at once).
void ResPosScreen::refreshAfterCartChange()
{
    if (!state().mounted)
        return;
    if (_model->paused()) {
        // The catch-up is then a full refresh, which includes the four steps below.
        _staleWhileAway = true;
        return;
    }
    refreshTopBar();
    refreshRails();
    refreshProducts();
    refreshCart();
}

void ResPosScreen::refreshTopBar()
{
    const auto& s = state();
    const int w = layoutWidth();
    const bool narrow = ResPosScreenState::isNarrowLayout(w);
    const bool wide = ResPosScreenState::_isWideLayout(w);
    // The flag alone is not enough: if the window is widened while the quick bar is open, the
    // normal title and buttons return.
    const bool quick = narrow && _showQuickBar;
    _subtitle->setText(s.billingTitle());
    _offline->setVisible(!s.isOnline && !quick);
    _quickToggle->setVisible(narrow);
    _titleBlock->setVisible(!quick);
    _quickBar->setVisible(quick);
    _quickToggle->setToolTip(quick ? QStringLiteral("Close") : QStringLiteral("Tables & categories"));
    _quickToggle->setIcon(
        icons::icon(quick ? QStringLiteral("close") : QStringLiteral("grid_view"), Qt::white, look::dpi(22)));
    _allTables->setVisible(!narrow);
    _allCategories->setVisible(!narrow);
    _customer->setVisible(!quick);
    // An object means a customer is chosen; any other value, such as null, counts as none.
    const bool hasCustomer = s.selectedCustomer.is_object();
    _customer->setIcon(icons::icon(hasCustomer ? QStringLiteral("person") : QStringLiteral("person_outline"),
                                   hasCustomer ? QColor::fromRgba(0xFF69F0AE) : QColor(Qt::white), look::dpi(22)));
    _printersButton->setVisible(!quick);
    _trailing->setVisible(!quick);
    // The wide layout has the live cart panel beside the menu, so this button is for the other
    // two.
    _cartButton->setVisible(!wide);
    const qint64 items = s.totalItems();
    _cartBadge->setVisible(items > 0);
    _cartBadge->setText(QString::number(items));
}

void ResPosScreen::refreshRails()
{
    const auto& s = state();
    _banner->setVisible(s.selectedCustomer.is_object());
    if (s.selectedCustomer.is_object())
        _bannerText->setText(json::textOf(json::member(s.selectedCustomer, "name")) + QStringLiteral("  ·  ") +
                             json::textOf(json::member(s.selectedCustomer, "mobile")));
    _railView->refresh();
    _heldView->refresh();
    // Comes after the held view's refresh, so the opening animation measures the rail with its new
    // content.
    showHeldRail(!model().held().heldCarts().empty());
}

void ResPosScreen::showHeldRail(bool show)
{
    // Runs on each refresh, so an unchanged answer must not restart the animation.
    if (show == _heldShown)
        return;
    _heldShown = show;
    if (!_heldAnim) {
        _heldAnim = new QVariantAnimation(this);
        _heldAnim->setDuration(300);
        _heldAnim->setEasingCurve(QEasingCurve::InOutBack);
        // The easing curve overshoots at both ends. When opening from 0 it first dips below 0, and
        // a height limit may not be negative, so it is cut off at 0.
        connect(_heldAnim, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { _heldRail->setMaximumHeight(qMax(0, v.toInt())); });
        // After opening, the limit is lifted so the rail can grow with its content; after closing,
        // the rail is hidden so it takes no space in the column.
        connect(_heldAnim, &QVariantAnimation::finished, this, [this] {
            if (_heldShown)
                _heldRail->setMaximumHeight(QWIDGETSIZE_MAX);
            else
                _heldRail->hide();
        });
    }
    // Stopping midway does not emit finished, so an interrupted closing does not hide a rail that
    // is opening again.
    _heldAnim->stop();
    // Starts from the present height, so a reversal does not jump: a rail caught at 50 while
    // closing opens again from 50.
    const int from = _heldRail->isVisible() ? _heldRail->height() : 0;
    if (show) {
        // The limit is set before showing, or the rail would appear at full height for a moment.
        _heldRail->setMaximumHeight(from);
        _heldRail->show();
    }
    _heldAnim->setStartValue(from);
    _heldAnim->setEndValue(show ? _heldRail->sizeHint().height() : 0);
    _heldAnim->start();
}

void ResPosScreen::refreshProducts()
{
    const auto& s = state();
    _loader->setVisible(s.isLoading);
    _menuPanel->setVisible(!s.isLoading);
    const bool dark = theme::isDark();
    s.catalogue();  // brought up to date with the menu first
    // The search is run again only if this key changes, so cart edits reuse the last result. With
    // version 7, 120 products, the query tea and the category All it reads 7|120|tea, a line
    // break, then All. Query and category go in through one call, so a percent sign and digit
    // typed by the user are not taken for a placeholder.
    const QString memoKey = QStringLiteral("%1|%2|%3\n%4")
                                .arg(s.shopData.productsVersion())
                                .arg(s.shopData.products().size())
                                .arg(s.searchQuery, s.selectedCategory);
    if (memoKey != _browseMemoKey) {
        _browseMemo = s.browseResult();
        _browseMemoKey = memoKey;
    }
    const CatalogueIndex::Result& r = _browseMemo;
    _browse->refresh(int(r.main.size()));
    const QString browseKey =
        s.searchQuery + QLatin1Char('\n') + s.selectedCategory + (s.showAllItems ? QStringLiteral("\n1") : QString());
    // A new query, category or all-items choice starts the list at its top. A refresh after a cart
    // edit has the same key and keeps the scroll position.
    const bool toTop = browseKey != _lastBrowseKey;
    _lastBrowseKey = browseKey;
    if (!s.isBrowsing()) {
        _discovery->setCategories(s.catalogue().categories(), dark);
        _catalogue->setCurrentWidget(_discovery);
        // Done once per menu version, and not for an empty menu.
        if (!s.shopData.products().empty() && _gridPreparedFor != s.shopData.productsVersion()) {
            // The first search's grid is drawn ahead, a moment after the menu shows.
            _gridPreparedFor = s.shopData.productsVersion();
            QTimer::singleShot(kPrepareGridMs, this, [this] {
                // Conditions may have changed during the delay: a hidden screen needs no
                // preparation, and a grid already on show must not have its data replaced.
                if (!isVisible() || _catalogue->currentWidget() == _grid || state().shopData.products().empty())
                    return;
                // A first key shows the first dishes of the menu that hold it.
                CatalogueIndex::Result first;
                // The smaller of the two counts is used, so a short menu is not read past its end:
                // three dishes give at most positions 0, 1 and 2.
                for (int i = 0; i < std::min<int>(kPreparedCards, int(state().shopData.products().size())); ++i)
                    first.main.append(i);
                _grid->prepare(gridData(first), _catalogue->contentsRect().size());
            });
        }
    } else if (!r.isEmpty()) {
        // Size and data are handed over before the page is switched, so the grid comes up already
        // filled.
        _grid->sizeWhileHidden(_catalogue->contentsRect().size());
        _grid->setData(gridData(r), toTop);
        _catalogue->setCurrentWidget(_grid);
    } else {
        _noResults->setQuery(s.searchQuery, dark);
        _catalogue->setCurrentWidget(_noResults);
    }
}

ProductGridView::Data ResPosScreen::gridData(const CatalogueIndex::Result& r) const
{
    auto& s = _model->state();
    ProductGridView::Data d;
    // A pointer, not a copy. The positions in main and others index into this list, so they belong
    // with the version passed beside it.
    d.products = &s.shopData.products();
    d.version = s.shopData.productsVersion();
    d.main = r.main;
    d.others = r.others;
    // Quantities are summed by product id, since one dish can stand on several cart lines: lines
    // of 2 and 1 with the same id give 3 on its card.
    for (const Json& l : s.currentCart())
        d.quantities[json::textOf(json::member(l, "id"))] += ResCartLine::qtyOf(l);
    const int w = layoutWidth();
    d.dark = theme::isDark();
    d.compact = ResPosScreenState::isNarrowLayout(w);
    d.nameSize = ResPosScreenState::nameTextSize(w);
    d.priceSize = ResPosScreenState::priceTextSize(w);
    d.bottomMargin = TicketKind::ofTicket(s.selectedTable.name()).isSpecialTicket() ? 96 : 20;
    return d;
}

void ResPosScreen::refreshCart()
{
    // The counterpart of the cart button in refreshTopBar(): the panel is shown in the wide layout
    // alone. It is refreshed even when hidden.
    _cartPanel->setVisible(ResPosScreenState::_isWideLayout(layoutWidth()));
    _cartPanel->refresh();
}

QCoro::Task<> ResPosScreen::_showAllCategoriesPicker()
{
    // The picker is awaited and its callback may come after the screen is gone, so the callback
    // goes through a guarded pointer.
    QPointer<ResPosScreen> self(this);
    const std::function<void(const QString&)> pick = [self](const QString& code) {
        if (self)
            self->_selectCategoryFromPicker(code);
    };
    co_await cataloguedialogs::showAllCategoriesPicker(this, state(), pick);
}

void ResPosScreen::_selectCategoryFromPicker(const QString& code)
{
    auto& s = state();
    // The box and the stored query are both emptied, so an old search does not narrow the chosen
    // category.
    _browse->searchBox()->clear();
    s.searchQuery.clear();
    s.selectedCategory = code;
    // Choosing All opens the full list instead of returning to the discovery page; a category code
    // turns the flag off.
    s.showAllItems = code == QLatin1String("All");
    s._filterProducts();
    // Scrolling waits one turn, so the bar has handled the new selection first. The code is
    // captured by value because the caller's reference may have ended.
    QTimer::singleShot(0, this, [this, code] {
        if (_browse->isVisible())
            _browse->scrollToCategory(code);
    });
}

// The product is taken by value: it then lives in the coroutine, while the signal's reference may
// end at the first suspension.
QCoro::Task<> ResPosScreen::_showVariantModal(Json product)
{
    co_await variantchooser::_showVariantModal(this, _model->adding(), std::move(product));
}

QCoro::Task<> ResPosScreen::_editCartLinePrice(int index)
{
    co_await lineeditors::_editCartLinePrice(this, _model->editors(), index);
}

QCoro::Task<> ResPosScreen::_editCartItemNotes(int index)
{
    co_await lineeditors::_editCartItemNotes(this, _model->editors(), index);
}

// The target of the flying chip: the count in the live cart when the layout is wide, otherwise the
// cart button in the top bar.
QWidget* ResPosScreen::cartIcon() const
{
    return ResPosScreenState::_isWideLayout(layoutWidth()) ? static_cast<QWidget*>(_cartCount)
                                                           : static_cast<QWidget*>(_cartButton);
}

QWidget* ResPosScreen::liveCartPanel() const { return _cartPanel; }

QWidget* ResPosScreen::cartRow(int index) const { return _cartPanel->row(index); }

void ResPosScreen::bumpCart()
{
    ++state().cartBump;
    // Both counters are bumped without asking which one is on show, so the layout does not matter
    // here.
    _cartCount->bump();
    _cartBadge->bump();
}

void ResPosScreen::_flashCartLine(const QString& key)
{
    _flashLineKey = key;
    // Starting a running timer begins its time again. With adds at 0 and 500 ms, the second line
    // stays lit until 1700 ms instead of losing its highlight at 1200.
    _flashTimer->start(1200);
    refreshCart();
}

void ResPosScreen::_playAddToCartFlight(bool newLine, const QString& name, const QString& flashKey)
{
    auto& s = state();
    if (!s.mounted)
        return;
    if (newLine) {
        QPointer<ResPosScreen> self(this);
        // The scroll waits one turn, so that the new row is laid out and the bar's maximum
        // includes it.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->state().mounted || !self->_cartScroll->isVisible())
                return;
            QScrollBar* bar = self->_cartScroll->verticalScrollBar();
            // With no start value set, the animation begins at the current scroll position. It
            // belongs to the bar and deletes itself when it stops.
            auto* anim = new QPropertyAnimation(bar, "value", bar);
            anim->setDuration(380);
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
            anim->setEasingCurve(curve);
            anim->setEndValue(bar->maximum());
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    QWidget* icon = cartIcon();
    const bool iconReady = icon && icon->isVisible() && icon->width() > 0 && window();
    const CartAdding& adding = _model->adding();
    // An add without a remembered origin, or with no visible cart icon, has no path to fly. The
    // cart then answers at once, and the origin is known to exist when it is read below.
    if (!adding.addOriginRect() || !iconReady) {
        bumpCart();
        _flashCartLine(flashKey);
        return;
    }
    // Global coordinates, because the chip flies over the window and not inside one widget.
    const QRectF to(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    QPointer<ResPosScreen> self(this);
    new FlyingCartChip(
        window(), *adding.addOriginRect(), to, name, colour::argb(adding.addOriginTint()),
        [self, flashKey] {
            // The chip calls back later, when the screen may have been destroyed or unmounted.
            if (!self || !self->state().mounted)
                return;
            self->bumpCart();
            self->_flashCartLine(flashKey);
        },
        nullptr);
}

QCoro::Task<> ResPosScreen::_showAllTablesPicker()
{
    co_await orderdialogs::showAllTablesPicker(this, state(), _model->rail());
}

QCoro::Task<> ResPosScreen::_showSwapModal() { co_await orderdialogs::showSwap(this, state(), _model->swap()); }

QCoro::Task<> ResPosScreen::_showPrinterSettings()
{
    co_await ResPrinterSettingsDialog::_showPrinterSettings(this, state(), _model->printerSettings());
}

QWidget* ResPosScreen::kotTickOverlay() const { return _tick; }

QCoro::Task<> ResPosScreen::_showErrorModal(QString message) { co_await orderdialogs::showError(this, message); }

// Returns true if Enter was used to ask for the cart sheet, which keeps the key from the focused
// widget. In the other cases the key goes on as usual.
bool ResPosScreen::_handleGlobalEnter(QKeyEvent* e)
{
    // Repeats of a held key are ignored, so one press asks for the sheet once.
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat())
        return false;
    // Return is the key of the main block, Enter that of the number pad; both count.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    if (!isVisible() || !state().mounted)
        return false;
    // Nothing while a dialog is open or closing, whatever it did with the key.
    if (!Navigator::isSettledOn(this))
        return false;
    const auto& s = state();
    // A focused text field of this screen keeps its Enter; the dish search
    // only while a query is typed in it: given back empty or all selected (after
    // a dialog or a bill) it passes Enter on.
    QWidget* f = QApplication::focusWidget();
    const QLineEdit* search = _browse ? _browse->searchBox() : nullptr;
    // With tea typed and the cursor at its end, nothing is selected, so the box is not at rest and
    // keeps its Enter. With the whole word selected, or the box empty, it is at rest.
    const bool searchAtRest = f && f == search && (search->text().isEmpty() || search->selectedText() == search->text());
    if (!searchAtRest && (s.searchFocus || s.paidFocus || s.discountFocus))
        return false;
    // The check by class name also covers types derived from QLineEdit, and fields that the three
    // state flags do not track.
    if (!searchAtRest && f && f->inherits("QLineEdit"))
        return false;
    Q_EMIT cartSheetRequested();
    return true;
}

// Called when the screen is shown, after a ticket is chosen and when a checkout finishes, so the
// next typing goes to the dish search. The narrow layout is left out.
void ResPosScreen::_takeSearchFocus()
{
    if (ResPosScreenState::isNarrowLayout(layoutWidth()))
        return;
    typingfocus::take(this, _browse->searchBox());
}

bool ResPosScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of the whole application, so those of other windows, and of
    // objects that are not widgets, are passed through. The widget test must come before the cast.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        window() == static_cast<QWidget*>(watched)->window())
        return _handleGlobalEnter(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void ResPosScreen::paintEvent(QPaintEvent* e)
{
    // The backdrop is drawn once per size, theme and scale; a small repaint
    // (a tapped card, the flying chip) copies its piece.
    const bool dark = theme::isDark();
    QPainter p(this);
    _backdrop.paint(this, p, e->region(), QStringLiteral("%1|%2").arg(dark).arg(look::dp(1)),
                    [&](QPainter& bp) { LiquidGlassBackground::paint(bp, QRectF(rect()), dark); });
}

// Applies the short or normal form to the panels and the browse bar. Called only when the height
// crosses the limit, not on each resize.
void ResPosScreen::applyHeightClass(bool isShort)
{
    for (QWidget* panel : _panels)
        static_cast<OrderPanel*>(panel)->setShort(isShort);
    _browse->setOneRow(isShort);
}

void ResPosScreen::resizeEvent(QResizeEvent*)
{
    // Surface and overlay are in no layout, so they are fitted by hand on each resize.
    if (auto* surface = _topBar->findChild<GlassBarSurface*>())
        surface->setGeometry(_topBar->rect());
    if (_tick)
        _tick->setGeometry(rect());
    // Compared in logical units, so the limit means the same at each display scale.
    const int heightClass = look::logical(height()) < kShortHeight ? 1 : 0;
    if (heightClass != _lastHeightClass) {
        _lastHeightClass = heightClass;
        applyHeightClass(heightClass == 1);
    }
    const int w = layoutWidth();
    // 0 is narrow, 2 is wide and 1 lies between. A full refresh runs only when the class changes,
    // so dragging the window edge within one class does not rebuild the views.
    const int widthClass = ResPosScreenState::isNarrowLayout(w) ? 0 : ResPosScreenState::_isWideLayout(w) ? 2 : 1;
    if (widthClass != _lastWidthClass) {
        _lastWidthClass = widthClass;
        refresh();
    }
}
