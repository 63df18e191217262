#pragma once
#include "core/json.h"
#include "session/business_info.h"

#include <QString>

// A finished retail sale laid out as plain text for a receipt roll of
// `width` characters (32, 40, 48 or 64), every line ending in "\n". The text
// holds no printer codes: every field from outside passes printableField.
struct RetailSlipInput {
    QString invoice;
    QString customerName;
    Json lines = Json::array();
    QString mobile;
    QString address;
    double total = 0;
    double previousBalance = 0;
    double totalDue = 0;
    double paid = 0;
    double billDiscount = 0;
    int width = 48;
    double change = 0;
    QString method = QStringLiteral("cash");
    BusinessInfo shop;  // the header
};

namespace retail_slip {
QString buildSlipText(const RetailSlipInput& in);
// The item table's columns for a width: ITEM, QTY, AMOUNT.
struct Columns {
    int item, qty, amount;
};
Columns columnsFor(int width);
}  // namespace retail_slip
