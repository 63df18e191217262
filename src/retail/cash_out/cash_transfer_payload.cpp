/*
 * Turns a cash withdrawal into the JSON record that is sent or queued, and turns the day's figures
 * and transfers into text for the screen. make() fills a record and toJson() writes it out; the
 * cash_out functions keep no state and answer missing or unreadable values with 0.0, an empty
 * string or a dash.
 */
#include "retail/cash_out/cash_transfer_payload.h"

#include "core/dates.h"
#include "core/money.h"

#include <QLocale>
#include <QUuid>

CashTransferPayload CashTransferPayload::make(double amount, const QString& remarks)
{
    CashTransferPayload p;
    p.offlineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.amount = amount;
    p.remarks = remarks.trimmed();
    return p;
}

Json CashTransferPayload::toJson() const
{
    Json j = Json::object();
    j["offline_id"] = json::toStd(offlineId);
    j["amount"] = amount;
    j["source"] = json::toStd(source);
    j["remarks"] = json::toStd(remarks);
    j["is_cash_out"] = isCashOut;
    return j;
}

namespace cash_out {

Json zeroStats()
{
    Json j = Json::object();
    j["cash"] = 0.0;
    j["upi"] = 0.0;
    j["card"] = 0.0;
    return j;
}

double figure(const Json& stats, const char* key)
{
    const Json& v = json::member(stats, key);
    if (v.is_null())
        return 0.0;
    return json::toDouble(json::textOf(v)).value_or(0.0);
}

QString formatTime(const QString& createdAt)
{
    const auto at = dates::parseIso(createdAt);
    if (!at)
        return QString();
    // The fixed US English locale keeps the AM/PM marker the same whatever language the system
    // runs in.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at->toLocalTime(), QStringLiteral("hh:mm AP"));
}

QString figureText(double value) { return money::rupees(value, money::Places::Two); }

QString transferAmountText(const Json& transfer)
{
    const Json& v = json::member(transfer, "amount");
    const auto amount = v.is_null() ? std::nullopt : json::toDouble(json::textOf(v));
    // Unlike figure(), an unreadable amount is not shown as zero, so it cannot be mistaken for a
    // real transfer of 0.
    return amount ? QStringLiteral("- ₹") + money::indian(*amount, 2) : QStringLiteral("—");
}

}  // namespace cash_out
