#pragma once
#include <QString>
#include <QtGlobal>

namespace money {

// More than any till bills at once (₹1 lakh crore): a stored amount beyond it
// is damage, not money.
constexpr double kMaxBillable = 1e12;
// An amount a request may carry: a finite number from 0 to kMaxBillable.
bool billable(double rupees);
// What the cashier reads when a bill, a payment or a price is over the limit.
QString overBillLimitText();

// Retail amounts are whole paise and quantities whole thousandths (the steps
// the quantity field allows): sums, steps and line values are worked out on
// those integers, so no float noise reaches a request, a receipt or the queue.
// A value that is not finite counts 0.
qint64 toPaise(double rupees);  // halves away from zero: 0.125 -> 13
constexpr double fromPaise(qint64 paise) { return double(paise) / 100.0; }
// An amount as whole paise, in rupees: 4.799999999999999 -> 4.8.
inline double paise(double rupees) { return fromPaise(toPaise(rupees)); }
qint64 toMilli(double quantity);  // halves away from zero: 0.0005 -> 1
constexpr double fromMilli(qint64 milli) { return double(milli) / 1000.0; }
// A quantity as whole thousandths: 0.14999999999999997 -> 0.15.
inline double milli(double quantity) { return fromMilli(toMilli(quantity)); }
// Price × quantity in whole paise, halves away from zero.
qint64 valuePaise(qint64 pricePaise, qint64 quantityMilli);
// The same in rupees, from a price and a quantity as they stand.
inline double valueOf(double price, double quantity)
{
    return fromPaise(valuePaise(toPaise(price), toMilli(quantity)));
}

// Rounds to `decimals` places, halves away from zero, judged on the value's
// shortest decimal text (so 2.675 -> 2.68 and 0.125 -> 0.13, as a person reads them).
double roundHalfAway(double value, int decimals);
// Fixed text with `decimals` places, rounded as above: 1234.5 -> "1234.50".
QString fixed(double value, int decimals = 2);
// Indian digit grouping of the integer part: 1234567.5 -> "12,34,567.50".
QString indian(double value, int decimals = 2);
// Groups a plain run of digits the Indian way: "1234567" -> "12,34,567".
QString groupIndianDigits(const QString& digits);
// How an amount in rupees is written: the places after the point (two only
// when it is not whole: 5 -> "5", 5.5 -> "5.50"), the grouping of its
// digits, and its sign: "-" or "−" (U+2212) before the symbol, or none (the
// amount without its sign).
enum class Places { Whole, Two, TwoUnlessWhole };
enum class Grouping { Indian, None };
// Sign::MinusAfterSymbol writes "−" after the symbol instead: "₹−200".
enum class Sign { Hyphen, Minus, None, MinusAfterSymbol };
// The one rupee text: "₹" and the amount rounded as `fixed` does, the sign
// before the symbol: -1200 -> "-₹1,200". An amount that is not finite reads ₹0.
QString rupees(double value, Places places = Places::Whole, Grouping grouping = Grouping::Indian,
               Sign sign = Sign::Hyphen);
// "₹" and an amount's text exactly as given, not reformatted (the sales
// history's bill tiles and details show the server's own text; the retail
// cart line its price text). Text that is no believable amount (not a
// finite number from 0 to kMaxBillable: "-1550", "1e18", "NaN", "") shows
// as unbelievableAmountText, never as a number.
QString storedRupees(const QString& storedText);
// An amount's text the till reads as a believable amount (see storedRupees).
bool believableText(const QString& storedText);
// The marker shown in place of an amount the till cannot believe.
QString unbelievableAmountText();

}  // namespace money
