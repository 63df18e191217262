#pragma once
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Geometry and timing of the sign-in decorations, kept apart from painting so
// they can be checked without pixels. Lengths are design pixels, times ms.
namespace logindeco {

inline constexpr quint32 kRed = 0xFFF44336;
inline constexpr quint32 kEmerald = 0xFF10B981;
inline constexpr quint32 kCyan = 0xFF22D3EE;

// Lines at 0, step, 2·step, … up to and including `extent`.
int lineCount(double extent, double step);
// Every fifth line of the mesh grid, the first included, is a major line.
bool isMajorLine(int index);

// Driver periods.
inline constexpr int kAuroraMs = 18'000;
inline constexpr int kShowcaseRingMs = 6'000;
inline constexpr int kScanBorderMs = 5'000;
inline constexpr int kPulseMs = 1'400;  // each half of the breath
inline constexpr int kSwitchBreathMs = 2'600;
inline constexpr int kLensMs = 2'000;
// A breath changes brightness alone, not place: 5 frames a second are enough.
inline constexpr int kBreathFrameMs = 200;

// A back-and-forth driver's value `ms` into its run (each half `halfMs`).
double backAndForth(qint64 ms, int halfMs);
// A repeating driver's value.
double repeating(qint64 ms, int periodMs);

// The typewriter banner's lines, shown in turn.
const QStringList& typewriterLines();

// One step of the typewriter's script: what changes, then how long to wait.
struct TypeStep {
    enum Kind { Text, CaretOn, CaretOff, LensRun, LensOff, Wait };
    Kind kind = Wait;
    QString text;    // Text: the shown text
    int waitMs = 0;  // after the change (a lens run lasts kLensMs on its own)
};
// The script of one round for `line`: blinks, typing, lens pass, erasing.
QList<TypeStep> typewriterPlan(const QString& line);
// How long a round takes, the lens run included.
int planDurationMs(const QList<TypeStep>& plan);

inline constexpr int kCaretFadeMs = 120;  // the caret fades in or out
inline constexpr int kMarksMs = 250;      // the line marks move to a new line
// What the banner shows at one moment of its script.
struct TypewriterState {
    int line = 0;
    QString shown;
    bool caretOn = false;
    double caretOpacity = 0;
    bool magnify = false;
    double lens = 0;       // the lens run's progress, 0..1
    double marks[6] = {};  // each line mark's way to the current line's look, 0..1
};
// The banner `ms` into its script: each line's round in turn, then from the
// first again. It starts with the caret off; every later round finds it on.
TypewriterState typewriterStateAt(qint64 ms);

// The lens over a line of total width `w`, lens radius `r`, eased time `t`.
double lensCentre(double w, double r, double t);
double lensOpacity(double t);
// The magnification of a character whose centre lies `d` from the lens
// centre, with reach `h`.
double lensScale(double d, double h);
inline constexpr double kRedFrom = 1.15;  // characters magnified beyond this turn red
// Character centres from the widths of the first 1, 2, … n characters.
QList<double> charCentres(const QList<double>& prefixWidths);

// Aurora: the centre of a lobe of `phase` on an area `size` at driver value `t`.
QPointF auroraLobeCentre(QSizeF size, double t, double phase);
// Top of the scan band (130 high) on an area `h` high.
double scanBandTop(double t, double h);

// The skin switch's breathing value: 0.45 to 1.
inline double switchBreath(double driver) { return 0.45 + 0.55 * driver; }
// The live dot's opacity.
inline double pulseOpacity(double driver) { return 0.35 + 0.65 * driver; }

// Scan ring angles in degrees, clockwise from the x axis (screen coordinates).
double ringSweepStartDeg(double t);
double ringCounterStartDeg(double t);

}  // namespace logindeco
