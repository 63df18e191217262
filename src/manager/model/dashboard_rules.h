#pragma once
// The business dashboard's rules without widgets: the periods and the
// request for each, the custom range, the load generations, the change
// against the previous period, the card wordings, the bill labels and the
// chart axes.
#include "core/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace dash {

struct Preset {
    const char* key;
    const char* label;
};
// The six preset periods in chip order; "custom" is the seventh chip.
const QList<Preset>& presets();
inline const QString kCustom = QStringLiteral("custom");
inline const QString kToday = QStringLiteral("today");

// Dates are written with English month names ("Sep", never "Sept") and a
// four-digit year, whatever the system locale.
QString monthShort(int month);
QString dayMonth(const QDate& d);      // "3 Mar"
QString dayMonthYear(const QDate& d);  // "9 Mar 2026"

// The arguments of one overview request.
struct Query {
    QString range;
    QString from, to;  // "yyyy-MM-dd", only for a custom period
    QString q;         // as submitted; the client trims it
    int page = 1;
    bool operator==(const Query&) const = default;
};
Query queryFor(const QString& rangeKey, std::optional<QDate> from, std::optional<QDate> to, const QString& q, int page);

// The custom chip's text.
QString customChipLabel(const QString& rangeKey, std::optional<QDate> from, std::optional<QDate> to);
// The range the picker opens with: the remembered one, else the 7 days ending today.
std::pair<QDate, QDate> pickerStart(const QDate& today, std::optional<QDate> from, std::optional<QDate> to);
inline QDate pickerFirst() { return QDate(2020, 1, 1); }

// Which reply may land: every load takes a new generation; only the reply of
// the newest one is applied, and loading ends only with it.
class Loads {
public:
    int start()
    {
        _loading = true;
        return ++_issued;
    }
    // Whether the reply of generation `g` is the newest; if so, loading ends.
    bool finish(int g)
    {
        if (g != _issued)
            return false;
        _loading = false;
        return true;
    }
    bool loading() const { return _loading; }
    int issued() const { return _issued; }

private:
    int _issued = 0;
    bool _loading = false;
};

// Change against the previous period: the pill's text (none when there is
// nothing to compare) and whether it is a rise.
struct Delta {
    std::optional<QString> text;
    bool up = false;
    bool isNew() const { return text && *text == QLatin1String("New"); }
};
Delta delta(double current, double previous);
QString vsPrevious(qint64 days);  // "vs previous 1 day", "vs previous 7 days"

QString trendSubtitle(bool monthly, qint64 days);
QString productPieSubtitle(qint64 count, const QString& share);
// A quantity with no decimals when whole, else with two ("3", "2.50").
QString qtyShort(double q);
QString orderTypeIcon(const QString& type);

// Bills.
QString billTitle(const Json& bill);      // the invoice, or "#" and the id
QString dialogTitle(const Json& detail);  // the invoice, or "Bill #" and the id
QString billMethod(const Json& bill);
enum class Status { voided, due, paid };
struct StatusTag {
    Status status;
    QString text;
};
StatusTag billStatus(const Json& bill);      // "VOIDED", "DUE ₹121", "PAID"
StatusTag detailStatus(const Json& detail);  // "VOIDED", "PENDING ₹120.50", "PAID"
QString itemQty(const Json& item);           // "1.50 kg"
QString noBillsText(const QString& q);
bool isTrue(const Json& v);  // only the JSON value true
// A sale id from a number (truncated) or a numeric text; 0 otherwise.
qint64 saleId(const Json& v);

// Charts.
struct Axis {
    double interval;
    double top;
};
Axis niceAxis(double max);
QString rupee(double v);  // "₹12,34,568"
// Every how many points the trend writes a bottom label at a width.
int trendLabelStep(int n, double width);
// The orders line's axis for the largest order count, and its scale onto the sales axis.
struct OrdersAxis {
    double interval;
    double top;
    double scale;
};
OrdersAxis ordersAxis(double maxOrders, double salesTop);
int hoursLabelStep(int n);
double hoursBarWidth(double width, int n);
QString percentText(double value, double visibleTotal);  // "25.0", "0" when nothing is visible
// Between indexes of all slices and positions among the visible ones.
int realIndex(int k, int count, const QList<int>& hidden);
int visibleIndex(int i, const QList<int>& hidden);

// What a chart draws at one moment. A change of data moves the chart from
// the frame on screen to the new one in a straight line.
//   trend: a = sales, b = order counts on the sales scale, top and interval
//          of the sales axis, step = the orders grid on the sales scale,
//          scale = sales per order;
//   bars: a = amounts, top and interval;
//   doughnut: a = the values (0 for a hidden slice), b = how much thicker
//          each slice is drawn (the touched one).
struct ChartFrame {
    QList<double> a, b;
    double top = 1, interval = 0.2, step = 1, scale = 1;
    bool operator==(const ChartFrame&) const = default;
};
ChartFrame trendFrame(const QList<double>& amounts, const QList<qint64>& orders);
ChartFrame barsFrame(const QList<double>& amounts);
ChartFrame doughnutFrame(const QList<double>& values, const QList<int>& hidden, int touchedReal, double touchedExtra);
// A point that `from` lacks starts at 0; the result has the length of `to`.
ChartFrame lerp(const ChartFrame& from, const ChartFrame& to, double t);

}  // namespace dash
