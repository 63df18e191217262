#include "session/business_info.h"

#include "core/prefs_store.h"
#include "server/reply_text.h"

#include <algorithm>

namespace {

QString stored(const char* key) { return PrefsStore::instance().getString(QLatin1String(key)).value_or(QString()); }

constexpr const char* kBusinessKeys[] = {BusinessInfo::kNameKey, BusinessInfo::kAddressKey, BusinessInfo::kMobileKey,
                                         BusinessInfo::kGstKey};

// Grows whenever one of the four keys changes.
quint64 businessRevision()
{
    quint64 r = 0;
    for (const char* k : kBusinessKeys)
        r = std::max(r, PrefsStore::instance().revisionOf(QLatin1String(k)));
    return r;
}

QString textMember(const Json& obj, const char* key) { return replyText(json::member(obj, key)).value_or(QString()); }

}  // namespace

BusinessDetails BusinessDetails::fromJson(const Json& value)
{
    return {textMember(value, "name"), textMember(value, "address"), textMember(value, "mobile"),
            textMember(value, "gst")};
}

Json BusinessDetails::toJson() const
{
    return Json{{"name", json::toStd(name)},
                {"address", json::toStd(address)},
                {"mobile", json::toStd(mobile)},
                {"gst", json::toStd(gst)}};
}

BusinessInfo::BusinessInfo(QString shopName, QString address, QString mobileNumber, QString gstNumber)
    : _shopName(std::move(shopName)), _address(std::move(address)), _mobileNumber(std::move(mobileNumber)),
      _gstNumber(std::move(gstNumber))
{
}

bool BusinessInfo::hasName() const { return !_shopName.trimmed().isEmpty(); }
bool BusinessInfo::hasAddress() const { return !_address.trimmed().isEmpty(); }
bool BusinessInfo::hasMobile() const { return !_mobileNumber.trimmed().isEmpty(); }
bool BusinessInfo::hasGst() const { return !_gstNumber.trimmed().isEmpty(); }

QString BusinessInfo::contactLine() const
{
    QStringList parts;
    if (hasMobile())
        parts << QStringLiteral("Mob: ") + _mobileNumber.trimmed();
    if (hasGst())
        parts << QStringLiteral("GSTIN: ") + _gstNumber.trimmed();
    return parts.join(QStringLiteral("   "));
}

QString BusinessInfo::headerName() const
{
    return hasName() ? _shopName.trimmed().toUpper() : QStringLiteral("TAX INVOICE");
}

QString BusinessInfo::displayName() const { return hasName() ? _shopName.trimmed().toUpper() : QString(); }

BusinessInfo BusinessInfo::stored()
{
    return BusinessInfo(::stored(kNameKey), ::stored(kAddressKey), ::stored(kMobileKey), ::stored(kGstKey));
}

QCoro::Task<BusinessInfo> BusinessInfo::load() { co_return stored(); }

QCoro::Task<> BusinessInfo::save(QString shopName, QString address, QString mobileNumber, QString gstNumber)
{
    auto& store = PrefsStore::instance();
    const std::pair<const char*, QString> pairs[] = {
        {kNameKey, shopName}, {kAddressKey, address}, {kMobileKey, mobileNumber}, {kGstKey, gstNumber}};
    PrefsStore::Batch batch(store);
    for (const auto& [key, value] : pairs) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            store.setString(QLatin1String(key), trimmed);
    }
    batch.commit();
    co_return;
}

QCoro::Task<> BusinessInfo::saveFromPayload(Json payload)
{
    if (!payload.is_object())
        co_return;
    const BusinessDetails d = BusinessDetails::fromJson(payload);
    co_await save(d.name, d.address, d.mobile, d.gst);
}

QCoro::Task<> BusinessInfo::clear()
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    for (const char* key : {kNameKey, kAddressKey, kMobileKey, kGstKey})
        store.remove(QLatin1String(key));
    batch.commit();
    co_return;
}

ShopBusiness::ShopBusiness() : _revision(businessRevision()), _info(BusinessInfo::stored()) {}

const BusinessInfo& ShopBusiness::info() const
{
    if (const quint64 r = businessRevision(); r != _revision) {
        _revision = r;
        _info = BusinessInfo::stored();
    }
    return _info;
}
