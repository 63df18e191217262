/*
 * Recognises a scan by its timing. attach() hangs the object on the application, eventFilter()
 * lets one pass of a key press through, and handle() gathers printable characters in _buffer with
 * the time of the latest in _lastKey. An Enter ends the burst, and the code goes to _onCode if its
 * length and timing fit and _active agrees.
 */
#include "retail/sale/model/retail_barcode_scanner.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

RetailBarcodeScanner::RetailBarcodeScanner(std::function<bool()> active, std::function<void(const QString&)> onCode,
                                           QObject* parent)
    : QObject(parent), _active(std::move(active)), _onCode(std::move(onCode))
{
}

RetailBarcodeScanner::~RetailBarcodeScanner() { detach(); }

Observable<bool>& RetailBarcodeScanner::connected()
{
    static Observable<bool> value{false};
    return value;
}

void RetailBarcodeScanner::resetForTest() { connected().set(false); }

void RetailBarcodeScanner::attach()
{
    // Without an application _attached stays false, so a later attach() can still succeed.
    if (_attached || !QCoreApplication::instance())
        return;
    _attached = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void RetailBarcodeScanner::detach()
{
    if (!_attached)
        return;
    _attached = false;
    // The application may already be gone when the destructor gets here.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool RetailBarcodeScanner::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // One key press passes the filter several times (the window, the focused
    // control, its parents when it ignores the key): count it once, where it
    // reaches the focused control, or the window when nothing has the focus.
    QObject* focus = QGuiApplication::focusObject();
    if (focus ? watched != focus : !qobject_cast<QWindow*>(watched))
        return false;
    if (focus && focus->property(keyburst::kRefusesScans).toBool()) {
        _reset();  // the field's own guard judges these keys
        return false;
    }
    return handle(*static_cast<QKeyEvent*>(event));
}

bool RetailBarcodeScanner::_isModifier(int key, quint32) { return keyburst::isModifier(key); }

void RetailBarcodeScanner::_reset()
{
    _buffer.clear();
    _lastKey.reset();
}

bool RetailBarcodeScanner::handle(const QKeyEvent& e)
{
    if (e.type() != QEvent::KeyPress || e.isAutoRepeat())
        return false;
    const keyburst::KeyTime now = keyburst::timeOf(e);
    const std::optional<qint64> gap = keyburst::gap(_lastKey, now);
    const bool fast = gap && *gap <= kBurstGapMs;
    if (keyburst::isEnter(e)) {
        const QString code = _buffer.trimmed();
        const bool slowEnter = gap && *gap <= kSlowEnterMs && code.size() >= kSlowEnterMinLength;
        const bool accepted = (fast || slowEnter) && code.size() >= kMinLength;
        // Cleared before the callbacks run, and for a refused Enter too, so the next burst starts
        // empty; code holds its own copy.
        _reset();
        if (!accepted || !_active || !_active())
            return false;
        connected().set(true);
        if (_onCode)
            _onCode(code);
        return true;
    }
    if (keyburst::isPrintable(e)) {
        // A slow key, or the first after a reset, starts a new burst with itself as the first
        // character.
        if (!fast)
            _buffer.clear();
        _buffer += e.text();
        _lastKey = now;
        return false;
    }
    // A modifier leaves both buffer and time alone, so a Shift between two characters does not
    // break the burst; other unprintable keys do.
    if (!_isModifier(e.key()))
        _reset();
    return false;
}
