/*
 * Builds the light and dark colour sets and turns them into application-wide Qt state. make()
 * joins a scheme with the background and app-bar colours, of() keeps the finished result for each
 * brightness, and palette() maps its scheme onto Qt's palette roles. apply() installs that palette
 * together with the shared style and the font, while applyPalette() also accepts a blend from
 * lerp(). Nothing here sets darkValue(), so apply() leaves what isDark() and current() report
 * unchanged.
 */
#include "look/theme.h"

#include "core/colour.h"
#include "look/metrics.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace theme {

namespace {
    // The digits run alpha, red, green, blue, and fromRgba keeps the alpha, which QColor's plain
    // quint32 constructor would ignore.
    QColor c(quint32 argb) { return QColor::fromRgba(argb); }

    // Material 3 tonal-spot schemes for the seed 0xFF10B981, computed once with
    // material-color-utilities 0.4.0 (SchemeTonalSpot, contrast 0).
    ColorScheme lightScheme()
    {
        ColorScheme s;
        s.primary = c(0xFF226A4C);
        s.onPrimary = c(0xFFFFFFFF);
        s.primaryContainer = c(0xFFAAF2CC);
        s.onPrimaryContainer = c(0xFF005236);
        s.secondary = c(0xFF4D6357);
        s.onSecondary = c(0xFFFFFFFF);
        s.secondaryContainer = c(0xFFD0E8D8);
        s.onSecondaryContainer = c(0xFF364B40);
        s.tertiary = c(0xFF3D6473);
        s.onTertiary = c(0xFFFFFFFF);
        s.tertiaryContainer = c(0xFFC0E9FB);
        s.onTertiaryContainer = c(0xFF244C5A);
        s.error = c(0xFFBA1A1A);
        s.onError = c(0xFFFFFFFF);
        s.errorContainer = c(0xFFFFDAD6);
        s.onErrorContainer = c(0xFF93000A);
        s.surface = c(0xFFF5FBF5);
        s.onSurface = c(0xFF171D19);
        s.onSurfaceVariant = c(0xFF404943);
        s.surfaceContainerLowest = c(0xFFFFFFFF);
        s.surfaceContainerLow = c(0xFFF0F5EF);
        s.surfaceContainer = c(0xFFEAEFE9);
        s.surfaceContainerHigh = c(0xFFE4EAE4);
        s.surfaceContainerHighest = c(0xFFDEE4DE);
        s.outline = c(0xFF707973);
        s.outlineVariant = c(0xFFC0C9C1);
        s.inverseSurface = c(0xFF2C322E);
        s.onInverseSurface = c(0xFFEDF2EC);
        s.inversePrimary = c(0xFF8ED5B0);
        s.shadow = c(0xFF000000);
        s.scrim = c(0xFF000000);
        return s;
    }

    // Container pairs swap fill and text against the light scheme: primaryContainer is 0xFF005236
    // under 0xFFAAF2CC here and the reverse there. primary and inversePrimary trade values too, so
    // a change to one scheme usually needs its counterpart in the other.
    ColorScheme darkScheme()
    {
        ColorScheme s;
        s.primary = c(0xFF8ED5B0);
        s.onPrimary = c(0xFF003824);
        s.primaryContainer = c(0xFF005236);
        s.onPrimaryContainer = c(0xFFAAF2CC);
        s.secondary = c(0xFFB4CCBD);
        s.onSecondary = c(0xFF20352A);
        s.secondaryContainer = c(0xFF364B40);
        s.onSecondaryContainer = c(0xFFD0E8D8);
        s.tertiary = c(0xFFA5CDDE);
        s.onTertiary = c(0xFF063543);
        s.tertiaryContainer = c(0xFF244C5A);
        s.onTertiaryContainer = c(0xFFC0E9FB);
        s.error = c(0xFFFFB4AB);
        s.onError = c(0xFF690005);
        s.errorContainer = c(0xFF93000A);
        s.onErrorContainer = c(0xFFFFDAD6);
        s.surface = c(0xFF000000);  // the dark theme's surface is black
        s.onSurface = c(0xFFDEE4DE);
        s.onSurfaceVariant = c(0xFFC0C9C1);
        s.surfaceContainerLowest = c(0xFF0A0F0C);
        s.surfaceContainerLow = c(0xFF171D19);
        s.surfaceContainer = c(0xFF1B211D);
        s.surfaceContainerHigh = c(0xFF262B28);
        s.surfaceContainerHighest = c(0xFF303632);
        s.outline = c(0xFF8A938C);
        s.outlineVariant = c(0xFF404943);
        s.inverseSurface = c(0xFFDEE4DE);
        s.onInverseSurface = c(0xFF2C322E);
        s.inversePrimary = c(0xFF226A4C);
        s.shadow = c(0xFF000000);
        s.scrim = c(0xFF000000);
        return s;
    }

    Theme make(bool dark)
    {
        Theme t;
        t.dark = dark;
        t.scheme = dark ? darkScheme() : lightScheme();
        t.background = c(dark ? kDarkBackground : kLightBackground);
        // The seed changes sides: it fills the bar under white text in the light theme and colours
        // the text on a black bar in the dark one.
        t.appBarBackground = c(dark ? 0xFF000000 : kSeed);
        t.appBarForeground = c(dark ? kSeed : 0xFFFFFFFF);
        return t;
    }

    // Fusion everywhere, with "•" as the character of obscured text.
    class PosStyle : public QProxyStyle {
    public:
        // The proxy takes ownership of the Fusion style it wraps.
        PosStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* ret) const override
        {
            if (hint == SH_LineEdit_PasswordCharacter)
                return 0x2022;
            // With no delay a typed character is masked at once instead of staying readable for a
            // moment.
            if (hint == SH_LineEdit_PasswordMaskDelay)
                return 0;
            return QProxyStyle::styleHint(hint, option, widget, ret);
        }
    };

    QColor faded(const QColor& col, double opacity)
    {
        QColor out = col;
        // Scales the alpha the colour already has: 0.5 faded by 0.38 gives 0.19, and an opaque
        // colour ends at 0.38.
        out.setAlphaF(float(col.alphaF() * opacity));
        return out;
    }
}  // namespace

const Theme& of(bool dark)
{
    // Both themes are built on the first call, whichever is asked for, and live until the program
    // ends, so callers may keep the reference.
    static const Theme light = make(false);
    static const Theme darkTheme = make(true);
    return dark ? darkTheme : light;
}

QPalette palette(bool dark)
{
    const Theme& t = of(dark);
    const ColorScheme& s = t.scheme;
    QPalette p;
    // Without a group argument setColor writes the role for the active, inactive and disabled
    // groups alike.
    auto set = [&p](QPalette::ColorRole role, const QColor& col) { p.setColor(role, col); };
    set(QPalette::Window, t.background);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, dark ? s.surfaceContainerLow : s.surfaceContainerLowest);
    set(QPalette::AlternateBase, s.surfaceContainer);
    set(QPalette::Text, s.onSurface);
    set(QPalette::Button, s.surfaceContainerLow);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.onError);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceContainerHighest);
    set(QPalette::Midlight, s.outlineVariant);
    set(QPalette::Mid, s.outline);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);
    // Has to follow the assignments above: it reads the Active colours just set and overwrites
    // only the Disabled ones, which a later set() on the same role would undo.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, faded(p.color(QPalette::Active, role), 0.38));
    return p;
}

QPalette lerp(const QPalette& a, const QPalette& b, double t)
{
    QPalette out = b;
    // Each group is mixed on its own, so disabled text blends between the two faded colours and
    // not from the active ones.
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            out.setColor(group, role, colour::mix(a.color(group, role), b.color(group, role), t));
        }
    }
    return out;
}

Observable<bool>& darkValue()
{
    // Created on first use, so it is ready even for code that runs during static initialisation.
    // It starts as light.
    static Observable<bool> v(false);
    return v;
}

void applyPalette(const QPalette& p)
{
    static bool styled = false;
    // Setting a style makes Qt polish the widgets again, so it happens on the first call only;
    // later calls change just the palette. QApplication owns the style from then on.
    if (!styled) {
        // One style everywhere, so the painted look does not vary by platform.
        QApplication::setStyle(new PosStyle);
        styled = true;
    }
    QApplication::setPalette(p);
}

void applyFont()
{
    // Fonts are loaded before one is requested. The font is fixed at the scale of this moment, so
    // a change of display scale needs another call.
    look::loadFonts();
    QApplication::setFont(look::bodyFont());
}

void apply(bool dark)
{
    applyPalette(palette(dark));
    applyFont();
}

}  // namespace theme
