/*
 * Holds the state of a ledger entry while it is being edited and books it through the outbox. The
 * texts and colours are worked out on demand from the opening balance, the type and the typed
 * amount, and the setters emit a signal so that the dialog reads them again. Booking validates,
 * fixes the values and the client id, sends, and then either spreads the new balance over the
 * screen's copies of the customer or, when no answer came, reads the balance back from the server.
 */
#include "restaurant/model/customer_ledger.h"

#include "core/money.h"
#include "offline/outbox.h"
#include "platform/clock.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/res_pos_screen_state.h"

#include <QPointer>
#include <QRandomGenerator>
#include <cmath>

namespace {
constexpr quint32 kRed = 0xFFE53935;
constexpr quint32 kGreen = 0xFF43A047;
constexpr quint32 kGrey = 0xFF8A8F98;

QString whole(double v) { return money::fixed(money::roundHalfAway(v, 0), 0); }
// The half rupee itself is not settled here, as the comparison is strict.
bool settled(double v) { return v == 0 || std::abs(v) < 0.5; }
}  // namespace

CustomerLedgerEntry::CustomerLedgerEntry(ResPosScreenState& state, Json customer, double prefill, QObject* parent)
    : QObject(parent), s(state), _customer(std::move(customer))
{
    // This also writes the shop list's balance into the entry's own copy of the customer, so both
    // start from the same figure.
    _b0 = customerbalance::_customerBalance(_customer, s.shopData.customers());
    amountText = prefillText(prefill);
    // An entry a stopped till (or a lost answer) left on this account may be booked.
    if (const auto id = serverIdOf(_customer))
        for (const Json& e : Outbox::unconfirmedAccountEntries(*id)) {
            const bool debit = json::textOf(json::member(e, "type")) == QLatin1String("debit");
            // Each pass overwrites the line, so with several unconfirmed entries the last one is
            // shown.
            _checkLine = (debit ? QStringLiteral("A debit of ") : QStringLiteral("A credit of ")) +
                money::rupees(json::doubleOr(json::member(e, "amount"), 0.0), money::Places::Whole,
                              money::Grouping::None) +
                QStringLiteral(" on this account is not confirmed: check the balance; the same entry again is "
                               "booked only once.");
        }
}

// Halves round away from zero: 120.5 is offered as "121".
QString CustomerLedgerEntry::prefillText(double amount) { return amount > 0 ? whole(amount) : QString(); }

std::optional<qint64> CustomerLedgerEntry::serverIdOf(const Json& customer)
{
    const Json& id = json::member(customer, "id");
    if (id.is_null())
        return std::nullopt;
    bool ok = false;
    const qint64 v = json::textOf(id).trimmed().toLongLong(&ok);
    // The whole text has to be a positive integer, so "12" passes while "12.5", "0" and an id with
    // letters are refused.
    if (!ok || v <= 0)
        return std::nullopt;
    return v;
}

void CustomerLedgerEntry::setType(const QString& t)
{
    type = t;
    Q_EMIT changed();
}

void CustomerLedgerEntry::setMethod(const QString& m)
{
    method = m;
    Q_EMIT changed();
}

void CustomerLedgerEntry::setAmountText(const QString& t)
{
    amountText = t;
    Q_EMIT changed();
}

QString CustomerLedgerEntry::title() const
{
    const Json& n = json::member(_customer, "name");
    return n.is_null() ? QStringLiteral("Customer") : json::textOf(n);
}

QString CustomerLedgerEntry::subtitle() const
{
    const Json& m = json::member(_customer, "mobile");
    return m.is_null() ? QStringLiteral("Customer account") : json::textOf(m);
}

QString CustomerLedgerEntry::badgeAmount() const
{
    // The sign is dropped because the badge's word carries the direction.
    return money::rupees(_b0, money::Places::Whole, money::Grouping::None, money::Sign::None);
}
QString CustomerLedgerEntry::badgeWord() const { return customerbalance::word(_b0); }
quint32 CustomerLedgerEntry::accent() const { return isDebit() ? kRed : kGreen; }

QString CustomerLedgerEntry::amountLabel() const
{
    return isDebit() ? QStringLiteral("AMOUNT TO CHARGE") : QStringLiteral("AMOUNT RECEIVED");
}

QString CustomerLedgerEntry::confirmLabel() const
{
    return isDebit() ? QStringLiteral("ADD DEBIT") : QStringLiteral("ADD CREDIT");
}

double CustomerLedgerEntry::typedAmount() const { return json::toDouble(amountText.trimmed()).value_or(0); }

std::optional<double> CustomerLedgerEntry::balanceAfter() const
{
    const double a = typedAmount();
    // Written as a negated comparison so that a NaN is turned away together with zero and negative
    // amounts.
    if (!(a > 0))
        return std::nullopt;
    // With 500 owed, a debit of 200 leads to 700, and a credit of 600 to -100, which is an
    // advance.
    return isDebit() ? _b0 + a : _b0 - a;
}

QString CustomerLedgerEntry::balanceAfterText() const
{
    const auto after = balanceAfter();
    if (!after)
        return QString();
    if (settled(*after))
        return QStringLiteral("SETTLED");
    return money::rupees(*after, money::Places::Whole, money::Grouping::None, money::Sign::None) +
        (*after > 0 ? QStringLiteral("  DUE") : QStringLiteral("  ADVANCE"));
}

quint32 CustomerLedgerEntry::balanceAfterColour() const
{
    const auto after = balanceAfter();
    if (!after || settled(*after))
        return kGrey;
    return *after > 0 ? kRed : kGreen;
}

QString CustomerLedgerEntry::openingLine() const
{
    if (settled(_b0))
        return QStringLiteral("Account is settled");
    if (_b0 > 0)
        return QStringLiteral("Currently owes ") + money::rupees(_b0, money::Places::Whole, money::Grouping::None);
    return QStringLiteral("Currently ") + money::rupees(-_b0, money::Places::Whole, money::Grouping::None) +
        QStringLiteral(" in advance");
}

quint32 CustomerLedgerEntry::openingColour() const { return customerbalance::colourOf(_b0); }

QCoro::Task<bool> CustomerLedgerEntry::book()
{
    // Tested before anything else, so a second press while an entry is under way sends nothing.
    if (_busy)
        co_return false;
    const auto parsed = json::toDouble(amountText.trimmed());
    // The finite check is separate because infinity passes the test for being above 0.
    if (!parsed || !(*parsed > 0) || !std::isfinite(*parsed)) {
        s.notify(QStringLiteral("Enter a valid amount"), ResPosScreenState::kRed);
        co_return false;
    }
    const auto id = serverIdOf(_customer);
    if (!id) {
        s.notify(QStringLiteral("This customer is not on the server yet. Add the entry once the customer is uploaded."),
                 ResPosScreenState::kRed);
        co_return false;
    }
    // The fields are public and can be edited while the answer is awaited, so everything used
    // after the wait comes from these copies.
    const double a = *parsed;
    const QString postedType = type;
    const QString postedMethod = method.toLower();
    const QString trimmedNote = note.trimmed();
    const std::optional<QString> description =
        trimmedNote.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNote);

    // The same entry again keeps its id; a changed one is a new entry.
    const QString content = QString::number(*id) + QLatin1Char('|') + postedType + QLatin1Char('|') +
        QString::number(a, 'g', 17) + QLatin1Char('|') + postedMethod + QLatin1Char('|') + trimmedNote;
    if (content != _clientFor || _clientId.isEmpty()) {
        _clientFor = content;
        // The upper bound is exclusive and the lower one has six digits, so the random part has
        // six digits every time.
        _clientId = QStringLiteral("LEDGER-") + QString::number(Clock::now().toMSecsSinceEpoch()) + QLatin1Char('-') +
            QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    }
    _busy = true;
    Q_EMIT changed();

    // Both the entry and the screen can be destroyed during the wait, and both are used
    // afterwards, so each gets its own guarded pointer.
    QPointer<CustomerLedgerEntry> self(this);
    QPointer<ResPosScreenState> screen(&s);
    const QString clientId = _clientId;
    OutboxCommand entry = OutboxCommand::accountEntry(*id, description, postedType, a, postedMethod, clientId);
    QCoro::Task<OutboxResult> sending = Outbox::submit(std::move(entry));
    const OutboxResult result = co_await std::move(sending);
    const ServerAnswer& reply = result.answer;
    // Closed or torn down meanwhile: the server has the entry; nothing here to update.
    if (!self || !screen)
        co_return false;
    // Released before the outcomes are told apart, so that each path below leaves the entry ready
    // for another attempt.
    _busy = false;
    // The outbox may answer with another id than the one handed in; keeping it means a retry of
    // the same content goes out under the id the outbox used.
    _clientId = result.clientId.isEmpty() ? clientId : result.clientId;
    // An entry that was not recorded, but did not fail for want of an answer, ends here with the
    // outbox's own message and without touching a balance.
    if (result.outcome == OutboxResult::NotRecorded && reply.kind != ServerAnswer::NotReached) {
        s.notify(result.message, ResPosScreenState::kOrange);
        Q_EMIT changed();
        co_return false;
    }
    if (reply.kind == ServerAnswer::NotReached) {
        // The server may have booked it: say so, keep the same id for a retry here, and show the balance it holds.
        _checkLine = QStringLiteral("Checking the balance on the server…");
        s.notify((postedType == QLatin1String("debit") ? QStringLiteral("Debit ") : QStringLiteral("Credit ")) +
                     money::rupees(a, money::Places::Whole, money::Grouping::None) +
                     QStringLiteral(": not confirmed — check the account before entering it again"),
                 ResPosScreenState::kOrange, 6000);
        // Emitted before the wait, so the dialog shows the checking line while the balance is
        // fetched.
        Q_EMIT changed();
        co_await _refetchBalance();
        // No member is used after the wait above, since the entry may be gone by then.
        co_return false;
    }
    if (!reply.accepted()) {
        _checkLine.clear();
        // A reply body that is an object is the only source of the message when present; without a
        // text in it the user sees "Failed".
        const QString m = reply.reply.is_object() ? json::textOr(json::member(reply.reply, "message")) : reply.message;
        s.notify(m.isEmpty() ? QStringLiteral("Failed") : m, ResPosScreenState::kRed);
        Q_EMIT changed();
        co_return false;
    }
    const bool debit = postedType == QLatin1String("debit");
    // The server's figure wins because it includes entries made elsewhere; without one the balance
    // is computed from the opening figure, so 500 owed and a credit of 200 give 300.
    const double balance =
        json::toDouble(json::member(reply.reply, "ledger_balance")).value_or(debit ? _b0 + a : _b0 - a);
    _checkLine.clear();
    _applyBalance(balance);
    s.notify(debit ? QStringLiteral("Charged ") + money::rupees(a, money::Places::Whole, money::Grouping::None) +
                     QStringLiteral(" to account")
                   : QStringLiteral("Payment ") + money::rupees(a, money::Places::Whole, money::Grouping::None) +
                     QStringLiteral(" received"),
             ResPosScreenState::kGreen);
    Q_EMIT changed();
    co_return true;
}

void CustomerLedgerEntry::_applyBalance(double balance)
{
    // The same customer is held in several places: this copy, the shop list, the selected customer
    // and the customers set on tables. All of them are updated, or the order screen would show the
    // old balance in one place and the new in another.
    _customer["ledger_balance"] = balance;
    const Json& cid = json::member(_customer, "id");
    s.shopData.updateCustomers([&](Json& list) { customerbalance::setBalance(list, cid, balance); });
    // Ids are compared as text, so a numeric id and the same id stored as a string count as one
    // customer.
    if (s.selectedCustomer.is_object() && json::textOf(json::member(s.selectedCustomer, "id")) == json::textOf(cid))
        s.selectedCustomer["ledger_balance"] = balance;
    for (auto it = s.tableCustomers.begin(); it != s.tableCustomers.end(); ++it)
        if (it->is_object() && json::textOf(json::member(*it, "id")) == json::textOf(cid))
            (*it)["ledger_balance"] = balance;
    // The data is updated in any case; only the redraw depends on the screen being shown.
    if (s.mounted)
        s.rebuild();
}

QCoro::Task<> CustomerLedgerEntry::_refetchBalance()
{
    QPointer<CustomerLedgerEntry> self(this);
    QPointer<ResPosScreenState> screen(&s);
    const auto data = co_await s.api.fetchResPosData();
    if (!self || !screen)
        co_return;
    const QString wanted = json::textOf(json::member(_customer, "id"));
    // Mixing a reference with a temporary in this expression makes a copy, which lives as long as
    // the reference; failed fetches leave it null, so the search below is skipped.
    const Json& list = data ? json::member(*data, "customers") : Json();
    std::optional<double> balance;
    if (list.is_array())
        for (const Json& c : list)
            if (c.is_object() && json::textOf(json::member(c, "id")) == wanted) {
                // A customer found without a readable balance counts as 0, whereas one not found
                // leaves the optional empty and leads to the warning below.
                balance = json::toDouble(json::textOf(json::member(c, "ledger_balance"))).value_or(0);
                break;
            }
    if (!balance) {
        _checkLine = QStringLiteral("The balance could not be read from the server: check the account before "
                                    "entering it again.");
    } else {
        // Set before the check line is built, because openingLine reads it; with 700 on the server
        // the line ends in "Currently owes" and that amount.
        _b0 = *balance;
        _applyBalance(*balance);
        _checkLine = QStringLiteral("Balance on the server now: ") + openingLine();
    }
    Q_EMIT changed();
}
