#pragma once
#include "server/api_service.h"
#include "session/pin_lock.h"
#include "session/pin_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>

class TextField;
class LoginSkinHost;
class AsyncActionButton;
struct LoginColours;
class LoginButton;
class QPushButton;
class QVBoxLayout;

// The sign-in screen: e-mail and password checked by the back office, or a
// four-digit staff PIN checked on this terminal for a saved user. A success
// replaces the screen with the restaurant home (restaurant_mode 1) or the
// retail home on its sale tab.
//
// Five wrong PINs in a row lock PIN sign-in for 30 s. The count and the lock
// time are kept in the preference store, so neither a new screen nor a
// restart gives fresh tries at a four-digit PIN.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // The lock is PinLock's, shared with every other staff PIN check.
    static constexpr int kMaxWrongPins = PinLock::kMaxWrongPins;
    static constexpr int kLockSeconds = PinLock::kLockSeconds;
    static constexpr const char* kWrongCountKey = PinLock::kWrongCountKey;
    static constexpr const char* kLockedUntilKey = PinLock::kLockedUntilKey;
    static constexpr int kToRetailMs = 850;
    static constexpr int kFromRetailMs = 400;

    explicit LoginScreen(QWidget* parent = nullptr);
    ~LoginScreen() override;

    // The card's controls for a look (the skin frames them); the screen keeps
    // its fields and moves them into each new body.
    QWidget* buildBody(bool retail, bool dark);
    // The skin around the card (the stored login_skin choice and its switches).
    LoginSkinHost* skin() const { return _skin; }
    bool _skinLoaded() const;
    bool _retailSkin() const;
    bool _skinChosen() const;

    // State (spelled as the screen's design names it).
    bool _isLoading = false;
    QList<SavedUser> _pinUsers;
    std::optional<QString> _selectedName;
    bool _pinMode = false;
    bool _userListOpen = false;
    int _wrongPinCount = 0;
    std::optional<QDateTime> _pinLockedUntil;

    std::optional<SavedUser> _selectedUser() const;
    bool _selectedHasPin() const;

    QCoro::Task<> _loadPinUsers();
    void _selectUser(const SavedUser& user);
    void _toggleMode();
    QCoro::Task<> handleLogin();
    QCoro::Task<> handlePinLogin();
    void _pinUsersLoaded(QList<SavedUser> users);
    QCoro::Task<> _loginAnswered(Json reply);
    void _pinAnswered(bool ok);
    void _loginError(const QString& message);
    void _goToDashboard(qint64 mode);

    TextField* emailField() const { return _emailController; }
    TextField* passwordField() const { return _passwordController; }
    TextField* pinField() const { return _pinController; }
    // Whether the users have been read (the screen then shows its final mode).
    bool usersLoaded() const { return _usersLoaded; }

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setState(const std::function<void()>& change);
    void rebuild();
    void _focusFirstField();
    void restyleBody(bool dark);
    bool stillShown() const;
    void loadLock();
    QWidget* buildControls(bool retail, bool dark);
    QWidget* buildPinPanel(QWidget* parent, const LoginColours& c);

    ApiService _api;
    TextField* _emailController;
    TextField* _passwordController;
    TextField* _pinController;
    AsyncActionButton* _retailSignIn;
    LoginSkinHost* _skin = nullptr;
    QPointer<QWidget> _body;         // the card's slot in the current skin
    QPointer<QWidget> _bodyContent;  // the controls now in it
    bool _bodyRetail = false;
    bool _bodyDark = false;
    QPointer<QWidget> _userBox;  // the saved-user box last built, and whether its list was open
    bool _userBoxOpen = false;
    bool _usersLoaded = false;
};
