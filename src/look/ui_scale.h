#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>

// The display scale of the whole application, 0.6 to 1.4 in hundredths,
// stored as `ui_scale`. Everything that observes value() rebuilds on change.
class UiScale {
public:
    static constexpr double kTextScale = 0.85;  // fixed text scale of the root view
    static constexpr double kMin = 0.6;
    static constexpr double kMax = 1.4;
    static constexpr double kStep = 0.05;

    // Reads the stored scale.
    static void load();
    static Observable<double>& value();

    // Clamps, applies, and (with persist) stores even when unchanged.
    static QCoro::Task<> set(double value, bool persist = true);
    static QCoro::Task<> zoomIn();
    static QCoro::Task<> zoomOut();
    static QCoro::Task<> reset();
    static bool canZoomIn();
    static bool canZoomOut();

    // Limits to 0.6..1.4, then rounds to two decimals, halves away from zero.
    static double _clamp(double x);
    // Whether a scale leaves the view unchanged (within 0.001 of 1).
    static bool isIdentity(double s);
};
