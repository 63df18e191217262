/*
 * Shows the sign-in form and takes a user from e-mail and password, or a saved user's PIN, to the
 * matching home screen. Changes of state go mainly through setState, which applies the change and
 * builds the controls again from the members; the text fields and the retail button outlive those
 * rebuilds and are moved from one body to the next. Both sign-in paths raise _isLoading, wait for
 * an answer, check that the screen is still shown, lower the flag, then report an error or
 * navigate. The skin host calls back into buildBody and restyleBody for its skin and brightness.
 */
#include "shell/login_screen.h"

#include "core/colour.h"
#include "look/async_guard.h"
#include "look/curves.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "look/set_pin_dialog.h"
#include "look/slim_scroll_bar.h"
#include "look/theme.h"
#include "look/typing_focus.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "session/account/shop_session.h"
#include "session/pin_auth.h"
#include "shell/first_screen.h"
#include "shell/login_card.h"
#include "shell/login_skins.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace look;

namespace {
QLabel* hintLine(const QString& text, const LoginColours& c, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(11));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c.secondary);
    l->setPalette(p);
    return l;
}

// The initialiser is positional, so its order has to match the order of the members of
// LoginColours.
LoginColours coloursFor(bool retail, bool dark)
{
    const SkinPalette s = skinPalette(retail, dark);
    return {dark, s.page, s.title, s.secondary, s.accent, s.pinButton};
}

// Whether the signed-in user has a PIN; when so, their profile is read again.
QCoro::Task<bool> profileWhenPinSet()
{
    if (!co_await PinAuth::currentUserHasPin())
        co_return false;
    co_await PinAuth::refreshCurrentUserProfile();
    co_return true;
}
}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginScreen"));
    // The three fields are made once and lent to whichever body is current. Typed text and the
    // connections below therefore survive a rebuild, which would lose them if the fields were made
    // with the other controls.
    _emailController = new TextField({}, this);
    _emailController->setObjectName(QStringLiteral("email"));
    _passwordController = new TextField({}, this);
    _passwordController->setObjectName(QStringLiteral("password"));
    _passwordController->setEchoMode(QLineEdit::Password);
    _pinController = new TextField({}, this);
    _pinController->setObjectName(QStringLiteral("pin"));
    _pinController->setEchoMode(QLineEdit::Password);
    _pinController->setMaxLength(4);
    // The pattern accepts zero to four digits, not exactly four, because QLineEdit emits
    // returnPressed only for input its validator accepts. Enter after "12" thus still reaches
    // handlePinLogin, which answers with the 4-digit message.
    _pinController->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), _pinController));
    _pinController->setInputMethodHints(Qt::ImhDigitsOnly);
    // Children of the screen would appear along with it, outside any layout, so they stay hidden
    // until a body takes them in and shows them.
    for (TextField* f : {_emailController, _passwordController, _pinController})
        f->hide();
    AsyncActionButton::Options o;
    // The button keeps this callback, so it holds a QPointer and does nothing once the screen is
    // gone.
    o.action = [self = QPointer<LoginScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->handleLogin();
    };
    o.label = QStringLiteral("SIGN IN");
    o.busyLabel = QStringLiteral("CONNECTING…");
    o.icon = QStringLiteral("arrow_forward");
    o.height = 56;
    o.fontSize = 15;
    _retailSignIn = new AsyncActionButton(o, this);
    _retailSignIn->setObjectName(QStringLiteral("retail-sign-in"));
    _retailSignIn->hide();
    // The fourth digit signs in at once; Enter signs in with what is there.
    connect(_pinController, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Clearing the field also emits textChanged, but with size 0, so the clears in _selectUser
        // and _pinAnswered don't start a sign-in.
        if (t.size() == 4)
            handlePinLogin();
    });
    connect(_pinController, &QLineEdit::returnPressed, this, [this] { handlePinLogin(); });
    // Enter in the e-mail goes on to the password; Enter in the password signs in as the button does.
    connect(_emailController, &QLineEdit::returnPressed, this, [this] {
        if (_passwordController->isVisible())
            _passwordController->setFocus(Qt::TabFocusReason);
    });
    connect(_passwordController, &QLineEdit::returnPressed, this, [this] {
        // Going through the button's own guard gives Enter the same run as a click. The other
        // layouts have no such guard and rely on the _isLoading check in handleLogin.
        if (_retailSignIn->isVisible())
            _retailSignIn->guard()->run();
        else
            handleLogin();
    });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    loadLock();
    // The skin reads login_skin and frames the card; it asks for a new body
    // whenever the skin or the display scale changes, and restyles the body
    // in its place when the brightness changes.
    _skin = new LoginSkinHost([this](bool retail, bool dark) { return buildBody(retail, dark); }, this);
    _skin->setBodyRestyler([this](bool dark) { restyleBody(dark); });
    lay->addWidget(_skin);
    _loadPinUsers();
}

LoginScreen::~LoginScreen() = default;

// --- State ---------------------------------------------------------------------

std::optional<SavedUser> LoginScreen::_selectedUser() const
{
    // The selection is kept as a name and looked up on each call, so it follows a reloaded
    // _pinUsers. A name no longer in the list gives nullopt, and of two users with the same name
    // the first is found.
    if (!_selectedName)
        return std::nullopt;
    for (const SavedUser& u : _pinUsers)
        if (u.name == *_selectedName)
            return u;
    return std::nullopt;
}

bool LoginScreen::_selectedHasPin() const
{
    const auto u = _selectedUser();
    return u && u->hasPin;
}

void LoginScreen::setState(const std::function<void()>& change)
{
    // The change must come before the rebuild, since the new controls read the members as they are
    // made. Listeners to stateChanged then find the new controls already in place.
    change();
    rebuild();
    Q_EMIT stateChanged();
}

// The object can still exist after its route has been taken off the navigator, so the sign-in
// answers ask this before they touch the view or navigate. It tests membership in the routes, not
// whether this one is on top.
bool LoginScreen::stillShown() const
{
    Route* r = Navigator::routeOf(this);
    if (!r)
        return parentWidget() != nullptr;  // shown outside a navigator (tests)
    Navigator* n = r->navigator();
    return n && n->routes().contains(r);
}

void LoginScreen::loadLock()
{
    _wrongPinCount = PinLock::wrongCount();
    _pinLockedUntil = PinLock::lockedUntil();
}

QCoro::Task<> LoginScreen::_loadPinUsers()
{
    return corocallback::whileAlive(this, PinAuth::savedUsers(), &LoginScreen::_pinUsersLoaded);
}

void LoginScreen::_pinUsersLoaded(QList<SavedUser> users)
{
    _pinUsers = users;
    // With no saved users the screen falls back to the e-mail and password form, and buildControls
    // leaves out the button that switches modes.
    _pinMode = !users.isEmpty();
    _userListOpen = users.size() > 1;
    _usersLoaded = true;
    if (!users.isEmpty()) {
        // _selectUser closes the list and rebuilds, so the open flag has to be set again after it.
        // With three saved users the first is selected and the list ends up open; with one it
        // stays closed.
        _selectUser(users.first());
        if (users.size() > 1) {
            _userListOpen = true;
            _userBox = nullptr;  // opens with the screen, not as a change
        }
    }
    rebuild();
    Q_EMIT stateChanged();
}

void LoginScreen::_selectUser(const SavedUser& user)
{
    setState([&] {
        _selectedName = user.name;
        _userListOpen = false;
        _pinController->clear();
        _passwordController->clear();
        // A user without a PIN signs in with a password, and handleLogin reads the address from
        // this field even while the panel keeps it hidden. An empty saved address empties the
        // field, and buildPinPanel then shows it for typing.
        if (!user.hasPin)
            _emailController->setText(user.email);
    });
}

void LoginScreen::_toggleMode()
{
    if (_isLoading)
        return;
    setState([this] {
        _pinMode = !_pinMode;
        _pinController->clear();
        _passwordController->clear();
        // The field may hold a saved user's address put there by _selectUser, which must not carry
        // over to the form for another account.
        if (!_pinMode)
            _emailController->clear();
    });
    // Going back to the saved users selects the same one again, which refills the address cleared
    // on the way out and closes the list.
    if (_pinMode)
        if (const auto u = _selectedUser())
            _selectUser(*u);
}

// --- Sign-in -------------------------------------------------------------------

QCoro::Task<> LoginScreen::handleLogin()
{
    if (_isLoading)
        co_return;  // one sign-in at a time
    setState([this] { _isLoading = true; });
    // Nothing is checked first: empty fields go to the server, whose answer decides.
    QCoro::Task<> signingIn = corocallback::whileAlive(
        this, _api.login(_emailController->text().trimmed(), _passwordController->text().trimmed()),
        &LoginScreen::_loginAnswered);
    co_await std::move(signingIn);
}

QCoro::Task<> LoginScreen::_loginAnswered(Json reply)
{
    if (!stillShown())
        co_return;
    // Lowered before the reply is examined, so that a refused sign-in leaves controls that can be
    // used again.
    setState([this] { _isLoading = false; });
    if (!json::flagOf(json::member(reply, "success"))) {
        // Waits behind a message already on screen.
        FloatingMessages::show(
            this, FloatingMessage::error(json::textOr(json::member(reply, "message"), QStringLiteral("Login Failed"))));
        co_return;
    }
    // Read once here and captured, so both ways to the dashboard below use the same mode.
    const qint64 mode = ShopSession::storedAccount().restaurantMode;
    // Captures of a coroutine lambda live in the lambda object, not in the coroutine's frame. Here
    // they are read before the co_await, with copies handed to the inner callback; code added
    // after it could not count on them.
    auto hasPin = [this, mode](bool has) -> QCoro::Task<> {
        // A user with a PIN goes straight on. One without is offered the PIN dialog first and goes
        // on whichever way it is answered. If the screen has left meanwhile, neither happens.
        if (has || !stillShown()) {
            if (stillShown())
                _goToDashboard(mode);
            co_return;
        }
        // Its answer does not matter here.
        QCoro::Task<> asked = corocallback::whileAlive(this, showSetPinDialog(this), [this, mode](bool) {
            if (stillShown())
                _goToDashboard(mode);
        });
        co_await std::move(asked);
    };
    // The steps run in order: the user is remembered, the PIN is looked up and the profile read
    // again if there is one, then hasPin gets the result and decides whether to ask for a PIN.
    QCoro::Task<> remembering =
        corocallback::whileAlive(this, PinAuth::rememberCurrentUser(_emailController->text()), [hasPin, this] {
            return corocallback::whileAlive(this, profileWhenPinSet(), hasPin);
        });
    co_await std::move(remembering);
}

QCoro::Task<> LoginScreen::handlePinLogin()
{
    // Name and PIN are copied before anything else, because the setState below rebuilds the
    // controls and the sign-in should use what was entered at this moment.
    const std::optional<QString> name = _selectedName;
    const QString pin = _pinController->text().trimmed();
    // The fourth digit has already started a sign-in when the user also presses Enter; _isLoading
    // drops that second call.
    if (!name || _isLoading)
        co_return;
    loadLock();  // another sign-in screen may have counted or locked meanwhile
    const QDateTime now = Clock::now();
    if (_pinLockedUntil && now < *_pinLockedUntil) {
        // Whole seconds plus one, so the wait is never shown as 0 or too short: 29,400 ms left
        // gives 29 + 1 = 30, and 500 ms gives 1.
        const qint64 s = now.msecsTo(*_pinLockedUntil) / 1000 + 1;
        _loginError(QStringLiteral("Too many wrong PINs — wait %1s and try again.").arg(s));
        co_return;
    }
    if (pin.size() != 4) {
        _loginError(QStringLiteral("Enter your 4-digit PIN"));
        co_return;
    }
    setState([this] { _isLoading = true; });
    QCoro::Task<> signingIn =
        corocallback::whileAlive(this, PinAuth::loginWithPin(*name, pin), &LoginScreen::_pinAnswered);
    co_await std::move(signingIn);
}

void LoginScreen::_pinAnswered(bool ok)
{
    if (!stillShown())
        return;
    setState([this] { _isLoading = false; });
    if (ok) {
        // The lock is updated first and loadLock then copies the result into the members, which
        // are a snapshot and don't follow PinLock by themselves.
        PinLock::recordRight();
        loadLock();
        _goToDashboard(ShopSession::storedAccount().restaurantMode);
        return;
    }
    // The count is shared by every saved user and survives a new screen; repeated locks grow longer.
    PinLock::recordWrong();
    // Emptying the field lets the next four digits trigger a sign-in again, since that depends on
    // the text changing to a length of 4.
    setState([this] {
        _pinController->clear();
        loadLock();
    });
    _loginError(QStringLiteral("Wrong PIN"));
}

void LoginScreen::_loginError(const QString& message)
{
    // Repeated PIN errors replace one another instead of queueing, so the remaining wait on screen
    // is the latest one.
    FloatingMessages::hideCurrent(this);
    FloatingMessages::show(this, FloatingMessage::error(message));
}

void LoginScreen::_goToDashboard(qint64 mode)
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    // This screen's messages (a wrong PIN, the skin's UNDO) leave with it.
    if (mode == 1) {
        nav->replaceNamed(this, routes::kRestaurantHome, {{QStringLiteral("initialTab"), 0}},
                          Transition::standardPage());
        return;
    }
    nav->replaceNamed(this, routes::kRetailHome, {{QStringLiteral("initialTab"), 1}},
                      Transition::fadeScale(kToRetailMs, kFromRetailMs, 1.045, curves::easeOutCubic()));
}

// --- View ----------------------------------------------------------------------

bool LoginScreen::_skinLoaded() const { return _skin->choice()->_skinLoaded; }
bool LoginScreen::_retailSkin() const { return _skin->choice()->_retailSkin; }
bool LoginScreen::_skinChosen() const { return _skin->choice()->_skinChosen; }

QWidget* LoginScreen::buildBody(bool retail, bool dark)
{
    // A slot that keeps its place in the skin's card; the controls inside are
    // made again on every change of state.
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("login-card-body"));
    auto* lay = new QVBoxLayout(slot);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    _body = slot;
    _bodyRetail = retail;
    _bodyDark = dark;
    // The previous content belongs to the previous slot. Forgetting it makes rebuild fill the new
    // slot without trying to retire a widget that is not in it.
    _bodyContent = nullptr;
    rebuild();
    return slot;
}

void LoginScreen::restyleBody(bool dark)
{
    if (!_body || _bodyDark == dark)
        return;
    // The controls are made again in the other palette; the field being typed
    // in keeps the focus (and with it its cursor).
    QWidget* focused = QApplication::focusWidget();
    // Taken before the rebuild, because buildControls hides the fields while moving them and a
    // hidden widget loses the focus. The pointer stays good afterwards, as the fields themselves
    // are not made again.
    const bool fieldFocused =
        focused == _emailController || focused == _passwordController || focused == _pinController;
    _bodyDark = dark;
    rebuild();
    if (fieldFocused && focused->isVisibleTo(_body))
        focused->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::rebuild()
{
    // State can change before the skin has asked for a body; buildBody then builds from the
    // members as they stand.
    if (!_body)
        return;
    // The new content is built before the old is retired. buildControls moves the fields and the
    // retail button out of the old one, and they would be deleted with it if they were still its
    // children.
    QWidget* old = _bodyContent;
    QWidget* content = buildControls(_bodyRetail, _bodyDark);
    content->setParent(_body);
    _body->layout()->addWidget(content);
    _bodyContent = content;
    content->show();
    // The button that asked for the change may still be on the stack.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Also in a skin's new page, which shows after this returns.
    QTimer::singleShot(0, _body, [this] { _focusFirstField(); });
}

void LoginScreen::_focusFirstField()
{
    // The field typed in first: the PIN, else the password once the account
    // is known, else the e-mail. A field already typed in keeps the focus.
    QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == _emailController || focused == _passwordController || focused == _pinController) &&
        focused->isVisible())
        return;
    // For a saved user without a PIN whose address is known, the e-mail field is hidden and the
    // password is chosen. In the plain form an empty e-mail comes first, and a filled one passes
    // the focus to the password.
    TextField* first = _pinMode && _selectedHasPin() ? _pinController : _passwordController;
    if (!(_pinMode && _selectedHasPin()) && _emailController->isVisible() && _emailController->text().isEmpty())
        first = _emailController;
    // A field that is hidden, or on a screen that is not current, does not take the focus.
    if (first->isVisible() && Navigator::isCurrent(first))
        first->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    typingfocus::followTop(this, [this] { _focusFirstField(); });
    QTimer::singleShot(0, this, [this] { _focusFirstField(); });
}

QWidget* LoginScreen::buildControls(bool retail, bool dark)
{
    const LoginColours c = coloursFor(retail, dark);
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // All three are hidden and taken over first; the branches below show just the ones they need.
    // The rest stay as hidden children of the new body, out of reach of the old one's deletion.
    for (TextField* f : {_emailController, _passwordController, _pinController}) {
        f->hide();
        f->setParent(body);
    }
    // The retail button lives as long as the screen, so a run in progress
    // stays busy (and single) across the rebuilds it causes.
    _retailSignIn->hide();
    _retailSignIn->setParent(this);

    if (_pinMode) {
        lay->addWidget(buildPinPanel(body, c));
    } else {
        const auto decoration = retail ? retailLoginFieldDecoration : loginFieldDecoration;
        _emailController->setDecoration(
            decoration(c, retail ? QStringLiteral("alternate_email") : QStringLiteral("mail_outline"),
                       QStringLiteral("Email Address")));
        _passwordController->setDecoration(decoration(c, QStringLiteral("lock"), QStringLiteral("Password")));
        lay->addWidget(_emailController);
        _emailController->show();
        lay->addSpacing(dpi(retail ? 14 : 18));
        lay->addWidget(_passwordController);
        _passwordController->show();
        lay->addSpacing(dpi(retail ? 28 : 34));
        if (retail) {
            _retailSignIn->setParent(body);
            lay->addWidget(_retailSignIn);
            _retailSignIn->show();
        } else {
            auto* signIn = new LoginButton(QStringLiteral("SIGN IN"),
                                           {colour::argb(0xFFFF5A5F), colour::argb(0xFFE5303B)}, true, c.accent, body);
            // This button is new on each rebuild and has to be told that a sign-in is running,
            // unlike the retail one, which keeps its own state.
            signIn->setBusy(_isLoading);
            connect(signIn, &QAbstractButton::clicked, this, [this] { handleLogin(); });
            lay->addWidget(signIn);
        }
    }

    if (!_pinUsers.isEmpty()) {
        lay->addSpacing(dpi(retail ? 10 : 14));
        auto* toggle = new QPushButton(
            _pinMode ? QStringLiteral("Sign in with another account") : QStringLiteral("Choose a saved user"), body);
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFont(look::font(12, 700));
        toggle->setEnabled(!_isLoading);
        // HexArgb keeps the colour's alpha, which the plain form of the name would drop.
        toggle->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:%2px;}")
                                  .arg(c.secondary.name(QColor::HexArgb))
                                  .arg(dpi(8)));
        connect(toggle, &QPushButton::clicked, this, [this] { _toggleMode(); });
        lay->addWidget(toggle, 0, Qt::AlignHCenter);
    }
    return body;
}

QWidget* LoginScreen::buildPinPanel(QWidget* parent, const LoginColours& c)
{
    auto* panel = new QWidget(parent);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* box = new UserBox(c, panel);
    auto* bl = new QVBoxLayout(box);
    const int edge = std::max(1, dpi(1));  // keeps the box's outline clear of the rows
    bl->setContentsMargins(edge, edge, edge, edge);
    bl->setSpacing(0);
    const auto selected = _selectedUser();
    if (selected) {
        // The header is the selected user's row. A tap flips _userListOpen, and the rebuild that
        // follows makes the box with or without the list.
        SavedUserRow::Look h;
        h.colours = c;
        h.name = selected->name;
        h.subtitle = selected->hasPin ? QStringLiteral("PIN login") : QStringLiteral("No PIN yet — password");
        h.selected = true;
        h.count = _pinUsers.size() > 1 ? QStringLiteral("%1 users").arg(_pinUsers.size()) : QString();
        h.expandable = true;
        h.expanded = _userListOpen;
        auto* header = new SavedUserRow(
            h,
            [this] {
                if (!_isLoading)
                    setState([this] { _userListOpen = !_userListOpen; });
            },
            box);
        header->setObjectName(QStringLiteral("saved-user-header"));
        header->setTapEnabled(!_isLoading);
        bl->addWidget(header);
    }
    if (_userListOpen) {
        auto* divider = new QWidget(box);
        divider->setFixedHeight(std::max(1, dpi(1)));
        divider->setStyleSheet(
            QStringLiteral("background:%1;").arg(colour::withOpacity(c.accent, 0.20).name(QColor::HexArgb)));
        bl->addWidget(divider);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("saved-user-list"));
        auto* ll = new QVBoxLayout(list);
        ll->setContentsMargins(0, dpi(4), 0, dpi(4));
        ll->setSpacing(0);
        for (const SavedUser& u : _pinUsers) {
            SavedUserRow::Look r;
            r.colours = c;
            r.name = u.name;
            r.subtitle = u.hasPin ? QStringLiteral("PIN login") : QStringLiteral("No PIN yet — password");
            const bool isSelected = _selectedName && *_selectedName == u.name;
            r.selected = isSelected;
            r.checked = isSelected;
            // The callback holds its own copy of the user, so it does not depend on _pinUsers
            // staying unchanged while the row exists.
            auto* row = new SavedUserRow(
                r,
                [this, u] {
                    if (!_isLoading)
                        _selectUser(u);
                },
                list);
            row->setTapEnabled(!_isLoading);
            ll->addWidget(row);
        }
        // The rows and the list's own padding, as the layout adds them up: a
        // sum of separately rounded lengths can miss a pixel at some scales.
        const int listHeight = ll->sizeHint().height();
        auto* scroll = new QScrollArea(box);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        look::setSeeThroughWidget(scroll, list);  // the box's own fill shows through
        look::styleSlimScrollBar(scroll);
        // The list is as tall as its rows up to dpi(220), then scrolls. If that is 220 px, rows of
        // 150 px give 150, and rows of 400 px give 220.
        scroll->setFixedHeight(std::min(listHeight, dpi(220)));
        bl->addWidget(scroll);
    }
    lay->addWidget(box);
    lay->addSpacing(dpi(18));
    // Opening or closing the list grows or shrinks the box over 180 ms.
    const int before = _userBox && _userBoxOpen != _userListOpen ? _userBox->height() : -1;
    _userBox = box;
    _userBoxOpen = _userListOpen;
    if (before > 0 && Navigator::animationsEnabled()) {
        // The new box has not been laid out yet, so its final height comes from the layout's size
        // hint. Opening from 50 to 210 px, for example, fixes the box at 50 and raises it to 210.
        const int after = bl->sizeHint().height();
        box->setFixedHeight(before);
        auto* grow = new QVariantAnimation(box);
        grow->setStartValue(before);
        grow->setEndValue(after);
        grow->setDuration(180);
        connect(grow, &QVariantAnimation::valueChanged, box,
                [box](const QVariant& v) { box->setFixedHeight(v.toInt()); });
        // Lifts the fixed height once the animation ends, so that the layout sizes the box again.
        connect(grow, &QVariantAnimation::finished, box, [box] {
            box->setMinimumHeight(0);
            box->setMaximumHeight(QWIDGETSIZE_MAX);
        });
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }

    if (_selectedHasPin()) {
        _pinController->setDecoration(loginPinDecoration(c));
        _pinController->setParent(panel);
        lay->addWidget(_pinController);
        _pinController->show();
        lay->addSpacing(dpi(10));
        lay->addWidget(hintLine(QStringLiteral("Enter your 4-digit PIN — works offline"), c, panel));
    } else {
        // The address is asked for only when the saved user has none. Otherwise the hidden field
        // already carries it from _selectUser, and handleLogin sends it with the password.
        if (!selected || selected->email.isEmpty()) {
            _emailController->setDecoration(
                loginFieldDecoration(c, QStringLiteral("mail_outline"), QStringLiteral("Email Address")));
            _emailController->setParent(panel);
            lay->addWidget(_emailController);
            _emailController->show();
            lay->addSpacing(dpi(14));
        }
        _passwordController->setDecoration(loginFieldDecoration(c, QStringLiteral("lock"), QStringLiteral("Password")));
        _passwordController->setParent(panel);
        lay->addWidget(_passwordController);
        _passwordController->show();
        lay->addSpacing(dpi(10));
        lay->addWidget(hintLine(QStringLiteral("Sign in once with your password, then set a PIN"), c, panel));
    }
    lay->addSpacing(dpi(20));
    // One test picks both the label and the handler, matching the field shown above: UNLOCK sends
    // the PIN through handlePinLogin, SIGN IN sends the password through handleLogin.
    const bool pinButton = _selectedHasPin();
    auto* button = new LoginButton(pinButton ? QStringLiteral("UNLOCK") : QStringLiteral("SIGN IN"), {c.pinButton},
                                   false, c.accent, panel);
    button->setBusy(_isLoading);
    if (pinButton)
        connect(button, &QAbstractButton::clicked, this, [this] { handlePinLogin(); });
    else
        connect(button, &QAbstractButton::clicked, this, [this] { handleLogin(); });
    lay->addWidget(button);
    return panel;
}
