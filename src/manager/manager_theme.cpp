/*
 * Turns a brightness flag into the colours, gradients and shadows of the manager views. Mgr::of()
 * reads the application theme at the moment of the call, so a view that asks for a new Mgr while
 * painting follows a theme switch, while a kept one stays as it was. mgrToast() takes its
 * background from the same palette.
 */
#include "manager/manager_theme.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/theme.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

using colour::argb;
using colour::withOpacity;

// The widget is ignored: brightness comes from the application theme alone, so null works as well.
Mgr Mgr::of(const QWidget*) { return Mgr(theme::isDark()); }

// Defines one getter per role, dark value first; swapping the two values would still compile and
// would exchange the themes.
#define MGR_COLOUR(name, darkValue, lightValue)                                                                        \
    QColor Mgr::name() const { return dark ? (darkValue) : (lightValue); }

MGR_COLOUR(bg, argb(0xFF0B1120), argb(0xFFF4F6FB))
MGR_COLOUR(card, argb(0xFF111827), argb(0xFFFFFFFF))
MGR_COLOUR(ink, argb(0xFFF1F5F9), argb(0xFF0F172A))
MGR_COLOUR(muted, argb(0xFF94A3B8), argb(0xFF64748B))
MGR_COLOUR(line, argb(0xFF1F2937), argb(0xFFE6E9F0))
MGR_COLOUR(fieldLine, argb(0xFF3D4A5E), argb(0xFFD6D9E3))
MGR_COLOUR(neutralSoft, argb(0xFF172033), argb(0xFFF1F4F9))
MGR_COLOUR(accent, argb(0xFF34D399), argb(0xFF10B981))
MGR_COLOUR(green, argb(0xFF34D399), argb(0xFF059669))
MGR_COLOUR(red, argb(0xFFF87171), argb(0xFFDC2626))
MGR_COLOUR(amber, argb(0xFFFBBF24), argb(0xFFD97706))
MGR_COLOUR(rose, argb(0xFFFB7185), argb(0xFFE11D48))
MGR_COLOUR(violet, argb(0xFFA78BFA), argb(0xFF7C3AED))
MGR_COLOUR(tealInk, argb(0xFF5EEAD4), argb(0xFF047857))
MGR_COLOUR(redInk, argb(0xFFFCA5A5), argb(0xFFB91C1C))
MGR_COLOUR(amberInk, argb(0xFFFCD34D), argb(0xFFB45309))
MGR_COLOUR(blueInk, argb(0xFF93B4FF), argb(0xFF1D4ED8))
MGR_COLOUR(brandSoft, withOpacity(0xFF2DD4BF, 0.12), withOpacity(0xFF0D9488, 0.10))
MGR_COLOUR(gSoft, withOpacity(0xFF34D399, 0.14), withOpacity(0xFF10B981, 0.12))
MGR_COLOUR(greenSoft, withOpacity(0xFF059669, 0.16), argb(0xFFECFDF5))
MGR_COLOUR(redSoft, withOpacity(0xFFDC2626, 0.16), argb(0xFFFEF2F2))
MGR_COLOUR(amberSoft, withOpacity(0xFFD97706, 0.16), argb(0xFFFFF7E6))
MGR_COLOUR(blueSoft, withOpacity(0xFF2563EB, 0.16), argb(0xFFEFF4FF))
MGR_COLOUR(orangeSoft, withOpacity(0xFFEA580C, 0.12), argb(0xFFFFF4EC))

#undef MGR_COLOUR

LinearGradient Mgr::gGradient() const
{
    // In both themes the first stop equals accent(), so a gradient fill and a flat accent match at
    // that end.
    return dark ? LinearGradient::diagonal({argb(0xFF34D399), argb(0xFF10B981)})
                : LinearGradient::diagonal({argb(0xFF10B981), argb(0xFF059669)});
}

QList<BoxShadow> Mgr::shadow() const
{
    // Two layers: a tight one with blur 2, and a wide one that the -12 spread pulls in so that it
    // shows mainly below. The numbers are not run through dp() here.
    if (dark)
        return {{withOpacity(0xFF000000, 0.30), {0, 1}, 2, 0}, {withOpacity(0xFF000000, 0.45), {0, 10}, 30, -12}};
    return {{withOpacity(0xFF0F172A, 0.04), {0, 1}, 2, 0}, {withOpacity(0xFF0F172A, 0.12), {0, 8}, 24, -12}};
}

LinearGradient Mgr::brandGradient() { return LinearGradient::diagonal({argb(kBrandTeal), argb(kBrandGreen)}); }

void mgrToast(const QWidget* context, const QString& message, bool error)
{
    FloatingMessage m;
    m.text = message;
    // The error red follows the theme's brightness, while the success green is fixed.
    m.background = error ? Mgr::of(context).red() : argb(Mgr::kSuccess);
    m.textColor = Qt::white;
    m.bold = true;
    m.durationMs = 4000;
    FloatingMessages::hideCurrent(context);
    FloatingMessages::show(context, m);
}
