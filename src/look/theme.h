#pragma once
#include "core/observable.h"

#include <QColor>
#include <QPalette>

// The light and dark themes: Material 3 colour schemes generated from the
// seed 0xFF10B981 (the dark one with a black surface), the screen
// backgrounds and the app-bar colours.
namespace theme {
inline constexpr quint32 kSeed = 0xFF10B981;
inline constexpr quint32 kLightBackground = 0xFFF8FAFC;
inline constexpr quint32 kDarkBackground = 0xFF000000;
inline constexpr int kSwitchMs = 200;  // animated change between the themes, linear

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, shadow, scrim;
};

struct Theme {
    bool dark = false;
    ColorScheme scheme;
    QColor background;  // screen background
    QColor appBarBackground;
    QColor appBarForeground;
};

const Theme& of(bool dark);
QPalette palette(bool dark);
// The palette t of the way from `a` to `b` (every role, every group).
QPalette lerp(const QPalette& a, const QPalette& b, double t);

// The brightness in force (true: dark). The root view keeps it up to date;
// screens read it to hand a dark flag to the look pieces.
Observable<bool>& darkValue();
inline bool isDark() { return darkValue().value(); }
inline const Theme& current() { return of(isDark()); }

// Applies a palette and the text fonts to the whole application at once.
void apply(bool dark);
void applyPalette(const QPalette& p);
// The application font at the current display scale.
void applyFont();
}  // namespace theme
