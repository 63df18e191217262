/*
 * Puts a passcode check by the server in front of removing sent lines or clearing a ticket.
 * PasscodeGuard opens a PasscodeRequest and announces it by signal; a view then calls confirm() or
 * cancel() on it. An accepted passcode runs the stored action once, and that action looks its
 * ticket or line up again, because the cart may have changed during the wait. A finished request
 * deletes itself, while a refused one stays open for another try.
 */
#include "restaurant/model/passcode_guard.h"

#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"
#include "server/api_service.h"

namespace {
int& timeoutOverride()
{
    static int ms = 0;
    return ms;
}
}  // namespace

int PasscodeRequest::timeoutMs() { return timeoutOverride() > 0 ? timeoutOverride() : kTimeoutMs; }

void PasscodeRequest::setTimeoutForTest(int ms) { timeoutOverride() = ms; }

PasscodeRequest::PasscodeRequest(QString message, QString confirmLabel, std::function<void()> onAccepted,
                                 QObject* parent)
    : QObject(parent), _message(std::move(message)), _confirmLabel(std::move(confirmLabel)),
      _onAccepted(std::move(onAccepted))
{
}

QCoro::Task<bool> PasscodeRequest::confirm(QString passcode)
{
    // A second press while the server is still checking, or after the dialog has ended, sends
    // nothing.
    if (passcode.isEmpty() || _verifying || _finished)
        co_return false;
    QPointer<PasscodeRequest> self(this);
    _verifying = true;
    Q_EMIT verifyingChanged(true);
    const Json reply = co_await ApiService().verifyDeletePasscode(passcode.left(kMaxLength), timeoutMs());
    // The request may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return false;
    _verifying = false;
    // Only the JSON value true accepts; a missing member or the text "true" counts as a refusal.
    if (json::member(reply, "success") == Json(true)) {
        _finished = true;
        Q_EMIT verifyingChanged(false);
        Q_EMIT finished(true);
        // The action is moved out of the member before it runs, so it cannot run twice and stays
        // alive even if it destroys this request.
        if (_onAccepted)
            std::exchange(_onAccepted, nullptr)();
        if (self)
            deleteLater();
        co_return true;
    }
    const Json& m = json::member(reply, "message");
    const QString text = m.is_string() && !m.get_ref<const std::string&>().empty() ? json::textOf(m)
                                                                                   : QStringLiteral("Invalid Passcode");
    Q_EMIT verifyingChanged(false);
    Q_EMIT refused(text);
    co_return false;
}

void PasscodeRequest::cancel()
{
    // Once the check is on its way the answer decides, so a cancel cannot end the dialog while the
    // action may still run.
    if (_verifying || _finished)
        return;
    _finished = true;
    _onAccepted = nullptr;
    Q_EMIT finished(false);
    deleteLater();
}

PasscodeGuard::PasscodeGuard(ResPosScreenState& state, TicketSync& sync, QObject* parent)
    : QObject(parent), s(state), _sync(sync)
{
}

PasscodeRequest* PasscodeGuard::open(const QString& message, const QString& confirmLabel,
                                     std::function<void()> onAccepted)
{
    auto* r = new PasscodeRequest(message, confirmLabel, std::move(onAccepted), this);
    connect(r, &PasscodeRequest::refused, this, [this](const QString& text) {
        if (s.mounted)
            s.notify(text, ResPosScreenState::kRed, 4000);
    });
    // Emitted after the refusal handler is connected, so a view that confirms straight from this
    // signal still gets its refusals shown.
    Q_EMIT passcodeRequested(r);
    return r;
}

void PasscodeGuard::_guardedRemove(std::function<void()> action, bool sent)
{
    if (sent)
        _showSentItemPasscodeDialog(std::move(action));
    else if (action)
        action();
}

// Lines with the same key cannot be told apart here: the first one is returned.
std::optional<int> PasscodeGuard::findLine(const QString& ticket, const QString& key) const
{
    const Json& lines = s.masterCarts.linesOf(ticket);
    for (size_t i = 0; i < lines.size(); ++i)
        if (ResCartLine::flashKey(lines[i]) == key)
            return int(i);
    return std::nullopt;
}

void PasscodeGuard::guardedLineAction(const QString& ticket, int index, bool sent, std::function<void(int)> action)
{
    const Json& lines = s.masterCarts.linesOf(ticket);
    if (index < 0 || size_t(index) >= lines.size())
        return;
    const QString key = ResCartLine::flashKey(lines[size_t(index)]);
    QPointer<PasscodeGuard> self(this);
    // An unsent line takes the same route without a dialog, so its lookup happens at once.
    _guardedRemove(
        [self, ticket, key, action = std::move(action)] {
            if (!self)
                return;
            if (const auto now = self->findLine(ticket, key))
                action(*now);
        },
        sent);
}

PasscodeRequest* PasscodeGuard::_showSentItemPasscodeDialog(std::function<void()> action, const QString& message)
{
    return open(message, QStringLiteral("VERIFY & REMOVE"), std::move(action));
}

PasscodeRequest* PasscodeGuard::_showClearCartPasscodeDialog()
{
    if (s.currentCart().empty())
        return nullptr;
    // The name is captured now: selecting another table while the dialog is open does not change
    // which ticket is cleared.
    const QString ticket = s.selectedTable.name();
    QPointer<PasscodeGuard> self(this);
    return open(QStringLiteral("A secure passcode is required to clear this order's items."),
                QStringLiteral("VERIFY & CLEAR"), [self, ticket] {
                    if (self)
                        self->clearTicket(ticket);
                });
}

void PasscodeGuard::clearTicket(const QString& ticket)
{
    // The screen may have closed or the ticket gone while the server was checking.
    if (!s.mounted || !s.masterCarts.contains(ticket))
        return;
    // As long as the name is in this set, PeerBroadcast::handleCart does not put a peer's lines
    // back into the ticket.
    s.masterCarts.removedTickets.insert(ticket);
    s.masterCarts.set(ticket, Json::array());
    s.rebuild();
    _sync._saveCartAndSync(QStringList{ticket});
    s.bumpCartVersion();
    s.notify(QStringLiteral("Order items cleared"), ResPosScreenState::kRed, 4000);
}
