#pragma once
#include <QString>
#include <optional>

// The reverse address lookup of a delivery order's position.
namespace BoardAddress {
inline const QString kFetching = QStringLiteral("Fetching Map Location...");
inline const QString kUnavailable = QStringLiteral("Location unavailable");
constexpr int kTimeoutMs = 8000;
constexpr int kRetryAfterMs = 30000;

// The lookup's address under `base` (POS_GEOCODE_URL): "/reverse?format=json&lat=…&lon=…&zoom=14",
// each value percent-encoded. None unless both texts are numbers in range
// (latitude −90..90, longitude −180..180): nothing is then sent.
std::optional<QString> reverseUrl(const QString& base, const QString& latitude, const QString& longitude);
// The first three comma-separated parts, trimmed and joined with ", "; fewer parts: unchanged.
QString shortDisplayName(const QString& displayName);
}  // namespace BoardAddress
