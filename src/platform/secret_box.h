#pragma once
#include <QString>
#include <optional>

// Seals secrets at rest with the user's own protection: the data protection
// API on Windows, elsewhere libsodium with a per-user key file (mode 0600) in
// the user's config folder. A sealed value carries a prefix, so a legacy plain
// value still reads as itself.
class SecretBox {
public:
    static constexpr const char* kPrefix = "sealed:v1:";

    static QString seal(const QString& plain);
    // The plain text of a sealed value, the value itself when it is not
    // sealed, nothing when a sealed value cannot be opened (other user, lost key).
    static std::optional<QString> unseal(const QString& stored);
    static bool isSealed(const QString& stored);

    // Tests: keep the key file in another folder ("" restores the default).
    static void setKeyDirOverride(const QString& dir);
};
