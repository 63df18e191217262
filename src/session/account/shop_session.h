#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// The account of the signed-in shop: what the code beneath the views needs of
// the session (offline/ sits above this library and below the services).
// SignedInShop (shop/) is the session app/ makes: this account with the
// shop's services as members, and the one close() that ends it.
//
// It holds the account of the stored session keys and the session token,
// unsealed once and kept in memory (both read again only when those keys
// change).
class ShopSession : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString email;                    // account_email
        std::optional<QString> userName;  // user_name
        QString role;                     // user_role
        qint64 restaurantMode = 0;        // restaurant_mode
        bool restaurant = false;          // restaurant_mode is 1: the restaurant skin

        bool operator==(const Account&) const = default;
    };

    explicit ShopSession(QObject* parent = nullptr);
    ~ShopSession() override;

    const Account& account() const;
    // The session token: auth_token, else the older keys; nothing when none holds one.
    std::optional<QString> token() const;
    // auth_token alone, without the older keys.
    std::optional<QString> authToken() const;

    // The one typed reader of the stored account, for the sign-in screens
    // that run before a session exists.
    static Account storedAccount();
    // Whether a session token is stored (opened or not).
    static bool tokenStored();
    // The stored auth_token, opened; nothing when missing or when it cannot be opened.
    static std::optional<QString> storedAuthToken();

    // The session the application has open; nothing while signed out. Only
    // for code beneath the views that has no session at hand (the request
    // hooks' token).
    static ShopSession* current();
    // app/ (and the tests' session) make a session current; a destroyed
    // session stops being current by itself.
    static void setCurrent(ShopSession* session);

    // Closed (end()): no longer the open session, whoever still holds it.
    bool hasEnded() const { return _ended; }

    // Whether the server answered a request of this session with 401.
    bool rejectedByServer() const { return _rejected; }

Q_SIGNALS:
    // The server no longer knows this session: a request that carried its
    // token was answered 401 while it was current. Once per session; app/
    // closes it (SignedInShop::CloseKind::ServerEnded: the keys go, the cart,
    // tickets, pending bills and queues stay for the next sign-in) and shows
    // the sign-in.
    void serverEndedSession();

protected:
    // `holder` (a home) shows screens that use the session's services.
    void hold(QObject* holder);
    // Closed: the session stops being current now; it is deleted once no
    // holder is left (at the next turn of the event loop, so a holder's
    // children are gone too).
    void end();

private:
    void refresh() const;
    void releaseWhenFree();

    QSet<const QObject*> _holders;  // compared only, never used
    bool _ended = false;
    bool _rejected = false;

    mutable quint64 _revision = 0;  // of the session keys last read
    mutable bool _read = false;
    mutable Account _account;
    mutable std::optional<QString> _token;
    mutable std::optional<QString> _authToken;
};
