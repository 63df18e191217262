#include "look/home_sign_out.h"

#include "look/floating_messages.h"
#include "look/navigator.h"
#include "shop/sign_out.h"
#include "shop/signed_in_shop.h"

QCoro::Task<> signOutFromHome(QWidget* home, QPointer<SignedInShop> session, std::function<void()> reshow)
{
    QPointer<QWidget> self(home);
    const SignedInShop::CloseKind kind = co_await SignedInShop::logoutKind();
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
