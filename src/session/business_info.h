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
// shown in titles. Immutable; stored in the keys business_name,
// business_address, business_mobile and business_gst, which the sign-in
// writes before a session exists. The open session's are its ShopBusiness.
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

    // What the sign-in stored: the four keys (missing = ""). For the code
    // without a session at hand; the session's are ShopBusiness::info().
    static BusinessInfo stored();
    // The same as details only.
    static BusinessDetails storedDetails() { return stored().details(); }
    static QCoro::Task<BusinessInfo> load();
    // Writes each value trimmed, in key order; a blank or missing value leaves
    // its stored key untouched. Then load().
    static QCoro::Task<> save(QString shopName = {}, QString address = {}, QString mobileNumber = {},
                              QString gstNumber = {});
    // save() with the members of a BusinessDetails object; any other payload changes nothing.
    static QCoro::Task<> saveFromPayload(Json payload);
    // Removes the four keys.
    static QCoro::Task<> clear();

private:
    QString _shopName, _address, _mobileNumber, _gstNumber;
};

// The business details of the signed-in shop, a member of the session: what
// the sign-in stored, read when the session is made and again whenever one
// of the four keys changes (loading the retail catalogue saves the server's).
class ShopBusiness {
public:
    ShopBusiness();
    const BusinessInfo& info() const;

private:
    mutable quint64 _revision = 0;
    mutable BusinessInfo _info;
};
