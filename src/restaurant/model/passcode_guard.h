#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class ResPosScreenState;
class TicketSync;

// One opened passcode dialog: its texts, the verifying flag and the check.
// The passcode lives only in the call that sends it; it is never stored or
// logged. A view shows the request and closes it when `finished` comes.
class PasscodeRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 4;
    // The request sets no limit of its own; past this the check fails as "Network Error".
    static constexpr int kTimeoutMs = 15000;
    static int timeoutMs();
    static void setTimeoutForTest(int ms);  // 0: back to kTimeoutMs

    PasscodeRequest(QString message, QString confirmLabel, std::function<void()> onAccepted, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Enter Passcode"); }
    const QString& message() const { return _message; }
    const QString& confirmLabel() const { return _confirmLabel; }
    bool verifying() const { return _verifying; }
    bool isFinished() const { return _finished; }

    // The confirm button: an empty text does nothing; otherwise the server
    // checks it once. Accepted: `finished(true)` (the dialog closes), then the
    // action runs, once. Refused: the server's message (or "Invalid
    // Passcode") in red, and the dialog stays open for another try.
    QCoro::Task<bool> confirm(QString passcode);
    // "CANCEL": nothing changes (ignored while verifying).
    void cancel();

Q_SIGNALS:
    void verifyingChanged(bool verifying);
    void refused(const QString& message);
    void finished(bool accepted);

private:
    QString _message, _confirmLabel;
    std::function<void()> _onAccepted;
    bool _verifying = false;
    bool _finished = false;
};

// Changes that need the manager's passcode once the kitchen knows of them.
// What a change acts on is captured when the dialog opens and found again
// by identity when the server has answered: a line by its ticket and its
// id, variant and notes; a clear by its ticket name. If it is gone by then,
// nothing is removed.
class PasscodeGuard : public QObject {
    Q_OBJECT
public:
    static QString defaultMessage()
    {
        return QStringLiteral("A secure passcode is required to remove items from the cart.");
    }

    PasscodeGuard(ResPosScreenState& state, TicketSync& sync, QObject* parent = nullptr);

    // Sent: the dialog first; otherwise the action at once.
    void _guardedRemove(std::function<void()> action, bool sent);
    // A line change by position: `action` gets the line's position as found
    // again after the wait, and does not run when the line is gone.
    void guardedLineAction(const QString& ticket, int index, bool sent, std::function<void(int index)> action);
    PasscodeRequest* _showSentItemPasscodeDialog(std::function<void()> action,
                                                 const QString& message = defaultMessage());
    // Nothing for an empty cart; the ticket is the one selected now.
    PasscodeRequest* _showClearCartPasscodeDialog();
    // The clear of `ticket` after the server took the passcode.
    void clearTicket(const QString& ticket);

    // The line's position in the ticket by its id, variant and notes.
    std::optional<int> findLine(const QString& ticket, const QString& key) const;

Q_SIGNALS:
    // A view shows the dialog of this request.
    void passcodeRequested(PasscodeRequest* request);

private:
    PasscodeRequest* open(const QString& message, const QString& confirmLabel, std::function<void()> onAccepted);
    ResPosScreenState& s;
    TicketSync& _sync;
};
