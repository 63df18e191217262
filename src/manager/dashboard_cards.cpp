/*
 * Turns the current overview reply into parentless widgets, which the caller must place in a
 * layout or own. Each public builder reads its part of the reply through the null-tolerant-looking
 * accessors, formats amounts and counts as text, and hands rows or a chart to a shared card frame.
 * Small local builders supply the common pieces: tiles, rows with a bar, columns and empty
 * messages. What must survive a rebuild lives outside, in two hashes reached through the context
 * and keyed by a chart's place name. A doughnut builder therefore either restores from that place
 * or, with no data, clears it before showing its message.
 */
#include "manager/dashboard_cards.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "manager/dashboard_charts.h"
#include "manager/dashboard_parts.h"
#include "manager/mgr_components.h"
#include "manager/model/dashboard_rules.h"
#include "manager/model/mgr_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

using namespace dashparts;
using look::dp;
using look::dpi;

namespace {

// The colour is returned as a function of the theme, not as a value, so whoever holds it can ask
// again with another Mgr and get that theme's ink.
MgrColour ink()
{
    return [](const Mgr& m) { return m.ink(); };
}
MgrColour muted()
{
    return [](const Mgr& m) { return m.muted(); };
}
// Two nested lookups in one, so at(o, "kpi", "due") reads o.kpi.due. It passes on a reference and
// copies nothing, so the result must not outlive the reply.
const Json& at(const Json& o, const char* a, const char* b) { return member(member(o, a), b); }

// Keeps the order of the array, so entry i still belongs to entry i of a sibling list. Anything
// that is not an array gives an empty list.
QStringList texts(const Json& list)
{
    QStringList out;
    if (list.is_array())
        for (const Json& v : list)
            out << textOf(v);
    return out;
}
// The numeric twin of texts, with the same order and the same empty result for a value that is not
// an array. Labels and amounts read from one reply object therefore stay matched by position.
QList<double> doubles(const Json& list)
{
    QList<double> out;
    if (list.is_array())
        for (const Json& v : list)
            out << toD(v);
    return out;
}

// A doughnut that remembers its hidden slices by place across rebuilds, and
// moves from the frame last drawn there.
QWidget* doughnut(const DashboardCardContext& c, const QString& place, QStringList labels, QList<double> values,
                  double hole)
{
    // Both lists are moved in, so labels and values must not be read after this line.
    auto* d = new DoughnutChart(std::move(labels), std::move(values), hole);
    d->setObjectName(place);
    // The stored choice is applied before the signal is connected, so restoring it cannot write
    // back to the store. A place with no entry yields an empty list, which hides nothing.
    if (c.hiddenSlices) {
        d->setHidden(c.hiddenSlices->value(place));
        // The lambda takes a copy of the pointer because it runs long after this call, when the
        // context may be gone. The hash itself must outlive the chart's last signal. With the
        // chart as context object, the connection ends when the chart is destroyed.
        auto* store = c.hiddenSlices;
        QObject::connect(d, &DoughnutChart::hiddenChanged, d,
                         [store, place](const QList<int>& h) { store->insert(place, h); });
    }
    d->motion()->remember(c.charts, place);
    return d;
}

// A chart place that shows its empty message: the chart after it starts afresh.
void forget(const DashboardCardContext& c, const QString& place)
{
    // Both memories are dropped together, each only if the dashboard supplied it. Otherwise slices
    // hidden under the old data would still be hidden when sales return and the place gets a chart
    // again. Removing a place that has no entry does nothing.
    if (c.hiddenSlices)
        c.hiddenSlices->remove(place);
    if (c.charts)
        c.charts->remove(place);
}

// The KPI tile: icon and label, the value, the change pill and the line under it,
// over a faint circle in the corner.
class KpiTile : public QWidget {
public:
    KpiTile(bool compact) : _compact(compact) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The accent is looked up at each paint instead of being stored, so a repaint after a
        // theme change uses the new colour.
        p.setBrush(colour::withOpacity(Mgr::of(this).accent(), 0.08));
        // The circle is 110 across and is pushed 48 past the right edge, so the widget's bounds
        // cut it to a corner shape. At scale 1 and width 300 it spans x 238 to 348, and y -48 to
        // 62, or -44 to 66 when compact.
        const double top = -dp(_compact ? 44 : 48);
        p.drawEllipse(QRectF(width() - dp(110) + dp(48), top, dp(110), dp(110)));
    }

private:
    bool _compact;
};

// The shown value arrives already formatted, while current and previous serve only to work out the
// change. The caller must pass the same figure in both forms, or the pill will not match the
// number above it.
QWidget* kpi(const DashboardCardContext& c, const QString& label, const QString& value, double current, double previous,
             const QString& under, const QString& icon)
{
    const bool k = c.compact;
    auto* body = new KpiTile(k);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(dpi(10));
    top->addWidget(new MgrIconBox(icon, k ? 28 : 34, true, body));
    top->addWidget(mgr::label(label.toUpper(), k ? 10.5 : 12.5, 700, muted(), body, k ? 0.3 : 0.6), 1);
    col->addLayout(top);
    col->addSpacing(dpi(k ? 8 : 10));
    auto* v = new FitLabel(value, k ? 19 : 26, 800, ink(), body);
    v->setObjectName(QStringLiteral("kpiValue"));
    col->addWidget(v);
    col->addSpacing(dpi(4));
    auto* line = new QHBoxLayout;
    line->setSpacing(dpi(8));
    // The delta may carry no text. Then both the pill and the comparison label are left out and
    // the line under the value has the whole row.
    const dash::Delta d = dash::delta(current, previous);
    if (d.text) {
        const Mgr m = Mgr::of(body);
        // The new case is tested first, so it gets its own colour whatever the direction says;
        // only then do up and down choose green or red. The pill takes a finished QColor, so this
        // colour is settled when the tile is built, unlike the labels' colour functions.
        const QColor colour = d.isNew() ? QColor::fromRgba(m.dark ? 0xFF38BDF8 : 0xFF0284C7)
            : d.up                      ? m.green()
                                        : m.red();
        auto* pill = new MgrPill(*d.text, colour, body);
        pill->setObjectName(QStringLiteral("kpiDelta"));
        // The text is also set as a property, so it can be read by name from a plain QWidget.
        pill->setProperty("text", *d.text);
        line->addWidget(pill);
        line->addWidget(mgr::label(dash::vsPrevious(toI(at(c.o, "range", "days"))), k ? 11 : 12.5, 400, muted(), body));
    }
    auto* u = mgr::label(under, k ? 11 : 12.5, 400, muted(), body);
    // Wrapping and the stretch factor go together: the label takes the width left by the pill and
    // breaks into more lines when that is little.
    u->setWordWrap(true);
    line->addWidget(u, 1);
    col->addLayout(line);
    // Takes up any spare height, so the content stays at the top when the tile is made taller than
    // it needs.
    col->addStretch(1);
    const double pad = k ? 14 : 18;
    auto* card = new MgrCard(body, QMarginsF(pad, pad, pad, pad), true);
    card->setObjectName(QStringLiteral("kpiTile"));
    return card;
}

// The text column has the stretch, which keeps the icon at the right edge. Sizes here are fixed
// and do not follow the compact flag as the KPI tiles do.
QWidget* mini(const QString& label, const QString& value, MgrColour colour, const QString& icon)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto* col = new QVBoxLayout;
    col->setSpacing(dpi(2));
    col->addWidget(mgr::label(label, 12, 700, muted(), body));
    col->addWidget(new FitLabel(value, 17, 800, colour, body));
    row->addLayout(col, 1);
    row->addWidget(new MgrIconBox(icon, 40, false, body));
    return new MgrCard(body, QMarginsF(16, 14, 16, 14), true);
}

QWidget* empty(const QString& text, double height)
{
    auto* e = new MgrEmpty(text, height);
    e->setProperty("text", text);  // read by tests like a label
    return e;
}

// The fraction is the bar's share of the longest bar. Callers divide by a maximum that is at least
// 1, so for amounts of zero or more it stays between 0 and 1.
QWidget* barRow(QWidget* line, double fraction)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(6));
    col->addWidget(line);
    col->addWidget(new MgrBar(fraction, w));
    return new HoverRow(w, true, {});
}

// Adding a row to the layout makes it a child of the new widget, so rows may be built without a
// parent and are deleted with the column. The gap is in design units and is scaled here.
QWidget* column(const QList<QWidget*>& rows, double gap)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(gap));
    for (QWidget* r : rows)
        col->addWidget(r);
    return w;
}

QWidget* cardCaption(const QString& t) { return mgr::label(t.toUpper(), 12, 800, muted(), nullptr, 0.6); }

}  // namespace

namespace dashcards {

QList<QWidget*> kpis(const DashboardCardContext& c)
{
    const Json& o = c.o;
    const Json &k = member(o, "kpi"), &prev = member(o, "prev");
    // Net is not in the reply and is worked out for both periods, with the earlier expenses taken
    // from the top level and not from prev. Sales of 50000 less expenses of 12000 give 38000,
    // compared with 40000 less 10000, which is 30000. Either result can be negative.
    const double net = toD(member(k, "sales")) - toD(member(o, "expense_total"));
    const double prevNet = toD(member(prev, "sales")) - toD(member(o, "prev_expense"));
    return {
        kpi(c, QStringLiteral("Total Sales"), inr(member(k, "sales")), toD(member(k, "sales")),
            toD(member(prev, "sales")),
            QString::fromUtf8("Tax %1 · Discount %2").arg(inr0(member(k, "tax")), inr0(member(k, "discount"))),
            QStringLiteral("currency_rupee")),
        kpi(c, QStringLiteral("Orders"), num0(member(k, "orders")), toD(member(k, "orders")),
            toD(member(prev, "orders")), QStringLiteral("Avg bill ") + inr(member(k, "avg")),
            QStringLiteral("receipt_long")),
        kpi(c, QStringLiteral("Collected"), inr(member(k, "paid")), toD(member(k, "paid")), toD(member(prev, "paid")),
            QStringLiteral("Pending ") + inr0(member(k, "due")), QStringLiteral("check_circle_outline")),
        kpi(c, QString::fromUtf8("Net (Sales − Expenses)"), inr(net), net, prevNet,
            QStringLiteral("Expenses ") + inr0(member(o, "expense_total")), QStringLiteral("trending_up")),
    };
}

// The first two amounts cover different spans: the pending figure is the same kpi.due shown under
// Collected, while customer dues run over all time. They are not meant to add up or agree.
QList<QWidget*> minis(const DashboardCardContext& c)
{
    const Json& o = c.o;
    const Json& voided = member(o, "voided");
    return {
        mini(
            QStringLiteral("Pending payments"), inr(at(o, "kpi", "due")), [](const Mgr& m) { return m.amber(); },
            QStringLiteral("hourglass_empty")),
        mini(
            QStringLiteral("Customer dues (all time)"), inr(member(o, "customer_due_total")),
            [](const Mgr& m) { return m.rose(); }, QStringLiteral("menu_book")),
        mini(QStringLiteral("Expenses"), inr(member(o, "expense_total")), ink(), QStringLiteral("payments")),
        mini(
            QStringLiteral("Voided bills"),
            QString::number(toI(member(voided, "count"))) + QString::fromUtf8(" · ") + inr0(member(voided, "amount")),
            [](const Mgr& m) { return m.red(); }, QStringLiteral("block")),
    };
}

QWidget* trendCard(const DashboardCardContext& c)
{
    // Labels, amounts and order counts are separate lists matched by position, so none may be
    // filtered or sorted alone. Orders are read as whole numbers.
    const Json& trend = member(c.o, "trend");
    QList<qint64> orders;
    for (const Json& v : listOf(trend, "orders"))
        orders << toI(v);
    auto* chart = new TrendChart(texts(member(trend, "labels")), doubles(member(trend, "amount")), orders);
    // The place name is the key under which the next rebuild finds this chart's last frame. It
    // must stay the same between rebuilds and differ from the other charts' names.
    chart->motion()->remember(c.charts, QStringLiteral("trend"));
    return card(QStringLiteral("show_chart"), QStringLiteral("Sales trend"),
                dash::trendSubtitle(dash::isTrue(member(c.o, "trend_monthly")), toI(at(c.o, "range", "days"))),
                fixedHeight(chart, 290));
}

QWidget* productPieCard(const DashboardCardContext& c)
{
    const Json& pie = member(c.o, "pie");
    const QString subtitle = dash::productPieSubtitle(toI(member(pie, "count")), textOf(member(pie, "share")));
    // One name serves as object name, hidden-slice key and frame key, so the empty branch must
    // clear exactly the name the chart branch uses.
    const QString place = QStringLiteral("productDoughnut");
    if (listOf(pie, "amount").empty())
        forget(c, place);
    // The conditional builds only the branch it picks. With no amounts, no doughnut is created, so
    // nothing is registered again under the place just cleared.
    QWidget* body = listOf(pie, "amount").empty()
        ? empty(QStringLiteral("No products sold in this period."), 160)
        : fixedHeight(doughnut(c, place, texts(member(pie, "labels")), doubles(member(pie, "amount")), 0.55), 290);
    return card(QStringLiteral("pie_chart"), QStringLiteral("Product sales"), subtitle, body);
}

QWidget* orderTypesCard(const DashboardCardContext& c)
{
    const Json& types = listOf(c.o, "order_types");
    QWidget* body;
    if (types.empty()) {
        body = empty(QStringLiteral("No orders yet."), 230);
    } else {
        // Starting at 1 avoids dividing by zero when every amount is 0. Amounts of 600 and 300
        // give bars of 1 and 0.5; amounts that are all 0 give empty bars.
        double most = 1;
        for (const Json& t : types)
            most = std::max(most, toD(member(t, "amount")));
        QList<QWidget*> rows;
        for (const Json& t : types) {
            auto* line = new QWidget;
            auto* l = new QHBoxLayout(line);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(dpi(10));
            const QString type = textOf(member(t, "type"));
            l->addWidget(tinyIcon(dash::orderTypeIcon(type)));
            l->addWidget(text(type, 13.5, 800, {}, line, true), 1);
            l->addWidget(rightNum(inr0(member(t, "amount")), textOf(member(t, "orders")) + QStringLiteral(" orders")));
            rows << barRow(line, toD(member(t, "amount")) / most);
        }
        body = column(rows, 10);
    }
    return card(QStringLiteral("restaurant"), QStringLiteral("Order types"),
                QStringLiteral("Where the orders came from"), body);
}

QWidget* methodsCard(const DashboardCardContext& c)
{
    const Json& methods = member(c.o, "methods");
    QWidget* body;
    // Methods come as an object of name to amount, not as parallel lists. The type is checked
    // first so that a null or an array takes the empty branch and never reaches items().
    if (!methods.is_object() || methods.empty()) {
        forget(c, QStringLiteral("methodsDoughnut"));
        // The message is held to the same 230 height as the chart, so the card does not change
        // height when payments appear.
        body = fixedHeight(empty(QStringLiteral("No payments collected in this period."), 160), 230);
    } else {
        QStringList labels;
        QList<double> values;
        // Name and amount are appended in the same step, which keeps slice i of the two lists
        // about the same method.
        for (const auto& [k, v] : methods.items()) {
            labels << QString::fromStdString(k);
            values << toD(v);
        }
        body = fixedHeight(doughnut(c, QStringLiteral("methodsDoughnut"), labels, values, 0.62), 230);
    }
    return card(QStringLiteral("credit_card"), QStringLiteral("Payment methods"),
                QStringLiteral("Money actually collected"), body);
}

QWidget* hoursCard(const DashboardCardContext& c)
{
    const Json& hours = member(c.o, "hours");
    auto* chart = new HoursBarChart(texts(member(hours, "labels")), doubles(member(hours, "amount")));
    chart->motion()->remember(c.charts, QStringLiteral("hours"));
    return card(QStringLiteral("schedule"), QStringLiteral("Busy hours"), QStringLiteral("Sales by hour of day"),
                fixedHeight(chart, 230));
}

QWidget* billedByCard(const DashboardCardContext& c)
{
    // Rows keep the order of the reply. The large figure is what was billed, and the small line
    // sets the number of bills and the amount collected beside it.
    const Json& list = listOf(c.o, "billed_by");
    QList<QWidget*> rows;
    for (const Json& b : list)
        rows << row(avatarName(textOf(member(b, "name"))),
                    rightNum(inr(member(b, "amount")),
                             textOf(member(b, "bills")) + QString::fromUtf8(" bills · collected ") +
                                 inr0(member(b, "collected"))));
    return card(QStringLiteral("badge"), QStringLiteral("Bills generated by"),
                QStringLiteral("Staff who billed and collected"),
                rows.isEmpty() ? empty(QStringLiteral("No bills in this period."), 160) : listGap(rows));
}

QWidget* takenByCard(const DashboardCardContext& c)
{
    const Json& list = listOf(c.o, "taken_by");
    QList<QWidget*> rows;
    // The empty second argument leaves out the extra text that the customer dues rows use for a
    // mobile number. The colour pair sets these avatars apart from those of the billing staff.
    for (const Json& b : list)
        rows << row(avatarName(textOf(member(b, "name")), {}, std::make_pair(0xFF7C3AEDu, 0xFFA78BFAu)),
                    rightNum(inr(member(b, "amount")), textOf(member(b, "orders")) + QStringLiteral(" orders")));
    return card(QStringLiteral("assignment_ind"), QStringLiteral("Orders taken by"),
                QStringLiteral("Captain / waiter who took the order"),
                rows.isEmpty() ? empty(QStringLiteral("No order-taker recorded in this period."), 160) : listGap(rows));
}

QWidget* topProductsCard(const DashboardCardContext& c)
{
    const Json& list = listOf(c.o, "top_products");
    // The maximum is taken over the whole list before any row is built, so the bars are right even
    // if the first product is not the largest. It starts at 1 for the same reason as in the order
    // types card.
    double most = 1;
    for (const Json& t : list)
        most = std::max(most, toD(member(t, "amount")));
    QList<QWidget*> rows;
    int n = 0;
    for (const Json& t : list) {
        auto* line = new QWidget;
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(dpi(6));
        // The number is just the place in the reply's list, since nothing is sorted here; the
        // reply must already be in rank order. The fixed width lines up the names after 9 and 10.
        auto* pos = text(QString::number(++n), 13, 800, muted(), line);
        pos->setFixedWidth(dpi(22));
        l->addWidget(pos);
        l->addWidget(text(textOf(member(t, "name")), 13.5, 800, {}, line, true), 1);
        l->addWidget(
            rightNum(inr0(member(t, "amount")), dash::qtyShort(toD(member(t, "qty"))) + QStringLiteral(" sold")));
        rows << barRow(line, toD(member(t, "amount")) / most);
    }
    return card(QStringLiteral("emoji_events"), QStringLiteral("Top products"),
                QStringLiteral("Best sellers by sales value"),
                rows.isEmpty() ? empty(QStringLiteral("No products sold in this period."), 160) : column(rows, 10));
}

// Stacks two lists in one body: unpaid bills of the period, then customers with a balance. Each
// has its own empty message, so one can be empty while the other shows rows.
QWidget* pendingCard(const DashboardCardContext& c)
{
    const Json& o = c.o;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QWidget*> rows;
    for (const Json& b : listOf(o, "unpaid_bills")) {
        auto* left = text(textOf(member(b, "customer")) + QString::fromUtf8(" · ") + textOf(member(b, "invoice")), 13.5,
                          700, {}, nullptr, true);
        // The id and the callback are copied into the click handler because it runs after this
        // function has returned, when the loop's references and the context may no longer exist.
        // An unset callback makes the click do nothing.
        const qint64 id = dash::saleId(member(b, "id"));
        auto view = c.viewBill;
        rows << row(left,
                    rightNum(inr(member(b, "due")),
                             QStringLiteral("of ") + inr0(member(b, "total")) + QString::fromUtf8(" · ") +
                                 textOf(member(b, "date")),
                             [](const Mgr& m) { return m.amber(); }),
                    new OutlineButton(QStringLiteral("View"), [view, id] {
                        if (view)
                            view(id);
                    }));
    }
    col->addWidget(rows.isEmpty() ? empty(QStringLiteral("No pending payments in this period."), 120) : listGap(rows));
    col->addSpacing(dpi(18));
    auto* head = new QHBoxLayout;
    head->setSpacing(dpi(10));
    head->addWidget(new MgrIconBox(QStringLiteral("contacts"), 30, true, body));
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    words->addWidget(mgr::label(QStringLiteral("Customers who owe you"), 14.5, 800, ink(), body));
    // Count and total are the reply's own figures, not sums of the rows listed below.
    words->addWidget(mgr::label(textOf(member(o, "customer_due_count")) + QString::fromUtf8(" customers · ") +
                                    inr(member(o, "customer_due_total")) + QStringLiteral(" in total"),
                                12.5, 400, muted(), body));
    head->addLayout(words, 1);
    col->addLayout(head);
    col->addSpacing(dpi(10));
    QList<QWidget*> dues;
    for (const Json& d : listOf(o, "customer_dues")) {
        const Json& name = member(d, "name");
        const Json& limit = member(d, "credit_limit");
        // A null name becomes a question mark. The limit line appears only for a limit above 0, so
        // null and 0 both leave it blank, while 5000 is shown.
        dues << row(avatarName(name.is_null() ? QStringLiteral("?") : textOf(name), textOf(member(d, "mobile")),
                               std::make_pair(0xFFE11D48u, 0xFFFB7185u)),
                    rightNum(inr(member(d, "balance")),
                             !limit.is_null() && toD(limit) > 0 ? QStringLiteral("limit ") + inr0(limit) : QString(),
                             [](const Mgr& m) { return m.rose(); }));
    }
    col->addWidget(dues.isEmpty() ? empty(QStringLiteral("No customer owes you money."), 100) : listGap(dues));
    return card(QStringLiteral("hourglass_empty"), QStringLiteral("Pending payments"),
                QString::fromUtf8("Unpaid bills in this period · ") + inr(at(o, "kpi", "due")), body);
}

// Builds three columns: totals by kind and payment method, a doughnut by account, and the latest
// entries. The width decides how split arranges them.
QWidget* expensesCard(const DashboardCardContext& c)
{
    const Json& o = c.o;
    const Json& byType = member(o, "expense_by_type");
    auto dotRow = [](MgrColour colour, const QString& label, double amount, qint64 count) {
        auto* left = new QWidget;
        auto* l = new QHBoxLayout(left);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(dpi(10));
        auto* dot = new Panel(colour, 3, left);
        dot->setFixedSize(dpi(10), dpi(10));
        l->addWidget(dot);
        l->addWidget(text(label, 13.5, 800, {}, left, true), 1);
        return row(left, rightNum(inr(amount), QString::number(count) + QStringLiteral(" entries")));
    };
    // With no declared return type, the lambda returns a copy of the value, not a reference into
    // the reply. That is cheap here, as each result is a single figure converted at once.
    auto kind = [&](const char* k, const char* field) { return member(member(byType, k), field); };
    // The paid amount is expense_total, the figure the Net tile subtracts, while its count comes
    // from the by-type breakdown. The other two rows take both values from the breakdown.
    QList<QWidget*> summary{
        dotRow([](const Mgr& m) { return m.red(); }, QStringLiteral("Expenses paid"), toD(member(o, "expense_total")),
               toI(kind("expense", "count"))),
        dotRow([](const Mgr& m) { return m.green(); }, QStringLiteral("Cash added to till"),
               toD(kind("cash_in", "amount")), toI(kind("cash_in", "count"))),
        dotRow([](const Mgr& m) { return m.amber(); }, QStringLiteral("Credit entries"), toD(kind("credit", "amount")),
               toI(kind("credit", "count"))),
    };
    const Json& byMethod = member(o, "expense_by_method");
    // Payment methods are added below the three fixed rows, in the order the object gives them. A
    // value that is not an object adds none.
    if (byMethod.is_object())
        for (const auto& [k, v] : byMethod.items()) {
            auto* line = new QWidget;
            auto* l = new QHBoxLayout(line);
            l->setContentsMargins(look::dpMargins(12, 2, 12, 2));
            // Keys are shown in capitals, so "cash" reads CASH, and an empty key reads OTHER.
            const QString key = QString::fromStdString(k).toUpper();
            l->addWidget(mgr::label(QStringLiteral("Paid by ") + (key.isEmpty() ? QStringLiteral("OTHER") : key), 12.5,
                                    400, muted(), line),
                         1);
            l->addWidget(mgr::label(inr0(v), 12.5, 800, ink(), line));
            summary << line;
        }
    QWidget* col1 = listGap(summary);

    const Json& accounts = listOf(o, "expense_by_account");
    QStringList names;
    QList<double> amounts;
    for (const Json& a : accounts) {
        names << textOf(member(a, "name"));
        amounts << toD(member(a, "amount"));
    }
    // Must run whenever the message replaces the doughnut below, under the same place name, so
    // that a later chart does not inherit old hidden slices or an old frame.
    if (accounts.empty())
        forget(c, QStringLiteral("expenseDoughnut"));
    QWidget* col2 = column(
        {cardCaption(QStringLiteral("By expense account")),
         accounts.empty() ? empty(QStringLiteral("No expenses in this period."), 160)
                          : fixedHeight(doughnut(c, QStringLiteral("expenseDoughnut"), names, amounts, 0.62), 230)},
        8);

    QList<QWidget*> latest;
    for (const Json& e : listOf(o, "recent_expenses")) {
        auto* left = new QWidget;
        auto* l = new QVBoxLayout(left);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(dpi(2));
        l->addWidget(text(textOf(member(e, "account")), 13.5, 800, {}, left, true));
        const QString note = textOf(member(e, "note"));
        const Json& by = member(e, "by");
        // The two fallbacks test different things: an empty note becomes a dash, while only a null
        // author becomes Unknown.
        l->addWidget(text((note.isEmpty() ? QString::fromUtf8("—") : note) + QStringLiteral(" · by ") +
                              (by.is_null() ? QStringLiteral("Unknown") : textOf(by)),
                          12, 400, muted(), left, true));
        // Only cash_in counts as money coming in, with a plus and green. Every other type, credit
        // included, gets a minus and red.
        const bool in = textOf(member(e, "type")) == QLatin1String("cash_in");
        latest << row(left,
                      rightNum((in ? QStringLiteral("+") : QString::fromUtf8("−")) + inr0(member(e, "amount")),
                               textOf(member(e, "date")),
                               in ? MgrColour([](const Mgr& m) { return m.green(); })
                                  : MgrColour([](const Mgr& m) { return m.red(); })));
    }
    QWidget* col3 = column({cardCaption(QStringLiteral("Latest entries")),
                            latest.isEmpty() ? empty(QStringLiteral("No entries."), 120) : listGap(latest)},
                           8);
    return card(QStringLiteral("account_balance_wallet"), QStringLiteral("Expenses"),
                QStringLiteral("Money in and out of the till in this period"),
                split(c.width >= 1100, {col1, col2, col3}, c.gap));
}

}  // namespace dashcards
