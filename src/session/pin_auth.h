#pragma once
#include "session/pin_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Answer of the admin PIN check.
enum class AdminPinResult {
    ok,                 // the PIN is the admin PIN
    offlineUnverified,  // the server cannot be reached and no admin PIN was ever accepted here
    invalid,            // the PIN is wrong
    locked,             // too many wrong tries: nothing was checked (PinLock::kAccountPasscode)
};

// What a stored PIN hash costs to compute (libsodium's Argon2id): enough that
// a four-digit PIN read from the file takes long to try out, little enough
// for a counter (well under a second).
struct PinHashCost {
    unsigned long long ops = 0;
    size_t memoryBytes = 0;

    static PinHashCost counter();  // 2 passes over 19 MiB
    static PinHashCost least();    // libsodium's minimum (tests)
};

// Staff PIN sign-in and the users the sign-in screen remembers.
//
// Users are matched by their user key: the name trimmed and in lower case.
// Preference keys: `pin_profiles` (JSON list of PinProfile), `known_users`
// (JSON list of KnownUser, most recent first), `admin_pin_hash` (the hash of
// the last admin PIN the server accepted on this terminal).
// A PIN is stored as a slow hash (libsodium's "$argon2id$…" text, its salt
// inside; the profile's `salt` then empty). An older one-SHA-256 hash
// (`salt` + hex, "salt|hex" for the admin PIN) is still read, and is replaced
// by a slow one when its PIN is next found right. Hashes are computed off the
// interface thread.
// The admin PIN check counts towards PinLock::kAccountPasscode, whichever
// screen asks and whether the server or the cached hash answers.
// No operation raises: a damaged list reads as empty.
class PinAuth {
public:
    // Signs in from the user's PIN profile, without the network. False (and
    // nothing written) for an unknown user, a profile without token or a wrong PIN.
    static QCoro::Task<bool> loginWithPin(QString name, QString pin);
    // Saves a profile of the current session under this PIN (replacing the
    // user's earlier one, put last). False without a signed-in user or token.
    static QCoro::Task<bool> setPinForCurrentUser(QString pin);
    // After a password sign-in: renews the user's profile from the new session, same PIN.
    static QCoro::Task<> refreshCurrentUserProfile();
    // After a password sign-in: puts the user first in `known_users`.
    static QCoro::Task<> rememberCurrentUser(QString email);
    // Remembered users (most recent first), then users who only have a
    // profile; a PIN counts only with a session to open (a token).
    static QCoro::Task<QList<SavedUser>> savedUsers();
    static QCoro::Task<QStringList> profileNames();
    static QCoro::Task<bool> currentUserHasPin();
    static QCoro::Task<bool> hasAnyProfile();
    // The server no longer knows `token`: the profiles that hold it keep their
    // user and PIN but lose the token, so their user signs in by password
    // (which renews the profile) instead of reopening the ended session.
    static QCoro::Task<> forgetToken(QString token);
    // Removes the seven session keys; restaurant_mode and all data stay.
    static QCoro::Task<> endSession();
    static QCoro::Task<std::optional<QString>> knownUsersRaw();
    static QCoro::Task<> restoreKnownUsers(std::optional<QString> raw);
    // Whether `pin` is the signed-in user's staff PIN.
    static QCoro::Task<bool> verifyCurrentUserPin(QString pin);
    // Asks the server (at most 6 s). Only when the server could not be reached
    // at all does it fall back on the last admin PIN accepted on this terminal.
    static QCoro::Task<AdminPinResult> verifyAdminPin(QString pin);

    static QString _key(const QString& name);
    // The older one-SHA-256 hash (read, never written).
    static QString _hash(const QString& salt, const QString& pin);
    // A slow hash of `pin` at the cost in use; "" when it could not be made.
    static QString _slowHash(const QString& pin);
    // Whether `pin` matches a stored hash of either form (`salt` for the older one).
    static bool _matches(const QString& stored, const QString& salt, const QString& pin);
    static bool _isSlow(const QString& stored);
    static QString _newSalt();
    static PinProfile _sessionSnapshot();
    static QList<Json> _readProfiles();
    static QList<Json> _readKnown();

    // Tests: a shorter limit for the server's admin PIN answer (0 restores 6 s).
    static void setAdminPinTimeoutForTest(int ms);
    // Tests: the cost of the slow hashes made from now on (counter() restores it).
    static void setHashCostForTest(PinHashCost cost);
};
