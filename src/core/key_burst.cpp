/*
 * Times key presses and sorts them by kind; callers take a KeyTime per key from timeOf() and
 * compare two with gap().
 */
#include "core/key_burst.h"

#include "platform/clock.h"

#include <QKeyEvent>

namespace keyburst {

KeyTime timeOf(const QKeyEvent& e)
{
    if (e.timestamp() != 0)
        return {qint64(e.timestamp()), true};
    return {Clock::nowMs(), false};
}

std::optional<qint64> gap(const std::optional<KeyTime>& last, const KeyTime& now)
{
    // A platform stamp and a clock time may count from different starts, so their difference means
    // nothing.
    if (!last || last->stamped != now.stamped)
        return std::nullopt;
    qint64 g = now.ms - last->ms;
    // From 4294967290 to 4, the 32-bit difference is 10.
    if (now.stamped)
        g = qint64(quint32(quint64(now.ms) - quint64(last->ms)));  // the stamps wrap at 32 bits
    if (g < 0)
        return std::nullopt;
    return g;
}

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_CapsLock || key == Qt::Key_Alt || key == Qt::Key_AltGr;
}

bool isPrintable(const QKeyEvent& e)
{
    const QString text = e.text();
    return !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 0x7F;
}

bool isEnter(const QKeyEvent& e) { return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter; }

}  // namespace keyburst
