#pragma once
#include "core/json.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class ResTableManagementScreenState;

// One open bill dialog of the table board, without widgets: the record it
// was opened on (customer keys written by the picker show in it), its lines,
// the paid field and its typed flag, the action in progress, and the bill
// state it shares with the board (`_paymentMethod`, `_discountPercent`,
// `_selectedCustomer`, `_payChosen`). Figures are the checkout's own.
class TableBill {
public:
    // A free dine-in table with no lines opens no dialog ("Table is empty.").
    static bool opensFor(const Json& record);
    // Opening: the board's bill state is reset ("CASH", 0 %, no customer; a
    // delivery or pickup ticket takes its held customer).
    TableBill(Json record, ResTableManagementScreenState& board);

    Json record;
    QList<ResBillLine> lines;  // the record's cart, priced as it is billed (charged)
    bool special = false, paidOnline = false, deliveryOrPickup = false;
    // What an order merged into this one had paid online (0 when none): the
    // paid field then asks only the rest, the amount collected now.
    double paidOnlinePart = 0;
    QString displayName, displayMobile;
    QString paidText;
    bool typed = false;
    enum Action { None = 0, KotAndBill = 1, CompleteBill = 2 };
    Action action = None;

    QString table() const;
    // The record as the checkout bills it (TableCheckout::chargedRecord).
    Json charged() const;
    BillFigures figures() const;
    // The rebuild rules: the paid field follows the total until typed; paid
    // online sets UPI and the total; no action shows while nothing runs.
    void sync();
    void typePaid(const QString& text);
    void setDiscountText(const QString& text);
    // CASH, UPI or CARD: the table counts as paid until its checkout.
    void choosePayment(const QString& label);
    bool paymentEnabled(const QString& label) const { return !paidOnline || label == QLatin1String("UPI"); }
    // What the checkout is given: the paid text as a number, nothing when empty or not a number.
    std::optional<double> paidAmount() const;
    // Writes a picked customer into the record's customer keys.
    void setRecordCustomer(const Json& customer);

    QString customerTitle() const;
    QString customerSubtitle() const;
    // "Paid online ₹300.00 · due ₹500.00" ("" without a part paid online).
    QString paidPartText() const;
    // The app order's tax note ("" when none).
    QString taxNote() const;

    // Item line texts; the quantity is a whole number (1 when it is none).
    static QString nameText(const ResBillLine& line);    // name, " (variant)" unless plain
    static QString priceText(const ResBillLine& line);   // "@ ₹120.00"
    static QString amountText(const ResBillLine& line);  // "₹240.00"
    static QString rupees(double amount);                // "₹945.00"
    // The app dine-in panel's payment line ("" without `app_dine`).
    QString appDineText() const;

private:
    ResTableManagementScreenState& b;
};

// The picker's server step: the customer created online (typed mobile filled
// in when the reply has none) or, on any other reply, one without an id,
// queued in `offline_customers`. The board's list, the bill's customer and
// the record's keys take it. Nothing for an empty name or mobile.
QCoro::Task<std::optional<Json>> createTableCustomer(ResTableManagementScreenState& board, QString name,
                                                     QString mobile);
