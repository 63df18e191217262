/*
 * Shows one of three tab screens between a top bar and a bottom bar. Taps on the bar and choices
 * in the drawer both reach _onItemTapped, which stores the index that showTab, the title and the
 * drawer read. The ticket store and the alert services come from the session, so work that may run
 * late checks _session or a guarded pointer first. Ready orders wait in _kitchenQueue while
 * _kitchenBusy keeps a single chain of dialogs going. When the session closes, closeForSessionEnd
 * empties that queue and deletes the screens.
 */
#include "restaurant/home/res_dashboard_screen.h"

#include "core/colour.h"
#include "look/first_paint.h"
#include "look/home_sign_out.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/restaurant_glass.h"
#include "look/set_pin_dialog.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/res_sales_history_screen.h"
#include "restaurant/home/kitchen_ready_dialog.h"
#include "restaurant/home/res_bottom_bar.h"
#include "restaurant/home/res_dashboard_drawer.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/shop/restaurant_shop.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "restaurant/tables/table_bill_dialog.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "shop/signed_in_shop.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

// The callbacks given to _signOut use _drawer, which is not built until the body below runs, so
// they must not be called before that.
ResDashboardScreen::ResDashboardScreen(SignedInShop& session, int initialTab, QWidget* parent,
                                       bool bodyAfterFirstFrame)
    : QWidget(parent), _session(&session),
      _signOut(this, session, [this] { _drawer->close(); }, [this] { showTab(); })
{
    Q_UNUSED(initialTab);  // both creators open the board; the home always starts on tab 0
    _selectedIndex = 0;

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _title = new QLabel;
    _appBar = new GlassAppBar(_title, this);
    _appBar->setMenuButtonVisible(true);
    connect(_appBar, &GlassAppBar::menuRequested, this, &ResDashboardScreen::openDrawer);
    col->addWidget(_appBar);
    _bodyHost = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(_bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_bodyHost, 1);
    _bottomBar = new ResBottomBar(this);
    connect(_bottomBar, &ResBottomBar::tapped, this, &ResDashboardScreen::_onItemTapped);
    col->addWidget(_bottomBar);

    _drawer = new ResDashboardDrawer(RestaurantShop::of(session)->uploads(), this);
    connect(_drawer, &ResDashboardDrawer::tabChosen, this, [this](int i) {
        _drawer->close();
        _onItemTapped(i);
    });
    connect(_drawer, &ResDashboardDrawer::pinRequested, this, [this] { _openPinSetup(); });
    connect(_drawer, &ResDashboardDrawer::logoutRequested, this, [this] { handleLogout(); });

    if (bodyAfterFirstFrame)
        look::afterFirstPaint(_appBar, [this] {
            // A tap on a tab before the first paint may have built the body already; a second
            // showTab would delete that screen and build it anew.
            if (!_body)
                showTab();
            _startServices();
        });
    else
        showTab();
    // restyle touches the title and both bars, and _loadUserData the drawer, so both calls must
    // stay below the code that creates them.
    restyle();
    look::onLookChanged(this, [this] { restyle(); });

    _loadUserData();
    _loadAppVersion();

    session.attachHome(this, [this] { closeForSessionEnd(); }, true);
    // A cold start's first request loads the TLS library: after the frame.
    if (!bodyAfterFirstFrame)
        _startServices();
}

void ResDashboardScreen::_startServices()
{
    // After a deferred start the session may be closing or gone by the time this runs; nothing is
    // started then.
    if (!_session || _session->isClosing() || _session->isClosed())
        return;
    RestaurantShop& restaurant = *RestaurantShop::of(*_session);
    // The upload loop and the alerts run while this home (or a newer one) is
    // shown; the session's close stops them.
    restaurant.uploads().start();
    restaurant.newOrderAlerts().start(this);
    // The callback stays with the kitchen service, which can outlive this home, so it holds a
    // guarded pointer. It is set before start, so an order reported at once has a receiver.
    QPointer<ResDashboardScreen> self(this);
    auto& kitchen = restaurant.kitchenReadyAlerts();
    kitchen.setReadyCallback([self](const Json& order) {
        if (self)
            self->_showKitchenReady(order);
    });
    kitchen.start(this);
}

ResDashboardScreen::~ResDashboardScreen() = default;

void ResDashboardScreen::_onItemTapped(int index)
{
    const int next = qBound(0, index, 2);
    // The shown tab's screen stays as it is when its own tab is chosen again.
    const bool changed = next != _selectedIndex;
    _selectedIndex = next;
    // A missing body is built even when the index is unchanged, as with a tap on tab 0 before the
    // first paint.
    if (changed || !_body)
        showTab();
    restyle();
    _loadUserData();
}

// The screen is created without a parent; showTab adds it to the layout of _bodyHost, which then
// owns it. A live session is required, since each case reads through _session.
QWidget* ResDashboardScreen::_buildBodyContent()
{
    switch (_selectedIndex) {
    case 1: {
        RestaurantShop& restaurant = *RestaurantShop::of(*_session);
        auto* pos = new ResPosScreen(&restaurant.tickets(), &restaurant.menuCache());
        pos->model().sync().setLiveTablesHook(restaurant.newOrderAlerts().liveTablesHook());
        return pos;
    }
    case 2:
        return new ResSalesHistoryScreen(ResSalesHistoryState::accountKey(_session->account()));
    default: {
        RestaurantShop& restaurant = *RestaurantShop::of(*_session);
        auto* board = new ResTableManagementScreen(&restaurant.tickets(), &restaurant.menuCache(), &restaurant.newOrderAlerts());
        tablebilling::wire(board);  // a tapped table opens its bill
        return board;
    }
    }
}

QString ResDashboardScreen::_getAppBarTitle() const
{
    switch (_selectedIndex) {
    case 1:
        return _businessName.isEmpty() ? QStringLiteral("RESTAURANT POS") : _businessName;
    case 2:
        return QStringLiteral("SALES HISTORY");
    default:
        return QStringLiteral("TABLE MANAGEMENT");
    }
}

// From tab 0 to 1 the board is deleted and the order screen built; from 1 to 2 the order screen is
// hidden; from 2 to 1 the history is deleted and the kept screen shown, already in the layout.
// With no body yet, the delete does nothing.
void ResDashboardScreen::showTab()
{
    // One tab shows at a time. Closing the board or the history stops their
    // timers; the order screen is hidden instead, which pauses it.
    if (_body && _body == _posScreen)
        _body->hide();
    else
        delete _body.data();
    if (_selectedIndex == 1 && _posScreen) {
        _body = _posScreen.data();
    } else {
        _body = _buildBodyContent();
        _bodyHost->layout()->addWidget(_body);
        if (_selectedIndex == 1)
            _posScreen = qobject_cast<ResPosScreen*>(_body.data());
    }
    _body->show();
}

// Runs again on each tap, look change and load of the user data, because the title, the scaled
// sizes and the theme may differ by then. The closing update repaints the background that
// paintEvent picks by theme.
void ResDashboardScreen::restyle()
{
    const bool dark = theme::isDark();
    _title->setFont(look::font(20, 900, 2));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    _title->setPalette(pal);
    _title->setText(_getAppBarTitle());
    _appBar->setFixedHeight(look::dpi(GlassAppBar::kHeight));
    _appBar->setTitle(_title);
    _bottomBar->setFixedHeight(look::dpi(ResBottomBar::kHeight));
    _bottomBar->setState(_selectedIndex, dark);
    update();
}

// Takes the cached shop name, or the session's if that one is null or blank, so " Blue Fork " is
// shown as "BLUE FORK". The body awaits nothing, so the names are set before the call returns and
// callers may drop the task.
QCoro::Task<> ResDashboardScreen::_loadUserData()
{
    QPointer<ResDashboardScreen> self(this);
    QString business;
    if (const auto cached = mastercache::business()) {
        const Json& name = json::member(*cached, "name");
        if (!name.is_null())
            business = json::textOf(name).trimmed();
    }
    if (business.isEmpty())
        business = _session ? _session->business().info().shopName().trimmed() : QString();
    // The default stands in when there is no session or no user name; a name that is present but
    // empty is kept.
    const QString user =
        (_session ? _session->account().userName : std::nullopt).value_or(QStringLiteral("Restaurant Staff"));
    if (!self)
        co_return;
    _userName = user;
    _businessName = business.toUpper();
    _drawer->setUserName(_userName);
    restyle();
    co_return;
}

void ResDashboardScreen::_loadAppVersion() { _appVersion = QCoreApplication::applicationVersion(); }

void ResDashboardScreen::openDrawer() { _drawer->open(_userName, _appVersion, _selectedIndex, theme::isDark()); }

QCoro::Task<> ResDashboardScreen::_openPinSetup()
{
    _drawer->close();
    return offerPinSetup(this, [this] { return _stillShown(); }, 0xFF4CAF50);
}

QCoro::Task<> ResDashboardScreen::handleLogout() { return _signOut.logout(); }

void ResDashboardScreen::closeForSessionEnd()
{
    // Closed while the token is still stored: the order screen's tear-down
    // starts its last push, which the session's close then awaits.
    _kitchenQueue.clear();
    // The queue is emptied before this, because closing a kitchen dialog leads on to
    // _showNextKitchenReady, which would otherwise open the next order.
    _signOut.closeRoutesAbove();
    // If the order screen is the body, this delete clears both guarded pointers and the next
    // delete has nothing to do.
    delete _body.data();
    delete _posScreen.data();
}

// If orders A and B arrive together, A sets _kitchenBusy and opens its dialog, while B only joins
// the queue and comes up once A is closed. Orders that arrive during sign-out are dropped.
QCoro::Task<> ResDashboardScreen::_showKitchenReady(Json order)
{
    if (_signOut.signingOut())
        return corocallback::done();
    _kitchenQueue.append(std::move(order));
    if (_kitchenBusy)
        return corocallback::done();
    _kitchenBusy = true;
    return _showNextKitchenReady();
}

QCoro::Task<> ResDashboardScreen::_showNextKitchenReady()
{
    // Each way out of the chain must clear _kitchenBusy; left set, it would make later orders
    // queue without a dialog ever opening.
    if (!_stillShown() || _signOut.signingOut() || _kitchenQueue.isEmpty()) {
        _kitchenBusy = false;
        return corocallback::done();
    }
    Navigator* nav = Navigator::of(this);
    // Taken off before its dialog opens, so queuedKitchenOrders() counts only the orders still
    // waiting.
    const Json next = _kitchenQueue.takeFirst();
    RouteOptions options = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.72), false);
    options.name = QStringLiteral("kitchen_ready");
    const int side = look::dpi(KitchenReadyDialog::kSideGap);
    options.insets = QMargins(side, side, side, side);
    // Each order in turn, once the one before is closed.
    return corocallback::whileAlive(this, nav->pushRoute(new KitchenReadyDialog(next), options),
                                    &ResDashboardScreen::_showNextKitchenReady);
}

bool ResDashboardScreen::_stillShown() const { return _signOut.stillShown(false); }

void ResDashboardScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour::argb(theme::isDark() ? 0xFF0A0A0F : 0xFFF6F7FB));
}

void ResDashboardScreen::mousePressEvent(QMouseEvent* e)
{
    // A tap that no control takes removes the keyboard focus.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    // The base handler ignores the press, so it still travels on to the parent widget.
    QWidget::mousePressEvent(e);
}
