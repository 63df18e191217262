#include "retail/sale/model/retail_barcode_scanner.h"

#include "platform/clock.h"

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

void RetailBarcodeScanner::refuseScans(QObject* field)
{
    if (field)
        field->setProperty(kRefusesScans, true);
}

void RetailBarcodeScanner::resetForTest() { connected().set(false); }

void RetailBarcodeScanner::attach()
{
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
    return handle(*static_cast<QKeyEvent*>(event));
}

bool RetailBarcodeScanner::_isModifier(int key, quint32)
{
    return key == Qt::Key_Shift || key == Qt::Key_CapsLock || key == Qt::Key_Alt || key == Qt::Key_AltGr;
}

void RetailBarcodeScanner::_reset()
{
    _buffer.clear();
    _lastKeyMs.reset();
    _burstField.clear();
}

void RetailBarcodeScanner::_noteBurstField()
{
    QObject* focus = QGuiApplication::focusObject();
    _burstField.clear();
    if (!focus || !focus->property(kRefusesScans).toBool())
        return;
    _burstField = focus;
    _burstFieldText = focus->property("text").toString();
    _burstFieldCursor = focus->property("cursorPosition").toInt();
}

bool RetailBarcodeScanner::_takeBackBurst()
{
    QObject* field = _burstField.data();
    if (!field || field != QGuiApplication::focusObject())
        return false;
    if (field->property("text").toString() != _burstFieldText) {
        field->setProperty("text", _burstFieldText);
        field->setProperty("cursorPosition", _burstFieldCursor);
    }
    return true;
}

RetailBarcodeScanner::KeyTime RetailBarcodeScanner::_timeOf(const QKeyEvent& e)
{
    // The platform stamps a key when it is pressed: a burst stays a burst
    // however late the keys are handled. Keys made up in code carry no stamp.
    if (e.timestamp() != 0)
        return {qint64(e.timestamp()), true};
    return {Clock::nowMs(), false};
}

std::optional<qint64> RetailBarcodeScanner::_gapAfterLast(const KeyTime& now) const
{
    if (!_lastKeyMs || _lastStamped != now.stamped)
        return std::nullopt;
    qint64 gap = now.ms - *_lastKeyMs;
    if (now.stamped)
        gap = qint64(quint32(quint64(now.ms) - quint64(*_lastKeyMs)));  // the stamps wrap at 32 bits
    if (gap < 0)
        return std::nullopt;
    return gap;
}

bool RetailBarcodeScanner::handle(const QKeyEvent& e)
{
    if (e.type() != QEvent::KeyPress || e.isAutoRepeat())
        return false;
    const KeyTime now = _timeOf(e);
    const std::optional<qint64> gap = _gapAfterLast(now);
    const bool fast = gap && *gap <= kBurstGapMs;
    if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) {
        const QString code = _buffer.trimmed();
        const bool slowEnter = gap && *gap <= kSlowEnterMs && code.size() >= kSlowEnterMinLength;
        const bool accepted = (fast || slowEnter) && code.size() >= kMinLength;
        const bool takenBack = accepted && _takeBackBurst();
        _reset();
        if (!accepted)
            return false;
        if (!_active || !_active())
            return takenBack;  // dropped; a field that refuses scans gets no Enter of it either
        connected().set(true);
        if (_onCode)
            _onCode(code);
        return true;
    }
    const QString text = e.text();
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 0x7F) {
        if (!fast) {
            _buffer.clear();
            _noteBurstField();
        }
        _buffer += text;
        _lastKeyMs = now.ms;
        _lastStamped = now.stamped;
        return false;
    }
    if (!_isModifier(e.key()))
        _reset();
    return false;
}
