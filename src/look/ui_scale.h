#pragma once
#include "core/observable.h"

class PrefsStore;

// The display scale every length and font goes through. The full helper
// (steps, zoom keys, drawer tile) builds on this.
class UiScale {
public:
    static constexpr double kTextScale = 0.85;  // fixed text scale of the root view
    static void loadFrom(const PrefsStore& store);
    static Observable<double>& value();
};
