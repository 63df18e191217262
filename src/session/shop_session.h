#pragma once
#include <QObject>
#include <QString>

// What lives while someone is signed in. The application creates one after
// sign-in (or at start with a stored token) and destroys it at sign-out, and
// hands it to the homes and their tabs.
//
// Feature services that belong to the signed-in shop attach themselves as
// children (the restaurant ticket store: MasterCarts::of) and die with it.
class ShopSession : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString email;     // account_email
        QString userName;  // user_name
        bool restaurant = false;
    };

    explicit ShopSession(Account account, QObject* parent = nullptr);
    // The account of the stored session keys.
    static Account storedAccount();

    const Account& account() const { return _account; }

private:
    Account _account;
};
