/*
 * Computes the timing and geometry of the sign-in decorations from a time or a driver value,
 * without painting. The larger part is the typewriter: each line becomes a plan of timed steps,
 * the plans and their durations are built once, and typewriterStateAt() finds the current round
 * and replays its steps up to the wanted moment. Nothing but those constant tables is kept between
 * calls, so frames may be skipped or asked for in any order.
 */
#include "shell/login_decorations_geometry.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace logindeco {

int lineCount(double extent, double step)
{
    if (extent < 0 || step <= 0)
        return 0;
    // The 1e-9 absorbs rounding: 0.3 / 0.1 comes out just under 3, and without it the line at the
    // far edge would be lost. The result here is 4.
    return int(std::floor(extent / step + 1e-9)) + 1;
}

bool isMajorLine(int index) { return index % 5 == 0; }

double backAndForth(qint64 ms, int halfMs)
{
    if (halfMs <= 0)
        return 0;
    // 2LL keeps the doubling in 64 bits. With halfMs 1400, ms 3500 gives pos 700 and a rising 0.5;
    // ms 2100 gives a falling 0.5.
    const qint64 pos = ms % (2LL * halfMs);
    return pos <= halfMs ? double(pos) / halfMs : double(2LL * halfMs - pos) / halfMs;
}

double repeating(qint64 ms, int periodMs) { return periodMs <= 0 ? 0 : double(ms % periodMs) / periodMs; }

const QStringList& typewriterLines()
{
    static const QStringList lines = {
        QStringLiteral("Please login for POS"),           QStringLiteral("Fast billing with smart KOT prints"),
        QStringLiteral("Live tables, orders & payments"), QStringLiteral("Works offline — auto syncs back"),
        QStringLiteral("Customer khata: credit & debit"), QStringLiteral("Track sales, expenses & collections"),
    };
    return lines;
}

QList<TypeStep> typewriterPlan(const QString& line)
{
    QList<TypeStep> plan;
    const int n = int(line.size());
    plan << TypeStep{TypeStep::Text, QString(), 0};
    for (int i = 0; i < 2; ++i) {
        plan << TypeStep{TypeStep::CaretOn, {}, 380};
        plan << TypeStep{TypeStep::CaretOff, {}, 300};
    }
    plan << TypeStep{TypeStep::CaretOn, {}, 0};
    for (int k = 1; k <= n; ++k)
        plan << TypeStep{TypeStep::Text, line.left(k), 52};
    plan << TypeStep{TypeStep::Wait, {}, 380};
    // The wait is 0 because planDurationMs() and typewriterStateAt() both add kLensMs for this
    // step.
    plan << TypeStep{TypeStep::LensRun, {}, 0};
    plan << TypeStep{TypeStep::LensOff, {}, 420};
    plan << TypeStep{TypeStep::CaretOn, {}, 0};
    // Ends at k = 0, so the round closes with empty text and the caret on, which the next round
    // relies on.
    for (int k = n - 1; k >= 0; --k)
        plan << TypeStep{TypeStep::Text, line.left(k), 24};
    plan << TypeStep{TypeStep::Wait, {}, 320};
    return plan;
}

// A line of n characters (n > 0) takes 4480 + 76n ms, so 20 characters take 6000.
int planDurationMs(const QList<TypeStep>& plan)
{
    int total = 0;
    for (const TypeStep& s : plan)
        total += s.waitMs + (s.kind == TypeStep::LensRun ? kLensMs : 0);
    return total;
}

namespace {
    struct TypewriterScript {
        QList<QList<TypeStep>> plans;
        QList<int> durations;
        qint64 cycle = 0;
    };
    const TypewriterScript& typewriterScript()
    {
        static const TypewriterScript script = [] {
            TypewriterScript s;
            for (const QString& line : typewriterLines()) {
                s.plans << typewriterPlan(line);
                s.durations << planDurationMs(s.plans.last());
                s.cycle += s.durations.last();
            }
            return s;
        }();
        return script;
    }
}  // namespace

TypewriterState typewriterStateAt(qint64 ms)
{
    const TypewriterScript& script = typewriterScript();
    ms = std::max<qint64>(0, ms);
    const bool firstRound = ms < script.durations.first();
    qint64 o = ms % script.cycle;
    int line = 0;
    // Stops within the list, since o is below the cycle, the sum of all durations.
    while (o >= script.durations[line]) {
        o -= script.durations[line];
        ++line;
    }
    TypewriterState st;
    st.line = line;

    // The marks move from the last line's to this one's at the start of a round.
    const int lines = int(script.plans.size());
    // In the very first round the mark has nowhere to come from, so it is lit at once.
    const int previous = firstRound ? line : (line + lines - 1) % lines;
    // Cubic ease-out: halfway through kMarksMs, k is already 0.875.
    const double k = 1 - std::pow(1 - std::min(1.0, double(o) / kMarksMs), 3);
    for (int i = 0; i < 6; ++i) {
        const double from = i == previous ? 1 : 0, to = i == line ? 1 : 0;
        st.marks[i] = from + (to - from) * k;
    }

    bool caret = !firstRound;
    qint64 caretAt = -kCaretFadeMs;  // settled
    // Only a real change restarts the fade, so a repeated CaretOn leaves the caret steady.
    auto setCaret = [&](bool on, qint64 at) {
        if (caret != on) {
            caret = on;
            caretAt = at;
        }
    };
    qint64 at = 0;
    for (const TypeStep& step : script.plans[line]) {
        // `at` is the step's start; steps starting exactly at o still apply, so zero-wait steps
        // take effect together.
        if (at > o)
            break;
        switch (step.kind) {
        case TypeStep::Text:
            st.shown = step.text;
            break;
        case TypeStep::CaretOn:
            setCaret(true, at);
            break;
        case TypeStep::CaretOff:
            setCaret(false, at);
            break;
        case TypeStep::LensRun:
            st.shown = typewriterLines().at(line);
            st.magnify = true;
            st.lens = std::clamp(double(o - at) / kLensMs, 0.0, 1.0);
            setCaret(false, at);
            // Moves LensOff past the run, so the magnification holds until the lens has finished.
            at += kLensMs;
            break;
        case TypeStep::LensOff:
            st.magnify = false;
            st.lens = 0;
            break;
        case TypeStep::Wait:
            break;
        }
        at += step.waitMs;
    }
    st.caretOn = caret;
    const double fade = std::min(1.0, double(o - caretAt) / kCaretFadeMs);
    st.caretOpacity = caret ? fade : 1 - fade;
    return st;
}

// Runs from -r to w + r, so the lens starts and ends just outside the line.
double lensCentre(double w, double r, double t) { return (w + 2 * r) * t - r; }

double lensOpacity(double t)
{
    double o = 1;
    if (t < 0.08)
        o = t / 0.08;
    else if (t > 0.92)
        o = (1 - t) / 0.08;
    return std::clamp(o, 0.0, 1.0);
}

double lensScale(double d, double h)
{
    if (h <= 0 || d >= h)
        return 1;
    const double q = d / h;
    // Falls from 1.85 at the centre to 1 at the reach, without a jump; d = h / 2 gives 1.6375.
    return 1 + 0.85 * (1 - q * q);
}

QList<double> charCentres(const QList<double>& prefixWidths)
{
    QList<double> centres;
    double before = 0;
    for (double w : prefixWidths) {
        // Prefix widths 10 and 16 give centres 5 and 13.
        centres << (before + w) / 2;
        before = w;
    }
    return centres;
}

QPointF auroraLobeCentre(QSizeF size, double t, double phase)
{
    const double theta = 2 * M_PI * (t + phase);
    return {size.width() * (0.5 + 0.34 * std::cos(theta)), size.height() * (0.42 + 0.3 * std::sin(1.3 * theta))};
}

double scanBandTop(double t, double h)
{
    const double x = 1.6 * t;
    // Each pass runs from -130, just above the area, towards h + 130; the first ends at t = 0.625.
    return (x - std::floor(x)) * (h + 260) - 130;
}

double ringSweepStartDeg(double t) { return 360.0 * t; }
double ringCounterStartDeg(double t) { return -1.5 * 360.0 * t; }

}  // namespace logindeco
