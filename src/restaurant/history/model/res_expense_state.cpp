/*
 * Loads the signed-in user's expenses and till cash, checks and builds a new entry, and hands it
 * to the outbox. A refresh merges the server's list, or the cached one, with the queued entries,
 * keeps those whose creator matches _createdBy and sums them into two totals. That name must
 * therefore be set before the first refresh, which _init sees to. A save runs from _saveExpense
 * through makeEntry to _submit, and an accepted or queued result ends in another refresh.
 */
#include "restaurant/history/model/res_expense_state.h"

#include "core/dates.h"
#include "offline/money_journal.h"
#include "restaurant/model/history_settings.h"
#include "offline/offline_expense_sync.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/model/restaurant_log.h"
#include "session/account/shop_session.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"

#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

using namespace history;

namespace {
// Only on the queued copy, never posted.
constexpr const char* kExpenseCreatedBy = "created_by_name";
constexpr const char* kExpenseCreatedAt = "created_at_display";
}  // namespace

ResExpenseState::ResExpenseState(QObject* parent) : QObject(parent) { }

void ResExpenseState::initState() { _init(); }

QCoro::Task<> ResExpenseState::_init()
{
    _createdBy = ShopSession::storedAccount().userName.value_or(QString());
    // The queue's upload comes before the first refresh, so that entries the server takes now can
    // already be in the list it returns.
    return corocallback::whileAlive(this, syncOfflinePosExpenses(api), [this] {
        const QStringList refused = MoneyJournal::takeRefusalsToShow(QString::fromLatin1(MoneyJournal::kResExpense));
        if (!refused.isEmpty()) {
            // Only the first reason is shown, however many entries were refused: two refusals read
            // "2 saved entries" followed by that one reason.
            const QString why = refused.first().isEmpty() ? QStringLiteral("no reason given") : refused.first();
            Q_EMIT message(QStringLiteral("The server refused %1 saved entr%2 (%3). Kept on this till as refused; not "
                                          "sent again.")
                               .arg(refused.size())
                               .arg(refused.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                               .arg(why),
                           kRed);
        }
        return _refresh();
    });
}

void ResExpenseState::setMode(Mode m)
{
    if (mode == m)
        return;
    mode = m;
    Q_EMIT changed();
}

std::optional<double> ResExpenseState::readAmount(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral(R"(^(\d+\.?\d*|\.\d+)$)"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "0" and "0.00" match the pattern and are turned away here, as is a run of digits too long
    // for a double.
    if (!ok || !(v > 0) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<ResExpenseState::Problem> ResExpenseState::checkForm(const QString& amountText, const QString& remark)
{
    if (!readAmount(amountText))
        return Problem{QStringLiteral("Enter a valid amount"), kRed};
    if (remark.trimmed().isEmpty())
        return Problem{QStringLiteral("Add a remark so it is accounted for"), kOrange};
    return std::nullopt;
}

Json ResExpenseState::makeEntry(const QDateTime& now, double amount, const QString& note, bool cashIn, int random)
{
    // The id joins the millisecond clock and the random number: 1700000000000 and 42 give
    // "EXP-1700000000000-42". The date is the first ten characters of the local ISO text, so it
    // follows the till's own day.
    return Json{{"offline_id", json::toStd(QStringLiteral("EXP-%1-%2").arg(now.toMSecsSinceEpoch()).arg(random))},
                {"amount", double(amount)},
                {"note", json::toStd(note.trimmed())},
                {"payment_method", "cash"},
                {"transaction_type", cashIn ? "cash_in" : "expense"},
                {"date", json::toStd(dates::isoLocal(now).left(10))}};
}

QString ResExpenseState::_formatTime(const QDateTime& time)
{
    const int h = time.time().hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM is then chosen from the 24-hour
    // value.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12)
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString ResExpenseState::shownTime(const QString& createdAt, const QDate& today)
{
    // Anchored at the start only, so seconds, fractions or a zone may follow. "1:07 PM" does not
    // match and comes back as it is, apart from trimming.
    static const QRegularExpression isoDateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
    const QString text = createdAt.trimmed();
    if (!isoDateTime.match(text).hasMatch())
        return text;
    const std::optional<QDateTime> at = dates::parseIso(text);
    if (!at || !at->isValid())
        return text;
    const QString time = _formatTime(*at);
    if (at->date() == today)
        return time;
    // The English locale keeps the month's short name the same whatever language the system uses.
    return QLocale(QLocale::English).toString(at->date(), QStringLiteral("d MMM")) + u' ' + time;
}

QList<ExpenseRecord> ResExpenseState::_loadCachedServerExpenses()
{
    QList<ExpenseRecord> out;
    for (const Json& e : HistorySettings::expenses())
        if (e.is_object())
            out.push_back(ExpenseRecord::fromJson(e));
    return out;
}

QCoro::Task<bool> ResExpenseState::reload()
{
    // _isLoading starts out true and is cleared by the first refresh that finishes, so a reload
    // before that does nothing.
    if (_isLoading || refreshing())
        co_return false;
    co_await _refresh();
    co_return true;
}

QCoro::Task<> ResExpenseState::_refresh()
{
    // A count, not a flag, because a refresh after a save can overlap another. Two at once go 1,
    // 2, 1, 0 and signal only at the first and last step.
    if (++_refreshing == 1)
        Q_EMIT refreshingChanged(true);
    return corocallback::whileAlive(
        this, api.fetchResSalesHistory(), [this](std::optional<Json> reply) {
            QList<ExpenseRecord> server;
            bool read = false;
            if (reply) {
                const Json& data = json::member(*reply, "data");
                // The figures are accepted either under "data" or at the top level of the reply,
                // and below that as "aggregates" or "summary".
                const Json& body = data.is_null() ? *reply : data;
                Json aggregates = json::member(body, "aggregates");
                if (aggregates.is_null())
                    aggregates = json::member(body, "summary");
                const Json& expenses = json::member(aggregates, "expenses");
                // No expenses member counts as a day without expenses: the reply is used and an
                // empty list replaces the cache. A member of another kind leaves the cache alone
                // and is treated like a failed read.
                if (expenses.is_null() || expenses.is_array()) {
                    read = true;
                    server = expensesOf(aggregates);
                    const Json list = expenses.is_array() ? expenses : Json::array();
                    HistorySettings::keepExpenses(list);
                } else {
                    qCWarning(lcRestaurant)
                        << "expenses of the sales history reply are not a list; the cached ones are shown";
                }
            }
            if (!read)
                server = _loadCachedServerExpenses();

            const QList<ExpenseRecord> merged = mergeExpenseLists(server, loadOfflinePendingExpenses());
            const QString me = nameKey(_createdBy);
            QList<ExpenseRecord> mine;
            // Own expenses of 100 and 50 with a cash-in of 500 give 150 and 500. The two sums are
            // never netted, and other users' entries enter neither.
            double expenses = 0, tillCash = 0;
            for (const ExpenseRecord& e : merged) {
                if (nameKey(e.createdBy) != me)
                    continue;
                (e.cashIn ? tillCash : expenses) += e.amount;
                mine.push_back(e);
            }
            entries = std::move(mine);
            _expensesTotal = expenses;
            _tillCashTotal = tillCash;
            // Cleared after a failed fetch too, so the screen leaves its loading state with the
            // cached and queued entries.
            _isLoading = false;
            Q_EMIT changed();
            if (--_refreshing == 0)
                Q_EMIT refreshingChanged(false);
        });
}

QCoro::Task<ResExpenseState::PinCheck> ResExpenseState::verifyPin(QString pin)
{
    // Asked before the PIN is checked, so even the right PIN is not tried while the lock is
    // closed.
    if (PinLock::lockedUntil())
        co_return PinCheck::Locked;
    const bool ok = co_await PinAuth::verifyCurrentUserPin(pin);
    if (ok) {
        PinLock::recordRight();
        co_return PinCheck::Ok;
    }
    PinLock::recordWrong();
    // The lock is read again after the wrong try is recorded, so the try that closes it reports
    // Locked, not Wrong.
    co_return PinLock::lockedUntil() ? PinCheck::Locked : PinCheck::Wrong;
}

QCoro::Task<OutboxResult> ResExpenseState::_saveExpense(QString note, double amount)
{
    const QDateTime now = Clock::now();
    Json entry = makeEntry(now, amount, note, mode == Mode::AddCash, int(QRandomGenerator::global()->bounded(99999)));
    entry[kExpenseCreatedBy] = json::toStd(_createdBy);
    entry[kExpenseCreatedAt] = json::toStd(_formatTime(now));
    co_return co_await _submit(std::move(entry));
}

QCoro::Task<OutboxResult> ResExpenseState::retryUnsaved()
{
    // Nothing kept, or a save still running, gives a default result and sends nothing.
    if (!_unsaved || _isSaving)
        co_return OutboxResult{};
    // Passes a copy: the kept entry stays in _unsaved until the outcome is known, and its
    // offline_id goes out unchanged.
    co_return co_await _submit(*_unsaved);
}

QCoro::Task<OutboxResult> ResExpenseState::_submit(Json queuedEntry)
{
    OutboxCommand command;
    command.kind = OutboxCommand::ResExpense;
    command.clientId = json::textOf(json::member(queuedEntry, "offline_id"));
    command.body = queuedEntry;
    // The two display fields leave the posted body and travel as queuedExtras. queuedEntry itself
    // stays whole for the NotRecorded case below.
    command.body.erase(kExpenseCreatedBy);
    command.body.erase(kExpenseCreatedAt);
    command.queuedExtras = Json{{kExpenseCreatedBy, json::member(queuedEntry, kExpenseCreatedBy)},
                                {kExpenseCreatedAt, json::member(queuedEntry, kExpenseCreatedAt)}};
    QPointer<ResExpenseState> self(this);
    _isSaving = true;
    Q_EMIT changed();
    // The outbox queues a post that did not reach the server even when this screen has closed meanwhile.
    const OutboxResult r = co_await Outbox::submit(std::move(command));
    // The screen may have been destroyed during the wait, so no member is touched before this
    // check; the caller still gets the result.
    if (!self)
        co_return r;
    _isSaving = false;
    switch (r.outcome) {
    case OutboxResult::Accepted:
        _unsaved.reset();
        Q_EMIT message(mode == Mode::AddCash ? QStringLiteral("Till cash added") : QStringLiteral("Expense saved"),
                       kGreen);
        break;
    case OutboxResult::Queued:
        _unsaved.reset();
        Q_EMIT message(QStringLiteral("Saved offline — will sync automatically"), kOrange);
        break;
    case OutboxResult::Refused:
        _unsaved.reset();
        Q_EMIT message(QStringLiteral("Not saved: ") + r.message, kRed);
        break;
    case OutboxResult::NotRecorded:
        // Keeps the entry with its display fields, so that retryUnsaved can pass it through this
        // method again as it stands.
        _unsaved = std::move(queuedEntry);
        _unsavedReason = r.message;
        Q_EMIT message(QStringLiteral("Not saved: ") + r.message, kRed);
        break;
    }
    Q_EMIT changed();
    // The other outcomes added nothing to the server or the queue, so the lists need no reload.
    if (r.outcome == OutboxResult::Accepted || r.outcome == OutboxResult::Queued)
        co_await _refresh();
    co_return r;
}
