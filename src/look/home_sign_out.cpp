/*
 * Signs out from a home screen: it closes the session while telling the user what it waits for,
 * then replaces all routes with the login or, if the close is stopped, shows the home again with
 * the reason. HomeSignOut adds a flag that turns away a second logout while one is under way.
 */
#include "look/home_sign_out.h"

#include "look/floating_messages.h"
#include "look/navigator.h"
#include "platform/coro_callback.h"
#include "shop/sign_out.h"
#include "shop/signed_in_shop.h"

QCoro::Task<> signOutFromHome(QWidget* home, QPointer<SignedInShop> session, std::function<void()> reshow)
{
    QPointer<QWidget> self(home);
    const SignedInShop::CloseKind kind = co_await SignedInShop::logoutKind();
    // The home or the session may be destroyed during a wait, so the pointers are tested after
    // each one.
    if (!self || !session)
        co_return;
    // The whole sign-out ends within its budget, whatever the server does;
    // the cashier sees what it waits for.
    auto waitingFor = [self](const QString& what) {
        if (self)
            FloatingMessages::showInstead(self, what, SignOut::kBudgetMs);
    };
    const std::optional<QString> stopped = co_await session->close(kind, waitingFor);
    if (!self)
        co_return;
    FloatingMessages::hideCurrent(self);
    if (stopped) {
        reshow();
        FloatingMessages::showRefusal(self, *stopped);
        co_return;
    }
    if (Navigator* nav = Navigator::of(self))
        nav->replaceAllNamed(QStringLiteral("login"));
}

HomeSignOut::HomeSignOut(QWidget* home, SignedInShop& session, std::function<void()> closeDrawer,
                         std::function<void()> reshow)
    : _home(home), _session(&session), _closeDrawer(std::move(closeDrawer)), _reshow(std::move(reshow))
{
}

QCoro::Task<> HomeSignOut::logout()
{
    if (_signingOut || !_session)
        return corocallback::done();
    _signingOut = true;
    _closeDrawer();
    // The callback uses this object, and it runs only after the home was found alive, so this
    // object must live as long as the home does.
    return signOutFromHome(_home, _session, [this] {
        _signingOut = false;
        _reshow();
    });
}

void HomeSignOut::closeRoutesAbove()
{
    // Set here too, so a logout asked for from now on does nothing.
    _signingOut = true;
    Navigator* nav = Navigator::of(_home);
    Route* mine = Navigator::routeOf(_home);
    // Ends when the home's route is on top, when it is no longer in the list, or when pop returns
    // false, which would otherwise loop for ever.
    while (nav && mine && nav->routes().contains(mine) && nav->topRoute() != mine && nav->pop()) { }
}

bool HomeSignOut::stillShown(bool outsideNavigator) const
{
    // A route that is leaving is already out of its navigator's list.
    Route* r = Navigator::routeOf(_home);
    Navigator* nav = r ? r->navigator() : nullptr;
    // With no route or navigator to ask, the caller's own answer is returned.
    return nav ? nav->routes().contains(r) : outsideNavigator;
}
