#pragma once
#include "core/key_burst.h"
#include "core/observable.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

// Barcode scanners at the counter type the code as a very fast burst of key
// presses ended by Enter. Some send the Enter as a keystroke of its own, well
// after the code: a burst long enough that no person types it (at least
// kSlowEnterMinLength keys, each within kBurstGapMs of the last) still ends
// in a scan when its Enter comes up to kSlowEnterMs later; a person's typing
// never makes such a burst (the rule is keyburst's). While attached, the
// scanner sees every key press of the application before the focused control
// (an application event filter), recognises such bursts by the times the keys
// were pressed (the events' own stamps, not when the UI thread gets to them)
// and hands the code on. The characters still reach the focused field; an
// accepted Enter does not. Keys typed into a field that refuses scans (an
// amount, a quantity: ScanRefusal) are that field's guard's to judge.
class RetailBarcodeScanner : public QObject {
    Q_OBJECT
public:
    static constexpr int kBurstGapMs = keyburst::kBurstGapMs;
    static constexpr int kMinLength = keyburst::kMinLength;
    static constexpr int kSlowEnterMs = keyburst::kSlowEnterMs;
    static constexpr int kSlowEnterMinLength = keyburst::kSlowEnterMinLength;

    RetailBarcodeScanner(std::function<bool()> active, std::function<void(const QString&)> onCode,
                         QObject* parent = nullptr);
    ~RetailBarcodeScanner() override;

    // A scanner has delivered a code in this run (never set back).
    static Observable<bool>& connected();

    void attach();
    void detach();
    bool isAttached() const { return _attached; }

    // True: the key is handled and goes no further.
    bool handle(const QKeyEvent& e);
    static bool _isModifier(int key, quint32 nativeScanCode = 0);
    void _reset();

    QString buffer() const { return _buffer; }

    static void resetForTest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> _active;
    std::function<void(const QString&)> _onCode;
    QString _buffer;
    std::optional<keyburst::KeyTime> _lastKey;
    bool _attached = false;
};
