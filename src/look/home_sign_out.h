#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class QWidget;
class SignedInShop;

// A home's "Logout", the same for both homes: the kind this till's logout is
// (SignedInShop::logoutKind), then `session`'s close, saying over `home` what
// it waits for. Once the session has ended the navigator shows the sign-in;
// when it could not end, `reshow` puts the home's screens back and the reason
// is shown over them. Nothing more happens once the home or the session has gone.
QCoro::Task<> signOutFromHome(QWidget* home, QPointer<SignedInShop> session, std::function<void()> reshow);

// The sign-out part of a home, the same for both homes: "Logout" once at a
// time, and the home's close when the session ends. While it is signing out
// the home opens nothing new over itself.
class HomeSignOut {
public:
    // `closeDrawer` closes the home's drawer; `reshow` puts the home's screens
    // back after a sign-out that could not end.
    HomeSignOut(QWidget* home, SignedInShop& session, std::function<void()> closeDrawer, std::function<void()> reshow);

    bool signingOut() const { return _signingOut; }
    // "Logout" from the drawer (signOutFromHome); nothing while one runs or
    // once the session has gone.
    QCoro::Task<> logout();
    // The session closes: the home signs out for good, and the routes over it close.
    void closeRoutesAbove();
    // Whether the home's route is still in its navigator (not closed or
    // leaving); `outsideNavigator` when the home is in no navigator.
    bool stillShown(bool outsideNavigator) const;

private:
    QWidget* _home;
    QPointer<SignedInShop> _session;
    std::function<void()> _closeDrawer;
    std::function<void()> _reshow;
    bool _signingOut = false;
};
