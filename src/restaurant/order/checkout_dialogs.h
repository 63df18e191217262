#pragma once
#include "core/json.h"
#include "restaurant/model/restaurant_checkout.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

// The checkout's small dialogs over the order screen.
namespace checkoutdialogs {
// The amount dialog: title, subtitle, one "₹ " field (digits and "."), an
// optional hint, "CANCEL" and "SAVE". Nothing for cancel, a tap outside or
// text that is not a number.
QCoro::Task<std::optional<double>> askAmount(QWidget* context, QString hint, QString subtitle, QString title,
                                             double initial);
// "Bill already created": true for "YES, CREATE NEW".
QCoro::Task<bool> confirmDuplicateBill(QWidget* context, RestaurantCheckout::Duplicate why);
// "SUSPICIOUS CUSTOMER" with the name, mobile and note; one button.
QCoro::Task<> warnSuspicious(QWidget* context, Json customer, QString note);
// The field's first text: 2 decimals when fractional, none when whole, empty when <= 0.
QString amountText(double v);
}  // namespace checkoutdialogs
