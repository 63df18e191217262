#pragma once
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <optional>

class ShopPart;

// The stored session's end, the last steps of SignedInShop::close (what the
// session holds in memory, the retail cart and the caches, goes with it).
// The server is told only when a token is stored and the user has no staff PIN (the session
// of a PIN user stays open for their next PIN sign-in). With any PIN profile
// on the terminal only the session keys go; otherwise the offline data is
// parked per account, the store is cleared except the remembered users and
// the kitchen-ticket numbering, the catalogue and menu cache files are
// deleted and the business details are cleared. The offline data is parked before anything
// else changes: when it cannot be, sign-out stops and answers why (the store,
// the session and the server's session are left as they were). A running
// upload of the restaurant queues ends before any of it (at most
// the sign-out's deadline).
//
// A sign-out ends within kBudgetMs whatever the server does: each wait (a
// home's last push, the running upload or drain, telling the server) ends at
// the deadline, and what it was sending goes on by itself and stays queued
// on this till until the server takes it (the retail queue is the
// terminal's; the restaurant's queues and unsent ticket edits are kept, or
// parked with the account at a full sign-out), so the next sign-in sends it.
// `waitingFor` is told, in words for the cashier, what it waits for.
class SignOut {
public:
    static constexpr int kBudgetMs = 4500;
    // Telling the server waits at most this long (its outcome is ignored).
    static constexpr int kServerWaitMs = 1500;
    using Waiting = std::function<void(const QString& what)>;
    // Nothing when signed out; otherwise why not (still signed in).
    // `token`: the closing session's (SignedInShop::close hands it); the
    // server is told only when there is one.
    // `pinSessionEnd`: whether only the session keys go (a PIN session's
    // end) or the account's data is parked and the store cleared; by default
    // the first when any PIN profile is on the terminal.
    // `part`: what the closing session's account kind adds (its upload is
    // waited for; at a PIN session's end it forgets what the user saw).
    static QCoro::Task<std::optional<QString>> logout(std::optional<QString> token, Waiting waitingFor = {},
                                                      QDeadlineTimer deadline = QDeadlineTimer(kBudgetMs),
                                                      std::optional<bool> pinSessionEnd = std::nullopt,
                                                      ShopPart* part = nullptr);
    // Awaits `task` until `deadline`; false when the time ran out first (the
    // task then goes on by itself).
    static QCoro::Task<bool> awaitUntil(QCoro::Task<bool> task, QDeadlineTimer deadline);
};
