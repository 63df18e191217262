// The retail home's shell: tabs, app bar, bottom bar, drawer, the queue
// drainer's start and stop, the login PIN and sign-out.
#include "retail/home/dashboard_screen.h"
#include "retail/home/home_look.h"

#include "core/colour.h"
#include "look/first_paint.h"
#include "look/floating_messages.h"
#include "look/home_sign_out.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/retail_font.h"
#include "look/retail_glass.h"
#include "look/retail_glass_background.h"
#include "look/set_pin_dialog.h"
#include "look/theme.h"
#include "offline/offline_sync.h"
#include "platform/coro_callback.h"
#include "printing/printer_settings.h"
#include "printing_views/retail_printer_settings.h"
#include "retail/home/retail_home_bars.h"
#include "retail/home/retail_home_drawer.h"
#include "retail/home/retail_home_insights.h"
#include "retail/home/retail_sale_row.h"
#include "retail/sale/pos_screen.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "shop/signed_in_shop.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

QColor DashboardScreen::textColour(bool dark) { return homelook::text(dark); }

QColor DashboardScreen::subduedColour(bool dark) { return homelook::subdued(dark); }

QColor DashboardScreen::fillColour(bool dark) { return homelook::fill(dark); }

// Builds the shell first and connects it to the session and the drainer last, so their callbacks
// find the drawer, the bars and `_bodyHost` in place. The lambdas given to `_signOut` read
// `_drawer` when they run; it is not built yet when they are made. With `bodyAfterFirstFrame` the
// tab and the first request wait until the bottom bar has painted.
DashboardScreen::DashboardScreen(SignedInShop& session, int initialTab, QWidget* parent, bool bodyAfterFirstFrame)
    : QWidget(parent), _session(&session),
      _signOut(this, session, [this] { _drawer->close(); }, [this] { _showTab(); }), _drainer(&session.drainer())
{
    setObjectName(QStringLiteral("DashboardScreen"));
    // The tabs run from 0 to 3: an index of 7 becomes 3, and -1 becomes 0.
    _selectedIndex = qBound(0, initialTab, 3);

    // Everything sits under the retail type scope.
    _frame = new QWidget;
    auto* scope = new RetailTypeScope(_frame, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    // The glass background fills the frame beneath the app bar and the content.
    _background = new RetailGlassBackground(theme::isDark(), _frame);
    auto* col = new QVBoxLayout(_frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* menu = new QToolButton;
    menu->setObjectName(QStringLiteral("drawerButton"));
    menu->setAutoRaise(true);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setIcon(icons::icon(QStringLiteral("menu"), Qt::white, look::dpi(24)));
    menu->setIconSize(look::dpSize(24, 24));
    menu->setFixedSize(look::dpSize(48, 48));
    menu->setToolTip(QStringLiteral("Open navigation menu"));
    menu->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(menu, &QToolButton::clicked, this, &DashboardScreen::openDrawer);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("appBarTitle"));
    RetailGlassAppBar::Options barOptions;
    barOptions.leading = menu;
    _appBar = new RetailGlassAppBar(_title, barOptions, _frame);
    col->addWidget(_appBar);
    _bodyHost = new QWidget(_frame);
    auto* bodyLayout = new QVBoxLayout(_bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_bodyHost, 1);
    _bottomBar = new RetailHomeBottomBar(_frame);
    connect(_bottomBar, &RetailHomeBottomBar::tapped, this, &DashboardScreen::_onItemTapped);
    col->addWidget(_bottomBar);

    _drawer = new RetailHomeDrawer(this);
    // After the drawer closes, a choice made there takes the same path as a tap on the bottom bar.
    connect(_drawer, &RetailHomeDrawer::tabChosen, this, [this](int i) {
        _drawer->close();
        _onItemTapped(i);
    });
    connect(_drawer, &RetailHomeDrawer::pinRequested, this, [this] { _openPinSetup(); });
    connect(_drawer, &RetailHomeDrawer::logoutRequested, this, [this] { handleLogout(); });
    // Until the sale screen's printer button exists, the drawer opens the printer settings.
    connect(_drawer, &RetailHomeDrawer::printersRequested, this, [this] {
        _drawer->close();
        RetailPrinterSettings::showSettings(this, _session ? _session->business().info().shopName() : QString(), {},
                                            PrinterSettings::printerList().value_or(Json::array()));
    });

    if (!bodyAfterFirstFrame)
        _showTab();
    _restyle();
    // On tab 0 the view is built again from the sales already held; no request goes out.
    look::onLookChanged(this, [this] {
        _restyle();
        // Direct Pay and Cash Out restyle themselves and keep what was typed.
        if (_selectedIndex == 0)
            _showTab();
    });

    _loadUserData();
    if (bodyAfterFirstFrame)
        look::afterFirstPaint(_bottomBar, [this] {
            // A tab tap or a look change may have built the body before this runs; a second build
            // would throw that one away.
            if (!_body)
                _showTab();
            _fetchDashboardData();
        });
    else
        _fetchDashboardData();

    session.attachHome(this, [this] { closeForSessionEnd(); }, false);
    // The drainer runs while this home (or a newer one) is open.
    auto& sync = *_drainer;
    sync.start(this);
    // The home lists pending and refused sales alike, so a change in either count brings a new
    // read of the queue.
    connect(sync.pendingCount.notifier(), &ObservableNotifier::changed, this, &DashboardScreen::_onPendingChanged);
    connect(sync.refusedCount.notifier(), &ObservableNotifier::changed, this, &DashboardScreen::_onPendingChanged);
    connect(sync.syncedTick.notifier(), &ObservableNotifier::changed, this, &DashboardScreen::_onQueueSynced);
    connect(sync.sessionExpired.notifier(), &ObservableNotifier::changed, this, [this] {
        // The signal carries no value, so the flag is read here: a change back to false shows no
        // message.
        if (!_drainer || !_drainer->sessionExpired.value() || !_stillShown())
            return;
        FloatingMessage m;
        m.text = QStringLiteral("Your session has expired. Queued items wait on this till and are sent "
                                "as soon as you sign in again.");
        m.background = colour::argb(0xFFFFAB40);
        m.textColor = Qt::black;
        m.durationMs = 8000;
        FloatingMessages::show(this, m);
    });
    _loadOfflineSales();
}

DashboardScreen::~DashboardScreen()
{
    // Must be set before the body goes. Deleting a row whose delete was confirmed but which has
    // not slid out yet fires its `destroyed` handler, and that handler would start `_deleteSale`
    // on this half-destroyed home if `_closing` were still false.
    _closing = true;
    delete _body.data();  // its rows go while this home is still whole
}

// The index is set first because `_showTab` and `_restyle` both read it. Tapping the tab already
// shown builds it again, and on tab 0 it also asks the server for the day again.
void DashboardScreen::_onItemTapped(int index)
{
    _selectedIndex = qBound(0, index, 3);
    _showTab();
    _restyle();
    if (_selectedIndex == 0)
        _fetchDashboardData();
}

// Returns a widget without a parent; `_showTab` puts it in the layout of `_bodyHost`, which then
// owns it. When the navigator has no screen to give, a placeholder stands in, so the result is not
// null for any tab.
QWidget* DashboardScreen::_buildBodyContent()
{
    switch (_selectedIndex) {
    case 0:
        return _buildDashboardView();
    case 1:
        return _session ? static_cast<QWidget*>(new PosScreen(*_session)) : new QWidget;  // signed out
    case 2:
        if (QWidget* screen = Navigator::build(QStringLiteral("retail_direct_pay")))
            return screen;
        return new PlaceholderScreen(QStringLiteral("Direct Pay"), QStringLiteral("Coming soon"));
    default:
        if (QWidget* screen = Navigator::build(QStringLiteral("retail_cash_out")))
            return screen;
        return new PlaceholderScreen(QStringLiteral("Cash Out"), QStringLiteral("Coming soon"));
    }
}

QString DashboardScreen::_getAppBarTitle() const
{
    switch (_selectedIndex) {
    case 0:
        return QStringLiteral("DASHBOARD");
    case 2:
        return QStringLiteral("DIRECT PAY");
    case 3:
        return QStringLiteral("CASH OUT");
    default:
        return QString();  // the sale screen has no app bar
    }
}

// Swaps the body for the selected tab's screen. The old body is deleted on the spot, so a widget
// inside it must not call this from its own event handler; the pull to reload on tab 0 is queued
// for that reason.
void DashboardScreen::_showTab()
{
    if (_signOut.signingOut())
        return;  // its screens are closed for the session's end
    // Only the selected tab's screen exists: closing the previous one stops its timers.
    delete _body.data();
    // Both pointed into the body just deleted. The build sets them again only for tab 0 with its
    // sales loaded, and `_rebuildHome` takes a null `_insights` to mean that the day view has yet
    // to be built.
    _insights = nullptr;
    _rowsBox = nullptr;
    _body = _buildBodyContent();
    _bodyHost->layout()->addWidget(_body);
    _body->show();
}

// Brings the shell in line with the theme, the display scale and the selected tab; the body is not
// touched. It has to run after each change of `_selectedIndex`, since the title, the bar's
// selection and the hidden parts on the sale tab all follow from it.
void DashboardScreen::_restyle()
{
    const bool dark = theme::isDark();
    const bool pos = _selectedIndex == 1;
    _title->setFont(look::font(20, 900, 2));
    _title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    _title->setText(_getAppBarTitle());
    _appBar->setVisible(!pos);
    _background->setDark(dark);
    _background->setVisible(!pos);
    // The background is in no layout, so the stacking order alone keeps it beneath the bars and
    // the body.
    _background->lower();
    _bottomBar->setFixedHeight(look::dpi(RetailHomeBottomBar::kHeight));
    _bottomBar->setState(_selectedIndex, dark);
    update();
}

// Awaits nothing, and a QCoro task starts at once, so the name is set by the time the call
// returns. Without a session, or with an account that has no user name, it is "Salesman".
QCoro::Task<> DashboardScreen::_loadUserData()
{
    _userName = (_session ? _session->account().userName : std::nullopt).value_or(QStringLiteral("Salesman"));
    _drawer->setUserName(_userName);
    co_return;
}

void DashboardScreen::openDrawer() { _drawer->open(_userName, theme::isDark()); }

// Redraws from what is held, then reads the queue; `_queuedSalesRead` redraws once more when the
// answer is in. If the list turns out the same, the data revision stays and the figures are not
// worked out again.
void DashboardScreen::_onPendingChanged()
{
    if (!_stillShown())
        return;
    _rebuildHome();
    _loadOfflineSales();
}

// A sent sale leaves the queue and joins the server's list, so both are read again; otherwise it
// would stay listed as pending.
void DashboardScreen::_onQueueSynced()
{
    if (!_stillShown())
        return;
    _fetchDashboardData();
    _loadOfflineSales();
}

QCoro::Task<> DashboardScreen::_openPinSetup()
{
    _drawer->close();
    // The check is passed as a function, so it can be asked again later, when the home may have
    // gone.
    return offerPinSetup(this, [this] { return _stillShown(); }, kGreen);
}

QCoro::Task<> DashboardScreen::handleLogout() { return _signOut.logout(); }

void DashboardScreen::closeForSessionEnd()
{
    // The sale screen, Direct Pay or Cash Out goes with what it had on its
    // way (the outbox keeps a queued row); the dialogs over the home close.
    _signOut.closeRoutesAbove();
    // The shell itself stays. While sign-out runs, `_showTab` returns early, so a tap cannot build
    // a new body in this one's place.
    delete _body.data();
}

// Late answers from the server, the queue and the drainer ask this before they touch the view. A
// home inside another widget has to be visible to pass the condition given here; one without a
// parent passes it even while hidden.
bool DashboardScreen::_stillShown() const { return _signOut.stillShown(isVisible() || !parentWidget()); }

// On the sale tab `_restyle` hides the glass background, which leaves this plain fill as the
// home's own backdrop.
void DashboardScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour::argb(theme::isDark() ? 0xFF070B0A : 0xFFF3F8F6));
}

void DashboardScreen::mousePressEvent(QMouseEvent* e)
{
    // A tap that no control takes removes the keyboard focus.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}
