/*
 * Holds the rules for choosing a customer and the state of the dialog that puts one pending bill
 * on that customer's account. The form keeps its own copies of the entry and the customer, and
 * derives the amounts from the entry once, when it is made. Setters store what was typed and emit
 * changed; submit checks refusal, marks the form busy and leaves the settling to PendingPayments.
 */
#include "restaurant/model/pending_on_account.h"

#include "core/money.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_pos_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace pendingaccount {

Json filterCustomers(const Json& customerList, const QString& query)
{
    Json out = Json::array();
    if (!customerList.is_array())
        return out;
    const QString lower = query.toLower();
    for (const Json& c : customerList) {
        if (!c.is_object())
            continue;
        const QString name = json::textOr(json::member(c, "name")).toLower();
        const QString mobile = json::textOf(json::member(c, "mobile"));
        // The name is matched in lowercase, the mobile against the query exactly as typed, blanks
        // included. A null mobile is ruled out first, so whatever text a null turns into cannot
        // match.
        if (query.isEmpty() || name.contains(lower) || (!json::member(c, "mobile").is_null() && mobile.contains(query)))
            out.push_back(c);
    }
    return out;
}

QString pickerTitle(const Json& customer)
{
    const QString name = json::textOr(json::member(customer, "name"));
    return json::member(customer, "is_suspicious") == Json(true) ? QStringLiteral("⚠ ") + name : name;
}

// The sign is dropped, so 250 and -250 read alike; a caller that needs the direction has to show
// it separately.
QString balanceAmountText(double balance)
{
    return money::rupees(balance, money::Places::Whole, money::Grouping::None, money::Sign::None);
}

}  // namespace pendingaccount

// _total and _toTake are computed from the member _entry, as the parameter has been moved from by
// then. This relies on _entry being declared before them in the class. `pending` is kept by
// reference and must outlive the form.
PendingOnAccountForm::PendingOnAccountForm(PendingPayments& pending, Json entry, Json customer, double balance,
                                           bool partial, QObject* parent)
    : QObject(parent), _pending(pending), _entry(std::move(entry)), _customer(std::move(customer)),
      _total(PendingPayments::totalOf(_entry)), _toTake(PendingPayments::toTakeOf(_entry)), _balance(balance),
      _partial(partial)
{
}

void PendingOnAccountForm::setPaidText(const QString& t)
{
    paidText = t;
    Q_EMIT changed();
}

void PendingOnAccountForm::setMethod(const QString& m)
{
    method = m;
    Q_EMIT changed();
}

double PendingOnAccountForm::paidNow() const
{
    if (!_partial)
        return 0;
    const double v = json::toDouble(paidText.trimmed()).value_or(0);
    // With 300 left to take, "350" gives 300, while "-5" and "abc" give 0. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    return std::clamp(v, 0.0, std::max(_toTake, 0.0));
}

QString PendingOnAccountForm::dueText() const
{
    return PendingPayments::rupees(_toTake - paidNow()) + QStringLiteral(" will be added as due on this account");
}

QString PendingOnAccountForm::billText() const
{
    return QStringLiteral("Bill ") + json::textOr(json::member(_entry, "invoice"));
}

QString PendingOnAccountForm::totalText() const { return QStringLiteral("TOTAL ") + PendingPayments::rupees(_total); }

QString PendingOnAccountForm::nameText() const
{
    const Json& n = json::member(_customer, "name");
    return n.is_null() ? QStringLiteral("Customer") : json::textOf(n);
}

std::optional<QString> PendingOnAccountForm::refusal() const
{
    if (!_partial)
        return std::nullopt;
    const auto v = json::toDouble(paidText.trimmed());
    // Written as !(v > 0) so that a NaN is refused along with zero and negative amounts.
    if (!v || !(*v > 0) || !std::isfinite(*v))
        return QStringLiteral("Enter the paid amount — or use UNPAID for nothing paid.");
    if (*v >= _toTake)
        return QStringLiteral("Fully paid — use the Cash/UPI/Card buttons instead.");
    return std::nullopt;
}

QCoro::Task<bool> PendingOnAccountForm::submit()
{
    if (_busy)
        co_return false;
    if (const auto why = refusal()) {
        _pending.state().notify(*why, ResPosScreenState::kOrange);
        co_return false;
    }
    // Set before the first suspension, so a second press while the request runs returns false at
    // the top.
    _busy = true;
    Q_EMIT changed();
    // The dereference relies on refusal() having just accepted the same text, which also puts the
    // amount above 0 and below _toTake.
    const double paid = _partial ? *json::toDouble(paidText.trimmed()) : 0.0;
    const QString m = _partial ? method : QStringLiteral("CASH");
    QPointer<PendingOnAccountForm> self(this);
    const bool ok = co_await _pending._resolvePendingOnAccount(_entry, _customer, m, paid);
    // The dialog may be closed and the form destroyed during the wait, so no member is touched
    // until this check has passed.
    if (!self)
        co_return ok;
    _busy = false;
    Q_EMIT changed();
    co_return ok;
}
