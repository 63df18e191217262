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
