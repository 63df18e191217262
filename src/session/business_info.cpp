/*
 * Keeps the shop's details in four preference keys and in one process-wide copy that current()
 * hands out. load() rebuilds the copy from the store, save() writes the keys and then loads, and
 * clear() empties both. A key changed directly in the store therefore reaches current() only after
 * the next load(). The other methods convert the details to and from JSON or format them for
 * display.
 */
#include "session/business_info.h"

#include "core/prefs_store.h"
#include "server/reply_text.h"

namespace {

struct BusinessState {
    BusinessInfo current;
};

BusinessState& businessInfoState()
{
    static BusinessState s;
    return s;
}

QString stored(const char* key) { return PrefsStore::instance().getString(QLatin1String(key)).value_or(QString()); }

// A member that replyText() cannot turn into text becomes "", which save() later takes as "leave
// the stored value alone".
QString textMember(const Json& obj, const char* key) { return replyText(json::member(obj, key)).value_or(QString()); }

}  // namespace

BusinessDetails BusinessDetails::fromJson(const Json& value)
{
    return {textMember(value, "name"), textMember(value, "address"), textMember(value, "mobile"),
            textMember(value, "gst")};
}

Json BusinessDetails::toJson() const
{
    // All four members are written even when empty, so a reader finds "" and not a missing member.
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

// A value of blanks alone counts as missing, in step with the trimming done by the formatting
// methods below.
bool BusinessInfo::hasName() const { return !_shopName.trimmed().isEmpty(); }
bool BusinessInfo::hasAddress() const { return !_address.trimmed().isEmpty(); }
bool BusinessInfo::hasMobile() const { return !_mobileNumber.trimmed().isEmpty(); }
bool BusinessInfo::hasGst() const { return !_gstNumber.trimmed().isEmpty(); }

QString BusinessInfo::contactLine() const
{
    // A mobile of " 123 " with a blank GST number gives "Mob: 123"; with neither present the line
    // is empty.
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

const BusinessInfo& BusinessInfo::current() { return businessInfoState().current; }

BusinessDetails BusinessInfo::storedDetails()
{
    return {stored(kNameKey), stored(kAddressKey), stored(kMobileKey), stored(kGstKey)};
}

QCoro::Task<BusinessInfo> BusinessInfo::load()
{
    businessInfoState().current =
        BusinessInfo(stored(kNameKey), stored(kAddressKey), stored(kMobileKey), stored(kGstKey));
    // A copy: QCoro's Task moves from a non-const lvalue handed to co_return.
    co_return BusinessInfo(businessInfoState().current);
}

QCoro::Task<> BusinessInfo::save(QString shopName, QString address, QString mobileNumber, QString gstNumber)
{
    auto& store = PrefsStore::instance();
    const std::pair<const char*, QString> pairs[] = {
        {kNameKey, shopName}, {kAddressKey, address}, {kMobileKey, mobileNumber}, {kGstKey, gstNumber}};
    PrefsStore::Batch batch(store);
    for (const auto& [key, value] : pairs) {
        // A name of " Cafe " with an empty mobile stores "Cafe" and keeps the old mobile, so
        // save() cannot erase a value; clear() does that.
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            store.setString(QLatin1String(key), trimmed);
    }
    // Committed before load(), which fills the shared copy from the store and not from the
    // arguments, so the fields skipped above keep their stored values there.
    batch.commit();
    co_await load();
}

QCoro::Task<> BusinessInfo::saveFromPayload(Json payload)
{
    if (!payload.is_object())
        co_return;
    // Absent members arrive in save() as empty texts: a payload holding only a name changes only
    // the name.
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
    // Nothing here calls load(), so without this reset current() would go on giving the removed
    // details.
    businessInfoState().current = BusinessInfo();
    co_return;
}

// Resets the copy in memory alone; the stored keys stay, and a later load() brings them back.
void BusinessInfo::resetForTest() { businessInfoState().current = BusinessInfo(); }
