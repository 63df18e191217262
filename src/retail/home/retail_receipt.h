#pragma once
#include "core/json.h"
#include "core/product_units.h"
#include "printing/paper_size.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class BusinessInfo;

// The receipt of one sale of the retail home's list (a server sale record,
// or a pending row with is_offline true): the texts of its lines and the
// receipt PDF on the bill printer's roll. No widgets here.
class RetailReceipt {
public:
    // Line values.
    static QString lineName(const Json& line);
    static double lineTotal(const Json& line);
    // The raw unit type and unit weight: the product map's, else the line's
    // ("" and 1 when neither has one).
    static Json unitTypeOf(const Json& line);
    static Json unitWeightOf(const Json& line);
    static SaleMode saleModeOf(const Json& line);
    static QString saleQtyLabel(const Json& line);
    // "@ 40.00 / Kg"
    static QString saleRateLabel(const Json& line);

    // Sale values.
    static bool isPending(const Json& sale);
    static QString customerName(const Json& sale);
    static QString customerMobile(const Json& sale);
    static QString customerAddress(const Json& sale);
    // Mobile and address, the empty ones left out, joined by "  ·  ".
    static QString customerSubline(const Json& sale);
    static QString invoiceText(const Json& sale);
    // "Pending Sync" for a pending sale, else the time of created_at.
    static QString timeText(const Json& sale);
    // "02:05 PM" in local time; characters 11 to 15 of a text that does not
    // read as a date and time; "" for nothing.
    static QString formatTime(const Json& createdAt);
    static double totalAmount(const Json& sale);
    static double discount(const Json& sale);
    // What was received and how: paid_amount under payment_method in
    // capitals; a sale without a method is a credit sale ("CREDIT").
    static QString paidMethodLabel(const Json& sale);
    static double paidAmount(const Json& sale);

    static QString jobName(const Json& sale);
    // "Receipt_<invoice>.pdf" with only safe characters.
    static QString shareFileName(const Json& sale);

    // The receipt PDF on `paper` (the bill printer's roll and margins when
    // not given), headed by the shop's details `shop`.
    static QCoro::Task<QByteArray> _generateReceiptPdf(Json sale, BusinessInfo shop,
                                                       std::optional<PaperSize> paper = std::nullopt);
    static QByteArray buildPdf(const Json& sale, const PaperSize& paper, const BusinessInfo& shop);
};
