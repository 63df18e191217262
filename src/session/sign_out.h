#pragma once
#include <QCoro/QCoroTask>

// The sign-out of both homes. The retail cart is emptied first. The server is
// told only when a token is stored and the user has no staff PIN (the session
// of a PIN user stays open for their next PIN sign-in). With any PIN profile
// on the terminal only the session keys go; otherwise the offline data is
// parked per account, the store is cleared except the remembered users and
// the kitchen-ticket numbering, the catalogue cache is deleted and the
// business details are cleared.
class SignOut {
public:
    static QCoro::Task<> logout();
};
