#pragma once
#include <QColor>
#include <QPalette>

// The light and dark themes built from the seed 0xFF10B981.
namespace theme {
inline constexpr quint32 kSeed = 0xFF10B981;
inline constexpr quint32 kLightBackground = 0xFFF8FAFC;
inline constexpr quint32 kDarkBackground = 0xFF000000;

QPalette palette(bool dark);
// Applies the palette and the text scale to the whole application.
void apply(bool dark);
}
