/*
 * Turns dashboard data into requests, display texts and chart geometry, with no state kept between
 * calls. The label functions read JSON bills and pick the wording by a fixed order of tests. For
 * charts, a rounded axis is worked out first, then the values are packed into a frame, and two
 * frames can be blended for animation. Order counts are stretched onto the sales axis, so both
 * trend lines are drawn against one vertical scale. Hidden slices keep their place in the doughnut
 * frame, and two index functions translate between all slices and the visible ones.
 */
#include "manager/model/dashboard_rules.h"

#include "manager/model/mgr_format.h"

#include <algorithm>
#include <cmath>

namespace dash {

namespace {
    using json::member;
    using json::textOf;
}  // namespace

const QList<Preset>& presets()
{
    static const QList<Preset> p{{"today", "Today"},      {"yesterday", "Yesterday"}, {"7d", "Last 7 days"},
                                 {"30d", "Last 30 days"}, {"month", "This month"},    {"last_month", "Last month"}};
    return p;
}

// Months count from 1; anything outside 1 to 12, such as the 0 of an invalid date, gives empty
// text instead of reading past the table.
QString monthShort(int month)
{
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}
QString dayMonth(const QDate& d) { return QString::number(d.day()) + QLatin1Char(' ') + monthShort(d.month()); }
QString dayMonthYear(const QDate& d) { return dayMonth(d) + QLatin1Char(' ') + QString::number(d.year()); }

Query queryFor(const QString& rangeKey, std::optional<QDate> from, std::optional<QDate> to, const QString& q, int page)
{
    Query out{rangeKey, {}, {}, q, page};
    // Remembered dates are left out for preset periods, so two queries for the same preset compare
    // equal whatever custom range was picked before. A missing or invalid date stays empty.
    if (rangeKey == kCustom) {
        if (from && from->isValid())
            out.from = from->toString(QStringLiteral("yyyy-MM-dd"));
        if (to && to->isValid())
            out.to = to->toString(QStringLiteral("yyyy-MM-dd"));
    }
    return out;
}

// Only the end date carries the year, as in "3 Mar – 9 Mar 2026". Without an end date the text
// stops after the dash.
QString customChipLabel(const QString& rangeKey, std::optional<QDate> from, std::optional<QDate> to)
{
    if (rangeKey != kCustom || !from)
        return QStringLiteral("Custom dates");
    return dayMonth(*from) + QString::fromUtf8(" – ") + (to ? dayMonthYear(*to) : QString());
}

std::pair<QDate, QDate> pickerStart(const QDate& today, std::optional<QDate> from, std::optional<QDate> to)
{
    if (from && to)
        return {*from, *to};
    // Both ends count, so going back 6 days from 9 March gives 3 to 9 March, which is 7 days. Half
    // a remembered range is ignored.
    return {today.addDays(-6), today};
}

// From 100 to 120 gives "+20.0%" and from 100 to 90 gives "-10.0%", where the minus comes from the
// number itself. No change counts as a rise. With no positive previous value a percentage has no
// base, so the result is "New" or no text; `Delta::isNew` compares with that exact word.
Delta delta(double current, double previous)
{
    if (previous > 0) {
        const double p = (current - previous) / previous * 100;
        return {QString(p >= 0 ? QStringLiteral("+") : QString()) + QString::number(p, 'f', 1) + QLatin1Char('%'),
                p >= 0};
    }
    if (current > 0)
        return {QStringLiteral("New"), true};
    return {};
}

QString vsPrevious(qint64 days)
{
    return QStringLiteral("vs previous %1 day%2").arg(days).arg(days >= 2 ? QStringLiteral("s") : QString());
}

QString trendSubtitle(bool monthly, qint64 days)
{
    return QString(monthly ? QStringLiteral("Monthly") : QStringLiteral("Daily")) + QStringLiteral(" sales") +
        (days < 7 ? QString::fromUtf8(" — last 7 days") : QString()) + QStringLiteral(", with order count");
}

QString productPieSubtitle(qint64 count, const QString& share)
{
    if (count < 1)
        return QStringLiteral("Share of sales by product");
    // A count of 12 reads "Top 8 of 12 products". The share text is filled in last, so nothing in
    // it can be taken for a placeholder.
    return QString::fromUtf8("Top %1 of %2 products · %3% of product sales")
        .arg(std::min<qint64>(count, 8))
        .arg(count)
        .arg(share);
}

QString qtyShort(double q) { return q == std::floor(q) ? QString::number(q, 'f', 0) : QString::number(q, 'f', 2); }

// Matches the type exactly, including case; other types get the receipt icon.
QString orderTypeIcon(const QString& type)
{
    static const QList<std::pair<const char*, const char*>> icons{
        {"Dine-in", "restaurant"}, {"Delivery", "two_wheeler"}, {"Pickup", "shopping_bag"},  {"Swiggy", "lunch_dining"},
        {"Zomato", "local_pizza"}, {"App Order", "smartphone"}, {"Counter", "point_of_sale"}};
    for (const auto& [t, icon] : icons)
        if (type == QLatin1String(t))
            return QString::fromLatin1(icon);
    return QStringLiteral("receipt");
}

QString billTitle(const Json& bill)
{
    const Json& inv = member(bill, "invoice");
    if (!inv.is_null())
        return textOf(inv);
    return QLatin1Char('#') + QString::number(toI(member(bill, "id")));
}

QString dialogTitle(const Json& detail)
{
    const Json& inv = member(detail, "invoice");
    if (!inv.is_null())
        return textOf(inv);
    return QStringLiteral("Bill #") + textOf(member(detail, "id"));
}

// The method is lower-cased first, so "CASH" becomes "Cash" and the split prefix is found in any
// case. UPI needs its own test because capitalising only the first letter would give "Upi". The
// payment type is looked at only when no method is given.
QString billMethod(const Json& bill)
{
    const QString m = textOf(member(bill, "payment_method")).toLower();
    if (m.startsWith(QLatin1String("split:")))
        return QStringLiteral("Split");
    if (!m.isEmpty()) {
        if (m == QLatin1String("upi"))
            return QStringLiteral("UPI");
        return m.left(1).toUpper() + m.mid(1);
    }
    const Json& type = member(bill, "payment_type");
    if (type.is_string() && type.get<std::string>() == "credit")
        return QStringLiteral("Credit");
    return QString::fromUtf8("—");
}

namespace {
    bool voided(const Json& o)
    {
        const Json& s = member(o, "status");
        // The type test must come first, because `get` throws when the value is not a string.
        return s.is_string() && s.get<std::string>() == "Voided";
    }
}  // namespace

StatusTag billStatus(const Json& bill)
{
    // Voided is tested before the due amount, so a voided bill with money outstanding is not shown
    // as due.
    if (voided(bill))
        return {Status::voided, QStringLiteral("VOIDED")};
    const double due = toD(member(bill, "due"));
    if (due > 0)
        return {Status::due, QStringLiteral("DUE ") + inr0(due)};
    return {Status::paid, QStringLiteral("PAID")};
}

StatusTag detailStatus(const Json& detail)
{
    if (voided(detail))
        return {Status::voided, QStringLiteral("VOIDED")};
    const double due = toD(member(detail, "due"));
    if (due > 0)
        return {Status::due, QStringLiteral("PENDING ") + inr(due)};
    return {Status::paid, QStringLiteral("PAID")};
}

QString itemQty(const Json& item)
{
    QString out = qtyShort(toD(member(item, "qty")));
    const QString unit = textOf(member(item, "unit"));
    if (!unit.isEmpty())
        out += QLatin1Char(' ') + unit;
    return out;
}

QString noBillsText(const QString& q)
{
    if (q.isEmpty())
        return QStringLiteral("No bills in this period.");
    return QStringLiteral("No bills match \"") + q + QStringLiteral("\".");
}

bool isTrue(const Json& v) { return v.is_boolean() && v.get<bool>(); }

qint64 saleId(const Json& v)
{
    if (v.is_number() || v.is_string())
        return toI(v);
    return 0;
}

// Aims for about five steps and rounds the step up to 1, 2, 2.5, 5 or 10 times a power of ten. For
// 1234 the raw step is 246.8, which becomes 250, and five steps put the top at 1250.
Axis niceAxis(double max)
{
    // Written as a negated comparison so that NaN also takes this exit, and the logarithm below
    // never sees zero or a negative number.
    if (!(max > 0))
        return {0.2, 1.0};
    const double e = std::floor(std::log(max / 5) / std::log(10.0));
    const double m = std::pow(10.0, e);
    const double r = max / 5 / m;
    const double s = r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10;
    const double interval = s * m;
    // Steps like 0.1 are not exact in binary: a hair over a whole number of steps is that number.
    const double steps = std::ceil(max / interval - 1e-9);
    return {interval, steps * interval};
}

QString rupee(double v) { return inr0(v); }

// Allows 74 units per label after taking off 100. At width 840 ten labels fit, so 30 points get
// every third one. A narrow chart counts as fitting one label, and no points still give a step of
// 1.
int trendLabelStep(int n, double width)
{
    const int fit = int((width - 100) / 74);
    const int step = int(std::ceil(double(n) / std::max(fit, 1)));
    return std::clamp(step, 1, 999);
}

OrdersAxis ordersAxis(double maxOrders, double salesTop)
{
    const double maxO = std::max(0.0, maxOrders);
    const double interval = std::max(1.0, std::ceil(niceAxis(maxO).interval));
    const double top = std::max(interval, std::ceil(maxO / interval) * interval);
    return {interval, top, salesTop / top};
}

// Keeps the labels to eight or fewer: 24 hours give a step of 3.
int hoursLabelStep(int n) { return std::max(1, int(std::ceil(n / 8.0))); }

double hoursBarWidth(double width, int n) { return std::min(18.0, (width - 60) / std::max(n, 1) * 0.72); }

QString percentText(double value, double visibleTotal)
{
    if (!(visibleTotal > 0))
        return QStringLiteral("0");
    return QString::number(value / visibleTotal * 100, 'f', 1);
}

// Finds the k-th slice that is not hidden. With five slices and 1 and 3 hidden, position 1 is
// slice 2, and position 3 gives -1 because only three are visible.
int realIndex(int k, int count, const QList<int>& hidden)
{
    if (k < 0)
        return -1;
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        if (hidden.contains(i))
            continue;
        if (seen == k)
            return i;
        ++seen;
    }
    return -1;
}

// Counts the visible slices before `i`, which undoes `realIndex` for a visible slice. With 1 and 3
// hidden, slice 2 is at position 1.
int visibleIndex(int i, const QList<int>& hidden)
{
    int n = 0;
    for (int j = 0; j < i; ++j)
        if (!hidden.contains(j))
            ++n;
    return n;
}

ChartFrame trendFrame(const QList<double>& amounts, const QList<qint64>& orders)
{
    double maxA = 0;
    qint64 maxO = 0;
    for (double a : amounts)
        maxA = std::max(maxA, a);
    for (qint64 o : orders)
        maxO = std::max(maxO, o);
    const Axis sales = niceAxis(maxA);
    const OrdersAxis o = ordersAxis(double(maxO), sales.top);
    ChartFrame f;
    f.a = amounts;
    // Places each count at its height on the sales axis. With a scale of 500, 12 orders sit at
    // 6000; dividing by `scale` gives the count back.
    for (qint64 v : orders)
        f.b << double(v) * o.scale;
    f.top = sales.top;
    f.interval = sales.interval;
    f.step = o.interval * o.scale;
    f.scale = o.scale;
    return f;
}

ChartFrame barsFrame(const QList<double>& amounts)
{
    double maxA = 0;
    for (double a : amounts)
        maxA = std::max(maxA, a);
    const Axis axis = niceAxis(maxA);
    ChartFrame f;
    f.a = amounts;
    f.top = axis.top;
    f.interval = axis.interval;
    return f;
}

// Hidden slices become 0 instead of being removed, so indexes still match `values` and a blend can
// shrink them in place. `touchedReal` counts all slices, and -1 touches none.
ChartFrame doughnutFrame(const QList<double>& values, const QList<int>& hidden, int touchedReal, double touchedExtra)
{
    ChartFrame f;
    for (int i = 0; i < values.size(); ++i) {
        f.a << (hidden.contains(i) ? 0.0 : std::max(0.0, values[i]));
        f.b << (i == touchedReal ? touchedExtra : 0.0);
    }
    return f;
}

namespace {
    double mix(double a, double b, double t) { return a + (b - a) * t; }
    // Points beyond the end of `to` are dropped at once rather than faded out.
    QList<double> mixList(const QList<double>& from, const QList<double>& to, double t)
    {
        QList<double> out;
        out.reserve(to.size());
        for (int i = 0; i < to.size(); ++i)
            out << mix(i < from.size() ? from[i] : 0.0, to[i], t);
        return out;
    }
}  // namespace

ChartFrame lerp(const ChartFrame& from, const ChartFrame& to, double t)
{
    // Returns the target itself, so the last frame equals it exactly, without rounding left over
    // from the blend.
    if (t >= 1)
        return to;
    t = std::max(0.0, t);
    ChartFrame f;
    f.a = mixList(from.a, to.a, t);
    f.b = mixList(from.b, to.b, t);
    f.top = mix(from.top, to.top, t);
    f.interval = mix(from.interval, to.interval, t);
    f.step = mix(from.step, to.step, t);
    f.scale = mix(from.scale, to.scale, t);
    return f;
}

}  // namespace dash
