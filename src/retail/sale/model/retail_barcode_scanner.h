#pragma once
#include "core/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

// Barcode scanners at the counter type the code as a very fast burst of key
// presses ended by Enter. Some send the Enter as a keystroke of its own, well
// after the code: a burst long enough that no person types it (at least
// kSlowEnterMinLength keys, each within kBurstGapMs of the last) still ends
// in a scan when its Enter comes up to kSlowEnterMs later; a person's typing
// never makes such a burst. While attached, the scanner sees every key press of
// the application before the focused control (an application event filter),
// recognises such bursts by the times the keys were pressed (the events' own
// stamps, not when the UI thread gets to them) and hands the code on. The
// characters still reach the focused field; an accepted Enter does not. A
// field marked with refuseScans (a quantity, an amount) gets its text back
// as it was before a scan's burst, and that scan's Enter goes no further.
class RetailBarcodeScanner : public QObject {
    Q_OBJECT
public:
    static constexpr int kBurstGapMs = 45;
    static constexpr int kMinLength = 3;
    static constexpr int kSlowEnterMs = 300;
    static constexpr int kSlowEnterMinLength = 6;

    RetailBarcodeScanner(std::function<bool()> active, std::function<void(const QString&)> onCode,
                         QObject* parent = nullptr);
    ~RetailBarcodeScanner() override;

    // A scanner has delivered a code in this run (never set back).
    static Observable<bool>& connected();

    // Marks a text field (any object with "text" and "cursorPosition"
    // properties) whose text a scan must never become.
    static constexpr const char* kRefusesScans = "refusesScans";
    static void refuseScans(QObject* field);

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
    struct KeyTime {
        qint64 ms;
        bool stamped;  // the platform's stamp, else the clock's time
    };
    static KeyTime _timeOf(const QKeyEvent& e);
    // Milliseconds since the burst's last key; none when there is none to count from.
    std::optional<qint64> _gapAfterLast(const KeyTime& now) const;
    void _noteBurstField();
    // The burst's field, still focused, has its text from before the burst back.
    bool _takeBackBurst();

    std::function<bool()> _active;
    std::function<void(const QString&)> _onCode;
    QString _buffer;
    std::optional<qint64> _lastKeyMs;
    bool _lastStamped = false;
    bool _attached = false;
    QPointer<QObject> _burstField;
    QString _burstFieldText;
    int _burstFieldCursor = 0;
};
