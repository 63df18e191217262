#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

namespace tablekinds {
// The bill's base of a record: its total, or a cart map's sub_total (0 when
// missing; the total when it is not a number).
double baseOf(const Json& record);
// What a paid-online order was paid before a table's unpaid order was merged
// into it (by a swap), kept per ticket until it is billed; none otherwise.
// Stored as {"paid": amount, "taxed_base": the part of the base that bears
// GST} (a bare amount from an earlier run: the ticket's kind decides the tax).
constexpr const char* kPaidOnlinePartsKey = "table_paid_online_parts";
std::optional<double> paidOnlinePart(const QString& ticket);
void setPaidOnlinePart(const QString& ticket, double amount, std::optional<double> taxedBase = std::nullopt);
// The part of a record's base that bears GST: what its merge kept, else all
// of it, or none when its prices hold the tax.
double taxedBaseOf(const Json& record);
void clearPaidOnlinePart(const QString& ticket);
// A swap: `from` loses its part and `to` takes `paid` (when given) with its
// taxed base, in one write.
void movePaidOnlinePart(const QString& from, const QString& to, std::optional<double> paid, double taxedBase);
// Drops the part of every record the server shows without lines (billed
// elsewhere): a table's name is used again by the next guests.
void dropPaidOnlinePartsOfEmpty(const Json& records);
// What a record was paid online, read once for its bill and its checkout:
// in full (paid online, nothing unpaid merged into it since), or the part
// paid before an unpaid order was merged into it.
struct OnlinePayment {
    bool inFull = false;
    std::optional<double> part;
};
OnlinePayment onlinePaymentOf(const Json& record);
// The tax-inclusive note of an app order ("" when both rates are 0 or it is no app order).
QString appTaxNote(const Json& record, const Json& taxRates, bool receipt);
}  // namespace tablekinds
