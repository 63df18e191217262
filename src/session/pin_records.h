#pragma once
#include "core/json.h"

#include <QString>

// A staff member's PIN profile: a snapshot of their signed-in session that
// lets them sign in again by PIN without the network. Stored in the
// preference key `pin_profiles` (a JSON list); the token is sealed at rest.
struct PinProfile {
    QString name;
    QString role;
    qint64 restaurantMode = 0;
    QString token;                   // plain; "" when missing or when the sealed value cannot be opened
    Json business = Json::object();  // {name, address, mobile, gst}
    QString salt;
    QString hash;

    // Tolerant: a missing member reads as empty, `restaurant_mode` as a decimal
    // integer (0 when it is not one).
    static PinProfile fromJson(const Json& value);
    // Keys in the stored order; the token sealed when not empty.
    Json toJson() const;
};

// A user remembered by the sign-in screen (`known_users`, most recent first).
struct KnownUser {
    QString name;
    QString email;

    static KnownUser fromJson(const Json& value);
    Json toJson() const;
};

// One entry of the sign-in screen's user list (built, never stored).
struct SavedUser {
    QString name;
    QString email;  // "" when none is remembered
    bool hasPin = false;

    Json toJson() const;
    bool operator==(const SavedUser&) const = default;
};
