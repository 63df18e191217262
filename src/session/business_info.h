#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

// The JSON form of the shop's details: {name, address, mobile, gst}. A member
// sent as a number is taken as its decimal text.
struct BusinessDetails {
    QString name, address, mobile, gst;

    static BusinessDetails fromJson(const Json& value);
    Json toJson() const;
};

// The identity of the signed-in account's shop, printed in receipt headers and
// shown in titles. Immutable; one current value held process-wide, stored in
// the keys business_name, business_address, business_mobile and business_gst.
class BusinessInfo {
public:
    static constexpr const char* kNameKey = "business_name";
    static constexpr const char* kAddressKey = "business_address";
    static constexpr const char* kMobileKey = "business_mobile";
    static constexpr const char* kGstKey = "business_gst";

    BusinessInfo() = default;
    BusinessInfo(QString shopName, QString address, QString mobileNumber, QString gstNumber);

    const QString& shopName() const { return _shopName; }
    const QString& address() const { return _address; }
    const QString& mobileNumber() const { return _mobileNumber; }
    const QString& gstNumber() const { return _gstNumber; }

    bool hasName() const;
    bool hasAddress() const;
    bool hasMobile() const;
    bool hasGst() const;
    // "Mob: <mobile>" and "GSTIN: <gst>", those present, joined by three blanks.
    QString contactLine() const;
    // The name in upper case, "TAX INVOICE" without one.
    QString headerName() const;
    // The name in upper case, "" without one.
    QString displayName() const;

    BusinessDetails details() const { return {_shopName, _address, _mobileNumber, _gstNumber}; }

    // The current value (empty until load()).
    static const BusinessInfo& current();

    // The four keys as stored (missing = ""), without making them current.
    static BusinessDetails storedDetails();
    // Reads the four keys (missing = "") and makes them current.
    static QCoro::Task<BusinessInfo> load();
    // Writes each value trimmed, in key order; a blank or missing value leaves
    // its stored key untouched. Then load().
    static QCoro::Task<> save(QString shopName = {}, QString address = {}, QString mobileNumber = {},
                              QString gstNumber = {});
    // save() with the members of a BusinessDetails object; any other payload changes nothing.
    static QCoro::Task<> saveFromPayload(Json payload);
    // Removes the four keys; the empty value becomes current.
    static QCoro::Task<> clear();

    // Tests: the empty value becomes current, the store is not touched.
    static void resetForTest();

private:
    QString _shopName, _address, _mobileNumber, _gstNumber;
};
