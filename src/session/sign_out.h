#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The sign-out of both homes. The retail cart is emptied first. The server is
// told only when a token is stored and the user has no staff PIN (the session
// of a PIN user stays open for their next PIN sign-in). With any PIN profile
// on the terminal only the session keys go; otherwise the offline data is
// parked per account, the store is cleared except the remembered users and
// the kitchen-ticket numbering, the catalogue cache is deleted and the
// business details are cleared. The offline data is parked before anything
// else changes: when it cannot be, sign-out stops and answers why (the store,
// the session and the server's session are left as they were). A running
// upload of the restaurant queues ends before any of it (at most
// kUploadWaitMs).
class SignOut {
public:
    static constexpr int kUploadWaitMs = 60000;
    // Nothing when signed out; otherwise why not (still signed in).
    static QCoro::Task<std::optional<QString>> logout();
};
