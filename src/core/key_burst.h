#pragma once
#include <QtGlobal>
#include <optional>

class QKeyEvent;

// How a keyboard-wedge scanner's burst is told from a person's typing: one
// rule for the sale screen's reader (RetailBarcodeScanner) and for every field
// that takes money or a quantity (ScanRefusal). A burst is a run of printable
// key presses each within kBurstGapMs of the last; no person types one of
// kSlowEnterMinLength keys, so that long a run is a scan however it ends.
namespace keyburst {
constexpr int kBurstGapMs = 45;
constexpr int kMinLength = 3;
// A scanner that sends its Enter as a keystroke of its own sends it this late at most.
constexpr int kSlowEnterMs = 300;
constexpr int kSlowEnterMinLength = 6;

// The property that marks a field refusing scans (a bool, true when set).
constexpr const char* kRefusesScans = "refusesScans";

// When a key was pressed: the platform's stamp, else the clock's time (keys
// made up in code carry no stamp). A burst stays a burst however late its
// keys are handled.
struct KeyTime {
    qint64 ms = 0;
    bool stamped = false;
};
KeyTime timeOf(const QKeyEvent& e);
// Milliseconds from `last` to `now`; none when there is nothing to count from.
std::optional<qint64> gap(const std::optional<KeyTime>& last, const KeyTime& now);
// Keys that neither extend nor break a burst.
bool isModifier(int key);
// The key types a character (its text's first unit is 32 or more, not DEL).
bool isPrintable(const QKeyEvent& e);
bool isEnter(const QKeyEvent& e);
}  // namespace keyburst
