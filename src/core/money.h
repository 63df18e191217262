#pragma once
#include <QString>

namespace money {

// More than any till bills at once (₹1 lakh crore): a stored amount beyond it
// is damage, not money.
constexpr double kMaxBillable = 1e12;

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
// cart line its price text).
QString storedRupees(const QString& storedText);

}  // namespace money
