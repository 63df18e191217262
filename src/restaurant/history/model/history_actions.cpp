/*
 * Carries out what can be done to a bill from the sales history: opening the admin view, voiding,
 * taking a later payment, marking the customer and reprinting. HistoryActions creates a request
 * object and passes it to the view by signal; that object makes its own server call and deletes
 * itself after success. They share one ResSalesHistoryState, which carries their messages and
 * reloads the history. The submit and void coroutines keep a QPointer across the wait, because the
 * dialog or screen may be gone when the answer comes. Where a code is needed, PinGate runs the
 * guarded step from its callback once the code is accepted.
 */
#include "restaurant/history/model/history_actions.h"

#include "core/money.h"
#include "offline/outbox.h"
#include "platform/async_wait.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "platform/printer_service.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/model/sale_receipt.h"
#include "server/api_service.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"

#include <QRandomGenerator>
#include <cmath>

namespace history {

namespace {
    constexpr quint32 kActionRed = ResSalesHistoryState::kRed;
    constexpr quint32 kActionOrange = ResSalesHistoryState::kOrange;
    constexpr quint32 kActionGreen = HistoryActions::kGreen;
    // The admin PIN and the void's pass code are one code with one lock.
    constexpr const PinLockKeys& kPasscodeLock = PinLock::kAccountPasscode;

    // A null or empty message counts as none, so the cashier gets the fallback text instead of a
    // blank one.
    QString messageOr(const Json& reply, const QString& fallback)
    {
        const Json& m = json::member(reply, "message");
        const QString t = m.is_null() ? QString() : json::textOf(m);
        return t.isEmpty() ? fallback : t;
    }

    // The result of a job that may outlast the wait for it.
    struct PrintWatch {
        // Empty until the printer answers, then true for taken and false for refused. Empty and
        // false lead to different steps in _reprintReceipt.
        std::optional<bool> result;
        // Points into the frame of the awaitPrintWatch call now waiting, and is null when nobody
        // waits.
        QPointer<Latch> latch;
    };
    // Shares ownership of the watch, so the answer still has a place to land after the waiting
    // side has given up. The result is stored before the latch fires, because the woken waiter
    // reads it.
    QCoro::Task<> feedPrintWatch(QCoro::Task<bool> job, std::shared_ptr<PrintWatch> w)
    {
        const bool r = co_await std::move(job);
        w->result = r;
        if (w->latch)
            w->latch->fire();
    }
    // Can be called again on the same watch: _reprintReceipt first waits briefly, then much
    // longer, for one and the same job. An answer that came between the two waits is returned at
    // once, and an empty result means the time ran out.
    QCoro::Task<std::optional<bool>> awaitPrintWatch(std::shared_ptr<PrintWatch> w, int ms)
    {
        if (w->result)
            co_return w->result;
        Latch latch;
        w->latch = &latch;
        co_await qCoro(&latch, &Latch::fired, std::chrono::milliseconds(ms));
        // An answer arriving from here on finds no latch and only stores its result for the next
        // wait.
        w->latch = nullptr;
        co_return w->result;
    }
}  // namespace

// ---------------------------------------------------------------- PinGate

PinGate::PinGate(Kind kind, ResSalesHistoryState& state, std::function<void()> onAccepted, int timeoutMs,
                 QObject* parent)
    : QObject(parent), s(state), _kind(kind), _onAccepted(std::move(onAccepted)), _timeoutMs(timeoutMs)
{
}

QString PinGate::title() const
{
    return _kind == Kind::AdminPin ? QStringLiteral("Admin PIN") : QStringLiteral("Enter Passcode");
}

QString PinGate::text() const
{
    return _kind == Kind::AdminPin ? QStringLiteral("Enter the admin PIN to see every salesman's sales.")
                                   : QStringLiteral("A secure passcode is required to void this sale.");
}

QString PinGate::confirmLabel() const
{
    return _kind == Kind::AdminPin ? QStringLiteral("SHOW ALL SALES") : QStringLiteral("VERIFY & VOID");
}

// Sets the flag before the signal, so a slot that calls submit or cancel again returns at once.
// Deletion is deferred because submit and the slots may still be running on this object.
void PinGate::finish(bool accepted)
{
    _finished = true;
    Q_EMIT finished(accepted);
    if (!accepted)
        _onAccepted = nullptr;
    deleteLater();
}

QCoro::Task<bool> PinGate::submit(QString code)
{
    if (code.isEmpty() || _busy || _finished)
        co_return false;
    // Tested again here because the lock may have closed since the dialog was opened.
    if (PinLock::lockedUntil(kPasscodeLock)) {
        Q_EMIT s.message(PinLock::lockedMessage(kPasscodeLock), kActionRed, 4000);
        co_return false;
    }
    QPointer<PinGate> self(this);
    _busy = true;
    Q_EMIT busyChanged(true);
    // Longer input is cut, not refused: "123456" is sent as "1234".
    const QString sent = code.left(kMaxLength);
    bool accepted = false;
    bool wrong = false;
    QString why;
    if (_kind == Kind::AdminPin) {
        // The check counts towards the lock itself.
        const AdminPinResult r = co_await PinAuth::verifyAdminPin(sent);
        accepted = r == AdminPinResult::ok;
        // The wrong PIN just checked may be the one that closes the lock. The cashier then reads
        // the lock message instead of "Wrong admin PIN".
        if (r == AdminPinResult::locked || (r == AdminPinResult::invalid && PinLock::lockedUntil(kPasscodeLock)))
            why = PinLock::lockedMessage(kPasscodeLock);
        else if (r == AdminPinResult::offlineUnverified)
            why = QStringLiteral(
                "No internet — the admin PIN must be entered once online on this device before it works offline.");
        else if (r == AdminPinResult::invalid)
            why = QStringLiteral("Wrong admin PIN");
    } else {
        const ServerAnswer a = co_await ApiService().checkDeletePasscode(sent, _timeoutMs);
        accepted = a.accepted();
        // Only a refusal by the server counts as a wrong code. A lost answer must not bring the
        // lock closer.
        wrong = a.kind == ServerAnswer::Refused;
        if (wrong)
            why = a.message.isEmpty() ? QStringLiteral("Invalid Passcode") : a.message;
        else if (!accepted)
            why = QStringLiteral("Network Error — the pass code could not be checked; nothing was voided.");
    }
    // The gate may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return false;
    _busy = false;
    Q_EMIT busyChanged(false);
    if (accepted) {
        if (_kind != Kind::AdminPin)
            PinLock::recordRight(kPasscodeLock);
        // Moved into a local so that the action can run only once and no longer depends on the
        // gate: a slot of finished may already have dropped it. The dialog is told to close first,
        // then the action starts.
        auto action = std::exchange(_onAccepted, nullptr);
        finish(true);
        if (action)
            action();
        co_return true;
    }
    if (wrong) {
        PinLock::recordWrong(kPasscodeLock);
        // Read after recordWrong, since this very try may have closed the lock; its message then
        // replaces the server's text.
        if (PinLock::lockedUntil(kPasscodeLock))
            why = PinLock::lockedMessage(kPasscodeLock);
    }
    if (_kind == Kind::AdminPin)
        Q_EMIT clearField();
    Q_EMIT s.message(why, kActionRed, 4000);
    co_return false;
}

void PinGate::cancel()
{
    if (_busy || _finished)
        return;
    finish(false);
}

// ---------------------------------------------------------- PayLaterRequest

PayLaterRequest::PayLaterRequest(ResSalesHistoryState& state, const ResSaleRecord& sale, qint64 customerId, double due,
                                 QObject* parent)
    : QObject(parent), s(state), _customerId(customerId), _due(due)
{
    // The field starts with the due amount without decimals and stays editable, while _due keeps
    // the exact value for the hint.
    amountText = money::fixed(due, 0);
    // Read once on opening, so a history reload behind the dialog does not change the balance it
    // shows.
    _liveBalance = liveBalanceOf(state._aggregates, Json(customerId));
    _invoice = sale.invoice;
    _customerName = sale.customerName;
}

QString PayLaterRequest::subtitle() const { return _customerName + QStringLiteral(" • ") + _invoice; }

QString PayLaterRequest::hint() const
{
    return QStringLiteral("Bill due ") + rupees(_due) + QStringLiteral(" — edit if paying more/less");
}

std::optional<QString> PayLaterRequest::balanceBox() const
{
    if (!_liveBalance)
        return std::nullopt;
    return QStringLiteral("Account balance: ") + balText(*_liveBalance) + QStringLiteral(" (incl. previous)");
}

quint32 PayLaterRequest::balanceColour() const
{
    // Half a unit either way counts as settled: 0.5 stays grey, 0.6 turns red and -0.6 green. An
    // unknown balance is grey as well.
    if (!_liveBalance || std::abs(*_liveBalance) <= 0.5)
        return 0xFF9E9E9E;
    return *_liveBalance > 0.5 ? kActionRed : kActionGreen;
}

// Filters characters without checking the number: "1,250.5a" becomes "1250.5", but "1.2.3" passes
// unchanged and is only rejected by the conversion in submit.
QString PayLaterRequest::digitsOnly(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.'))
            out += c;
    return out;
}

QString PayLaterRequest::receivedText(double amount, std::optional<double> previous, std::optional<double> now)
{
    QString t = QStringLiteral("Received ") + rupees(amount);
    if (previous && now)
        return t + QStringLiteral(" • was ") + balText(*previous) + QStringLiteral(" → now ") + balText(*now);
    if (previous)
        return t + QStringLiteral(" • was ") + balText(*previous);
    if (now)
        return t + QStringLiteral(" • now ") + balText(*now);
    return t;
}

QCoro::Task<bool> PayLaterRequest::submit()
{
    if (_busy)
        co_return false;
    const QString typed = amountText.trimmed();
    bool ok = false;
    const double amount = typed.toDouble(&ok);
    // The conversion also accepts words such as "inf" and "nan", hence the finite test. Zero and
    // negative amounts are refused too, as the entry is always sent as a credit.
    if (!ok || !std::isfinite(amount) || !(amount > 0)) {
        Q_EMIT s.message(QStringLiteral("Enter a valid amount"), kActionRed, 4000);
        co_return false;
    }
    // A local copy, because the public field can still be changed while the request is under way.
    const QString method = this->method.toLower();
    // The same payment tried again keeps its id; a changed one is a new payment.
    const QString content = QString::number(amount, 'g', 17) + QLatin1Char('|') + method;
    // 500 in cash gives "500|cash". Trying that again finds the same text and keeps the id,
    // whereas 450 or "upi" makes a new one. Seventeen significant digits keep two different
    // amounts from sharing a text.
    if (content != _clientFor || _clientId.isEmpty()) {
        _clientFor = content;
        // The clock value plus a random number from 100000 to 999998 (the upper bound is
        // exclusive) keeps ids apart even when two are made in the same millisecond.
        _clientId = QStringLiteral("PAYLATER-") + QString::number(Clock::nowMs()) + QLatin1Char('-') +
            QString::number(QRandomGenerator::system()->bounded(100000, 999999));
    }
    _busy = true;
    Q_EMIT changed();
    QPointer<PayLaterRequest> self(this);
    QPointer<ResSalesHistoryState> state(&s);
    OutboxCommand entry = OutboxCommand::accountEntry(_customerId, QStringLiteral("Pay later ") + _invoice,
                                                      QStringLiteral("credit"), amount, method, _clientId);
    QCoro::Task<OutboxResult> sending = Outbox::submit(std::move(entry));
    const OutboxResult sent = co_await std::move(sending);
    const ServerAnswer& a = sent.answer;
    // With the dialog or the state gone nothing can be shown, but the caller still learns whether
    // the payment was booked.
    if (!self || !state)
        co_return a.accepted();
    _busy = false;
    // The outbox may answer with a different id than the one given. Keeping it makes a retry go
    // out under the id the outbox used.
    _clientId = sent.clientId.isEmpty() ? _clientId : sent.clientId;
    // The payment may or may not be booked. The request stays open with its id, so pressing the
    // button again repeats the same payment, and the reload shows what the server holds.
    if (a.kind == ServerAnswer::NotReached) {
        Q_EMIT changed();
        Q_EMIT s.message(QStringLiteral("Payment of ") + rupees(amount) +
                             QStringLiteral(" not confirmed — the server did not answer. Check the bill after the "
                                            "refresh; RECEIVE PAYMENT again books it only once."),
                         kActionOrange, 6000);
        s.fetchHistory(true);
        co_return false;
    }
    if (!a.accepted()) {
        Q_EMIT changed();
        // The server's own message comes first, then the one from the answer, then the fixed text.
        Q_EMIT s.message(messageOr(a.reply, a.message.isEmpty() ? QStringLiteral("Could not save payment") : a.message),
                         kActionRed, 4000);
        co_return false;
    }
    // A balance that is missing, not a number or not finite becomes empty, and receivedText then
    // leaves that part out.
    const auto readBalance = [&](const char* key) -> std::optional<double> {
        const auto v = json::toDouble(json::member(a.reply, key));
        return v && std::isfinite(*v) ? v : std::nullopt;
    };
    const QString text = receivedText(amount, readBalance("previous_balance"), readBalance("ledger_balance"));
    Q_EMIT finished(true);
    Q_EMIT s.message(text, kActionGreen, 4000);
    s.fetchHistory();
    deleteLater();
    co_return true;
}

// ---------------------------------------------------- SuspiciousMarkRequest

SuspiciousMarkRequest::SuspiciousMarkRequest(ResSalesHistoryState& state, const ResSaleRecord& sale, qint64 customerId,
                                             QObject* parent)
    : QObject(parent), s(state), _id(customerId)
{
    // Fixed on opening and used for the title, the button and the request alike. A reload in the
    // meantime therefore can't turn a confirmed "mark" into a "remove".
    _wasMarked = isSuspiciousCustId(state._aggregates, Json(customerId));
    _note = suspiciousNoteFor(state._aggregates, customerId);
    _customerText = sale.customerName;
    if (!sale.customerMobile.isEmpty())
        _customerText += QStringLiteral(" • ") + sale.customerMobile;
}

QString SuspiciousMarkRequest::title() const
{
    return _wasMarked ? QStringLiteral("Remove suspicious mark?") : QStringLiteral("Mark customer suspicious?");
}

QString SuspiciousMarkRequest::customerText() const { return _customerText; }

QString SuspiciousMarkRequest::confirmLabel() const
{
    return _wasMarked ? QStringLiteral("REMOVE MARK") : QStringLiteral("MARK SUSPICIOUS");
}

QCoro::Task<bool> SuspiciousMarkRequest::submit(QString reason)
{
    if (_busy)
        co_return false;
    _busy = true;
    Q_EMIT changed();
    const QString trimmed = reason.trimmed();
    // A reason goes along only when marking; a blank one is sent as no note at all.
    const std::optional<QString> note =
        _wasMarked || trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QPointer<SuspiciousMarkRequest> self(this);
    QPointer<ResSalesHistoryState> state(&s);
    const Json reply = co_await ApiService().setCustomerSuspicious(_id, note, !_wasMarked);
    // False here only means that nobody is left to tell; the server may have saved the change.
    if (!self || !state)
        co_return false;
    _busy = false;
    // Any reply without a true status counts as not saved, and the request stays open for another
    // try.
    if (json::member(reply, "status") == Json(true)) {
        Q_EMIT finished(true);
        Q_EMIT s.message(_wasMarked ? QStringLiteral("Suspicious mark removed")
                                    : QStringLiteral("Customer marked as suspicious"),
                         _wasMarked ? kActionGreen : kActionOrange, 4000);
        s.fetchHistory();
        deleteLater();
        co_return true;
    }
    Q_EMIT changed();
    Q_EMIT s.message(messageOr(reply, QStringLiteral("Could not save")), kActionRed, 4000);
    co_return false;
}

// ----------------------------------------------------------- HistoryActions

HistoryActions::HistoryActions(ResSalesHistoryState& state, QObject* parent) : QObject(parent), s(state) { }

// One tap serves both directions: closing the admin view needs no PIN, opening it goes through a
// PinGate. Asked only means that the dialog was requested; the view opens later, from the gate's
// callback.
HistoryActions::LockTap HistoryActions::_onAdminLockTap()
{
    if (s._adminUnlocked) {
        // Reset before the lock closes, so the next opening starts with everyone's bills and not
        // with the last chosen biller.
        s._selectedBiller = kAll;
        s.setAdminUnlocked(false);
        return LockTap::Closed;
    }
    // Only a loaded history can tell that no PIN exists. With nothing loaded the dialog is opened
    // anyway.
    if (!s._aggregates.empty() && !s.hasPasscode()) {
        Q_EMIT s.message(
            QStringLiteral("No admin PIN yet — the admin must set it in the Quillfern panel (Manager → Passcode)."),
            kActionOrange, 4000);
        return LockTap::NoPasscode;
    }
    if (PinLock::lockedUntil(kPasscodeLock)) {
        Q_EMIT s.message(PinLock::lockedMessage(kPasscodeLock), kActionRed, 4000);
        return LockTap::Locked;
    }
    QPointer<ResSalesHistoryState> state(&s);
    // The timeout of 0 is never read, as submit passes it on only for the void's check. The
    // callback holds the state by QPointer because it runs at some later time.
    auto* gate = new PinGate(
        PinGate::Kind::AdminPin, s,
        [state] {
            if (state)
                state->setAdminUnlocked(true);
        },
        0, this);
    Q_EMIT pinRequested(gate);
    return LockTap::Asked;
}

// Voids nothing itself: the view shows the confirmation and calls voidConfirmed when the cashier
// agrees.
bool HistoryActions::_confirmDelete(qint64 id)
{
    if (id < 0) {
        Q_EMIT s.message(
            QStringLiteral("This bill hasn't synced to the server yet — wait for it to upload before voiding."),
            kActionOrange, 4000);
        return false;
    }
    Q_EMIT voidConfirmRequested(id);
    return true;
}

bool HistoryActions::passcodeRequired() const
{
    // Nothing loaded yet says nothing about the pass code: ask for it.
    return s._aggregates.empty() || s.hasPasscode();
}

// Starts the void without waiting for it, so its outcome reaches the cashier as a message. The
// lock is tested before a gate is made, which spares the cashier a dialog that would refuse every
// code.
void HistoryActions::voidConfirmed(qint64 id)
{
    if (!passcodeRequired()) {
        _deleteSale(id);
        return;
    }
    if (PinLock::lockedUntil(kPasscodeLock)) {
        Q_EMIT s.message(PinLock::lockedMessage(kPasscodeLock), kActionRed, 4000);
        return;
    }
    QPointer<HistoryActions> self(this);
    auto* gate = new PinGate(
        PinGate::Kind::VoidPasscode, s,
        [self, id] {
            if (self)
                self->_deleteSale(id);
        },
        verifyTimeoutMs, this);
    Q_EMIT pinRequested(gate);
}

// Shows the bill as voided at once, then asks the server. On success the mark stays and the
// history reloads; on anything else the former value is put back.
QCoro::Task<bool> HistoryActions::_deleteSale(qint64 id)
{
    // Searched anew on each use instead of keeping a pointer: a reload during the wait may replace
    // the list and leave an old pointer dangling. Queued bills are skipped, since the server does
    // not know them yet.
    auto findSale = [this, id]() -> ResSaleRecord* {
        for (ResSaleRecord& r : s.day.sales)
            if (r.id == id && !r.offlinePending)
                return &r;
        return nullptr;
    };
    // The record and its raw JSON must change together, or readers of the two would disagree. The
    // filter runs again so that the shown list follows the change.
    auto setVoided = [this](ResSaleRecord* r, bool voided) {
        r->voided = voided;
        r->raw["is_voided"] = voided;
        s.noteLocalEdit();
        s._applyFilter(s._selectedFilter);
    };
    // Stays empty when the bill is not in the loaded day. The void is still sent then, but there
    // is nothing to put back afterwards.
    std::optional<bool> was;
    if (ResSaleRecord* r = findSale()) {
        was = r->voided;
        setVoided(r, true);
    }
    QPointer<HistoryActions> self(this);
    QCoro::Task<ServerAnswer> voiding = ApiService().voidResSale(id, voidTimeoutMs);
    const ServerAnswer answer = co_await std::move(voiding);
    if (!self)
        co_return false;
    if (answer.accepted()) {
        Q_EMIT s.message(QStringLiteral("Sale Voided Successfully"), kActionGreen, 4000);
        s.fetchHistory();
        co_return true;
    }
    // Shown as the server last said until it says otherwise.
    if (was)
        if (ResSaleRecord* r = findSale())
            setVoided(r, *was);
    // Only a missing answer calls for a reload; after a plain refusal the restored value is
    // already right.
    if (answer.kind == ServerAnswer::NotReached) {
        // The server may have voided it: the reload shows what it holds.
        Q_EMIT s.message(QString::fromUtf8("Void not confirmed — checking…"), kActionOrange, 4000);
        s.fetchHistory(true);
    } else {
        Q_EMIT s.message(messageOr(answer.reply, QStringLiteral("Failed to void sale")), kActionRed, 4000);
    }
    co_return false;
}

PayLaterRequest* HistoryActions::_showPayLaterDialog(const ResSaleRecord& sale, double due)
{
    if (!sale.customerNumber)
        return nullptr;
    // Owned by this object, but it deletes itself after a successful submit. Whoever keeps the
    // pointer should hold it in a QPointer.
    auto* r = new PayLaterRequest(s, sale, *sale.customerNumber, due, this);
    Q_EMIT payLaterRequested(r);
    return r;
}

SuspiciousMarkRequest* HistoryActions::_toggleSuspicious(const ResSaleRecord& sale)
{
    if (!sale.customerNumber)
        return nullptr;
    auto* r = new SuspiciousMarkRequest(s, sale, *sale.customerNumber, this);
    Q_EMIT suspiciousRequested(r);
    return r;
}

namespace {
    // The reprint's figures: the bill's own, what was paid against it later today, the live balance.
    BillFigures historyReprintFigures(const ResSalesHistoryState& s, const ResSaleRecord& sale)
    {
        // Adds up the deposits that refer to this bill: two of 100 and 50 give 150, none gives 0.
        const double paidLater = s.day.refPaidForInvoice(sale.receiptInvoice());
        return billFigures(sale, paidLater, liveBalanceOf(s._aggregates, sale.customerId));
    }
}  // namespace

// Uses the same figures as reprintPdf, so the text and the printed receipt show the same amounts.
QString HistoryActions::reprintText(const ResSaleRecord& sale) const
{
    return generateReprintText(sale, s._business, historyReprintFigures(s, sale));
}

QByteArray HistoryActions::reprintPdf(const ResSaleRecord& sale, const PaperSize& paper, int* pages) const
{
    return generateReprintPdf(sale, s._business, historyReprintFigures(s, sale), paper, pages);
}

void HistoryActions::printError(const QString& why)
{
    Q_EMIT s.message(QStringLiteral("Printing Error: ") + why, kActionRed, 4000);
}

// Goes step by step: paper size, PDF, saved printer, and the picker if needed. The sale is taken
// by value because the history may reload while these steps wait.
QCoro::Task<> HistoryActions::_reprintReceipt(QPointer<QObject> context, ResSaleRecord sale)
{
    return corocallback::whileAlive(this, PrinterPaper::forUsb(), [this, context, sale](PaperSize paper) {
        const QByteArray pdf = reprintPdf(sale, paper);
        // An empty PDF means the build failed, so it stops before any printer is involved.
        if (pdf.isEmpty()) {
            printError(QStringLiteral("the receipt could not be built."));
            return corocallback::done();
        }
        const QString job = QStringLiteral("Reprint_") + sale.invoice;
        const auto saved = RetailPrinting::savedUsbPrinter();
        if (!saved)
            return _printOnPicked(context, pdf, paper, job);
        auto watch = std::make_shared<PrintWatch>();
        // The returned task is dropped on purpose: a QCoro task runs on without being awaited, and
        // the shared watch keeps its answer for both waits below.
        feedPrintWatch(Printers::service().directPrintPdf(*saved, pdf, job, paper.pageFormat()), watch);
        const QString name = saved->name;
        return corocallback::whileAlive(
            this, awaitPrintWatch(watch, directPrintWaitMs),
            [this, context, pdf, paper, job, watch, name](std::optional<bool> first) {
                // Three cases follow: true ends the reprint silently, false goes to the picker,
                // and empty means the printer has not answered yet.
                if (first && *first)
                    return corocallback::done();
                if (first) {
                    // Refused: nothing printed, so another printer may take it.
                    return _printOnPicked(context, pdf, paper, job);
                }
                // Not answered: it may still print. Tell the cashier and let them choose.
                QPointer<HistoryActions> self(this);
                // The view may call this function much later, or not at all, so it reaches this
                // object through a QPointer and carries its own copies of the receipt.
                Q_EMIT printerSlow(QStringLiteral("The printer ") + name +
                                       QStringLiteral(" has not answered yet — the receipt may still print there."),
                                   [self, context, pdf, paper, job] {
                                       if (self)
                                           self->_printOnPicked(context, pdf, paper, job);
                                   });
                // Goes on listening to the same job: an answer after 10 s, too late for the first
                // wait of 3 s, arrives here. A late success says nothing, and this wait continues
                // even if the cashier prints elsewhere meanwhile.
                return corocallback::whileAlive(
                    this, awaitPrintWatch(watch, slowPrintWaitMs), [this, name](std::optional<bool> late) {
                        if (!late)
                            printError(QStringLiteral("no answer from ") + name + QStringLiteral("."));
                        else if (!*late)
                            printError(name + QStringLiteral(" did not take the receipt."));
                    });
            });
    });
}

// Reached when no printer is saved, when the saved one refuses, or when the cashier chooses to
// print elsewhere.
QCoro::Task<> HistoryActions::_printOnPicked(QPointer<QObject> context, QByteArray pdf, PaperSize paper,
                                             QString jobName)
{
    // The screen may have closed while the saved printer was tried, and then no picker should
    // appear.
    if (!RetailPrinting::isShown(context))
        return corocallback::done();
    QCoro::Task<std::optional<PrinterInfo>> picking = Printers::service().pickPrinter(context);
    return corocallback::whileAlive(
        this, std::move(picking), [this, pdf, paper, jobName](std::optional<PrinterInfo> picked) {
            // Closing the picker without a choice is no error, so no message is sent.
            if (!picked)
                return corocallback::done();
            // Saved before printing, so the choice is kept for the next reprint even if this job
            // fails.
            RetailPrinting::saveUsbPrinter(*picked);
            // Unlike the saved printer, this one gets a single wait. An empty result is reported
            // as no answer, with 5000 ms shown as "5 s", and false as a refusal.
            QCoro::Task<std::optional<bool>> printing =
                asyncwait::within(Printers::service().directPrintPdf(*picked, pdf, jobName, paper.pageFormat()),
                                  std::chrono::milliseconds(pickedPrintWaitMs));
            const QString name = picked->name;
            return corocallback::whileAlive(this, std::move(printing), [this, name](std::optional<bool> result) {
                if (!result)
                    printError(QStringLiteral("no answer from ") + name + QStringLiteral(" in ") +
                               QString::number(pickedPrintWaitMs / 1000) + QStringLiteral(" s."));
                else if (!*result)
                    printError(name + QStringLiteral(" did not take the receipt."));
            });
        });
}

}  // namespace history
