#pragma once
#include <QDateTime>
#include <QString>

// The texts of the retail home's insights panel.
namespace insights {

// "-" when x < 0, "₹", then |x| in whole rupees (halves up) with Indian
// grouping: 1234567 -> "₹12,34,567", -1200 -> "-₹1,200", -0.4 -> "-₹0".
QString _money(double x);
// No decimals when whole, else one decimal, halves up on the exact value:
// 12 -> "12", 2.25 -> "2.3", 1234 -> "1234".
QString _num(double x);
// "9–10 AM": the hour and the next on the 12-hour clock, the suffix naming
// the end of the hour (11 -> "11–12 PM", 23 -> "11–12 AM").
QString _hourLabel(int h);
// "9a", "12p", "9p".
QString _hourShort(int h);
// "Just now", "5 min ago", "2 hr 5 min ago", from `t` to Clock::now().
QString _ago(const QDateTime& t);
// "9:05 AM", "12:30 AM", "1:07 PM".
QString timeOfDay(const QDateTime& t);
// A share 0..1 as a whole percentage, halves away from zero.
int percent(double share);

}  // namespace insights
