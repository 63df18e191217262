#pragma once
#include "core/json.h"
#include "offline/outbox.h"
#include "restaurant/history/model/history_records.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <optional>

// The expense screen's state, without widgets: the signed-in user's own
// expense and till-cash entries (queued ones not yet on the server first) with
// their two totals, the mode, and the save. An entry is posted through the
// outbox with its offline_id, chosen once: accepted, queued in
// `offline_expenses` (only once the queue's write reached the disk), or
// refused with the server's message. An entry that could be neither posted
// nor queued stays here with the reason; `retryUnsaved` sends it again with
// the same offline_id, so it is never booked or queued twice.
class ResExpenseState : public QObject {
    Q_OBJECT
public:
    enum class Mode { Expense, AddCash };
    enum class PinCheck { Ok, Wrong, Locked };

    static constexpr quint32 kGreen = 0xFF43A047;
    static constexpr quint32 kRed = 0xFFE53935;
    static constexpr quint32 kOrange = 0xFFFB8C00;

    explicit ResExpenseState(QObject* parent = nullptr);

    // Set-up: the user, the queue's upload, the first refresh.
    void initState();
    QCoro::Task<> _init();
    QCoro::Task<> _refresh();
    // A reload asked for by the user (the refresh button, F5): nothing while
    // the first load or another refresh runs, so one press never loads twice;
    // false when it did nothing.
    QCoro::Task<bool> reload();
    bool refreshing() const { return _refreshing > 0; }

    ApiService api;
    bool _isLoading = true;
    bool _isSaving = false;
    QString _createdBy;
    QList<history::ExpenseRecord> entries;
    double _expensesTotal = 0, _tillCashTotal = 0;
    Mode mode = Mode::Expense;
    // Neither posted nor queued: the entry as it would be queued, and why.
    std::optional<Json> _unsaved;
    QString _unsavedReason;

    void setMode(Mode m);

    // The amount field's text read as an amount above 0; nothing otherwise.
    static std::optional<double> readAmount(const QString& text);
    struct Problem {
        QString text;
        quint32 colour;
    };
    // The checks before the PIN, in order: amount, then remark.
    static std::optional<Problem> checkForm(const QString& amountText, const QString& remark);
    // The entry as posted: offline_id, amount (a double), note, payment_method, transaction_type, date.
    static Json makeEntry(const QDateTime& now, double amount, const QString& note, bool cashIn, int random);
    // "12:05 AM", "1:07 PM".
    static QString _formatTime(const QDateTime& time);
    // An entry's created_at as its tile shows it: a date-time the server sent
    // in ISO form as "1:07 PM" (with "18 Dec" before it on another day than
    // `today`); any other text, such as an offline entry's "1:07 PM", as it is.
    static QString shownTime(const QString& createdAt, const QDate& today);
    static QList<history::ExpenseRecord> _loadCachedServerExpenses();

    // The user's own PIN, under the sign-in PIN's lock (five wrong in a row lock 30 s).
    static QCoro::Task<PinCheck> verifyPin(QString pin);

    // Posts a new entry; the result says what became of it (messages through `message`).
    QCoro::Task<OutboxResult> _saveExpense(QString note, double amount);
    // Sends the kept entry again, with its own offline_id.
    QCoro::Task<OutboxResult> retryUnsaved();

Q_SIGNALS:
    void changed();
    // A refresh started (the first of several at once) or the last one ended.
    void refreshingChanged(bool refreshing);
    void message(const QString& text, quint32 colour);

private:
    QCoro::Task<OutboxResult> _submit(Json queuedEntry);
    int _refreshing = 0;
};
