#pragma once
#include <QObject>

class ResPosScreenState;
class PasscodeGuard;
class TicketSync;

// The cart rows' stepper and delete on the selected ticket. A change that
// touches what the kitchen already has waits for the passcode and then acts
// on the same line found again by identity (or on nothing when it is gone).
class CartLineSteps : public QObject {
    Q_OBJECT
public:
    CartLineSteps(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, QObject* parent = nullptr);
    void plus(int index);
    // The passcode first when every unit of the line went to the kitchen.
    void minus(int index);
    // The passcode first when any unit went to the kitchen.
    void remove(int index);

Q_SIGNALS:
    // After a plus: the line's flash key (taken before the change).
    void grew(const QString& flashKey);

private:
    void after();
    ResPosScreenState& s;
    TicketSync& _sync;
    PasscodeGuard& _guard;
};
