#pragma once
#include <QFont>
#include <QMargins>
#include <QMarginsF>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

// Every length and font of the interface passes through here, so the display
// scale and the fixed text scale apply alike to every screen and dialog.
// Lengths are written in logical pixels of the unscaled design.
namespace look {

// The current display scale (UiScale::value()).
double scale();
// A design length at the current display scale.
double dp(double x);
// The same, rounded to whole pixels.
int dpi(double x);
QSize dpSize(double w, double h);
QMargins dpMargins(double left, double top, double right, double bottom);
inline QMargins dpMargins(double all) { return dpMargins(all, all, all, all); }
// A widget's width or height in design pixels (for breakpoints such as 800 wide).
double logical(double devicePixels);

// The pixel size of a design text size: size × text scale (0.85) × display scale.
double textPx(double size);
// The text family ("Outfit" when bundled, else the system's).
QString fontFamily();
// A font of design size `size`, weight 100–900 and letter spacing in design pixels.
QFont font(double size, int weight = 400, double letterSpacing = 0);
// The application's default text (the default text theme's body size, 14).
QFont bodyFont();

// Registers the bundled text and icon fonts; safe to call more than once.
void loadFonts();
bool outfitLoaded();

// Calls `fn` whenever the display scale or the theme's brightness changes,
// until `context` is destroyed. Screens rebuild their view in it.
void onLookChanged(QObject* context, std::function<void()> fn);

}  // namespace look
