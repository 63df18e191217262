#pragma once
#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

// What the PIN sign-in keeps on the till: the users' PIN profiles, the users
// who signed in here before (for the sign-in list) and the admin PIN's last
// accepted hash, for a check without the server.
class PinSettings {
public:
    static constexpr const char* kProfiles = "pin_profiles";
    static constexpr const char* kKnownUsers = "known_users";
    static constexpr const char* kAdminPinHash = "admin_pin_hash";

    // The profiles (maps), as a list or its JSON text; a damaged list, or one
    // with an entry that is not a map, reads as empty.
    static QList<Json> profiles();
    // Written as JSON text; false when the file was not reached.
    static bool setProfiles(const QList<Json>& profiles);

    // The known users, read and written as the profiles are.
    static QList<Json> knownUsers();
    static bool setKnownUsers(const QList<Json>& users);
    // The known users' stored value as text (kept across a full sign-out);
    // nothing when missing.
    static std::optional<QString> knownUsersText();
    static void restoreKnownUsersText(const QString& text);

    // "salt|hash" of the admin PIN the server last accepted; nothing when missing or not text.
    static std::optional<QString> adminPinHash();
    static bool hasAdminPinHash();
    static void setAdminPinHash(const QString& saltAndHash);
    static void forgetAdminPinHash();
};
