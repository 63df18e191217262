#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The session keys of the preference store, shared by password sign-in,
// PIN sign-in and sign-out. The token in `auth_token` is stored sealed
// (SecretBox); a legacy plain value still reads.
class SessionKeys {
public:
    static constexpr const char* kAuthToken = "auth_token";
    // Older token keys: read as fallbacks, never written.
    static constexpr const char* kLegacyAuthToken = "authToken";
    static constexpr const char* kLegacyToken = "token";
    static constexpr const char* kUserName = "user_name";
    static constexpr const char* kLoginAt = "login_at";
    static constexpr const char* kAccountEmail = "account_email";
    static constexpr const char* kUserRole = "user_role";
    static constexpr const char* kRestaurantMode = "restaurant_mode";

    // What a password sign-in writes.
    struct Values {
        QString token;
        QString userName;
        QString loginAt;  // local ISO-8601 with milliseconds, no zone
        QString accountEmail;
        QString userRole;
        qint64 restaurantMode = 0;
    };

    // The seven keys a session end removes, in their order of removal:
    // auth_token, authToken, token, user_name, user_role, login_at, account_email.
    static QStringList sessionKeys();

    // Writes `auth_token` (sealed), user_name, login_at, account_email,
    // user_role and restaurant_mode, in that order. False when a write did
    // not reach the file; nothing else is written when the token cannot be
    // sealed or stored.
    static bool writeAll(const Values& values);
    // Writes `auth_token` alone, sealed; false (nothing written) when it cannot be sealed.
    static bool writeToken(const QString& token);
    // Removes the seven session keys (restaurant_mode stays).
    static bool removeAll();

    // The session token: `auth_token`, else `authToken`, else `token`; an
    // empty text counts as a value. Nothing when no key holds one.
    static std::optional<QString> token();
    // Whether `auth_token` holds a text that is not empty (opened or not).
    static bool authTokenStored();
    // `auth_token` alone, without the fallbacks.
    static std::optional<QString> authTokenOnly();

    // The signed-in user's name (`user_name`): nothing, or empty, when missing or not text.
    static std::optional<QString> storedUserName();
    static QString userName();
    // `account_email`, empty when missing or not text.
    static QString accountEmail();
    // `user_role`; nothing when missing or not text.
    static std::optional<QString> userRole();
    // `restaurant_mode`: a number or its text, 0 otherwise.
    static qint64 restaurantMode();
    // A PIN sign-in's user: user_name, user_role and restaurant_mode, in that order.
    static void writeUser(const QString& name, const QString& role, qint64 restaurantMode);
    static void setAccountEmail(const QString& email);
    // Grows whenever one of the keys a session reads changes (the token's
    // three keys, user_name, account_email, user_role, restaurant_mode).
    static quint64 revision();

    // When the stored session began (`login_at`), empty when not stored.
    static QString loginAt();
    static bool setLoginAt(const QString& at);
};
