/*
 * Holds the application's one scale value and changes it through set, which limits it, publishes
 * it and, if asked, stores it; load publishes the stored value without writing it back.
 */
#include "look/ui_scale.h"

#include "core/display_settings.h"

#include <algorithm>
#include <cmath>

Observable<double>& UiScale::value()
{
    static Observable<double> v(1.0);
    return v;
}

double UiScale::_clamp(double x)
{
    // NaN and the infinities become 1.0, since clamp cannot order a NaN.
    if (!std::isfinite(x))
        x = 1.0;
    // Rounding drops floating-point tails that repeated steps would pile up; 1.43 becomes 1.4.
    return std::round(std::clamp(x, kMin, kMax) * 100.0) / 100.0;
}

bool UiScale::isIdentity(double s) { return std::abs(s - 1.0) < 0.001 + 1e-9; }

void UiScale::load()
{
    if (const auto v = DisplaySettings::uiScale())
        value().set(_clamp(*v));
}

QCoro::Task<> UiScale::set(double v, bool persist)
{
    const double c = _clamp(v);
    value().set(c);
    if (persist)
        DisplaySettings::setUiScale(c);  // a failed write keeps the scale for this run
    co_return;
}

QCoro::Task<> UiScale::zoomIn() { return set(value().value() + kStep); }
QCoro::Task<> UiScale::zoomOut() { return set(value().value() - kStep); }
QCoro::Task<> UiScale::reset() { return set(1.0); }
// 1.399 lies between the hundredths 1.39 and 1.4, so the test does not hang on exact equality.
bool UiScale::canZoomIn() { return value().value() < 1.399; }
bool UiScale::canZoomOut() { return value().value() > 0.601; }
