/*
 * Decides whether a key belongs in the preference store, and on which side: setting or record. Two
 * fixed sets, gathered from the key constants of the classes that own them, give the exact
 * matches; a few prefixes and one marker cover keys whose full text is only known at run time.
 * rule() bundles both tests for start-up. The tests are independent, and a key that matches
 * nothing gets false from both.
 */
#include "app/store_key_rule.h"

#include "core/display_settings.h"
#include "manager/model/stock_settings.h"
#include "offline/cache_fallback.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "offline/retail_journal.h"
#include "offline/stored_keys.h"
#include "printing/kot_settings.h"
#include "printing/printer_settings.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/history_settings.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/restaurant_settings.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/tables/model/paid_online_parts.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "retail/sale/model/retail_sale_settings.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_lock.h"
#include "session/pin_settings.h"

#include <QSet>

namespace {

// Copies the constants into Qt strings, so lookups compare whole keys, case included. A constant
// listed twice takes one place.
QSet<QString> storeKeyRuleSet(std::initializer_list<const char*> keys)
{
    QSet<QString> set;
    for (const char* k : keys)
        set.insert(QString::fromLatin1(k));
    return set;
}

// The set is built on the first call and kept for the life of the process; C++ makes that build
// happen once even when threads race for it. Callers get a reference, so no lookup copies it.
const QSet<QString>& storeKeyRuleSettings()
{
    static const QSet<QString> keys = [] {
        // Sign-in keys, PIN lock counters and cached master lists stand here beside the plain
        // preferences; leaving one out would make isSetting() answer false for it.
        QSet<QString> s = storeKeyRuleSet({
            DisplaySettings::kThemeMode,
            DisplaySettings::kDesktopScheme,
            DisplaySettings::kUiScale,
            DisplaySettings::kLoginSkin,
            PrinterSettings::kUsbPrinterUrl,
            PrinterSettings::kUsbPrinterName,
            PrinterSettings::kPrinterList,
            PrinterSettings::kUsbKotEnabled,
            PrinterSettings::kKotDefaultPrinter,
            PrinterSettings::kUsbPaperMm,
            PrinterSettings::kUsbMargins,
            PrinterSettings::kLanPaperSizes,
            KotSettings::kShowSkuKey,
            KotSettings::kSerialDateKey,
            KotSettings::kSerialNoKey,
            ResPrinterSettings::kKey,
            ResPrinterSettings::kIpKey,
            ResPrinterSettings::kPortKey,
            ResPrinterSettings::kKotIpKey,
            ResPrinterSettings::kKotPortKey,
            SessionKeys::kAuthToken,
            SessionKeys::kLegacyAuthToken,
            SessionKeys::kLegacyToken,
            SessionKeys::kUserName,
            SessionKeys::kLoginAt,
            SessionKeys::kAccountEmail,
            SessionKeys::kUserRole,
            SessionKeys::kRestaurantMode,
            PinLock::kStaffPin.wrongCount,
            PinLock::kStaffPin.lockedUntil,
            PinLock::kStaffPin.lockouts,
            PinLock::kAccountPasscode.wrongCount,
            PinLock::kAccountPasscode.lockedUntil,
            PinLock::kAccountPasscode.lockouts,
            PinSettings::kProfiles,
            PinSettings::kKnownUsers,
            PinSettings::kAdminPinHash,
            BusinessInfo::kNameKey,
            BusinessInfo::kAddressKey,
            BusinessInfo::kMobileKey,
            BusinessInfo::kGstKey,
            RestaurantSettings::kEnabledChannels,
            RestaurantSettings::kProductImages,
            StockSettings::kTab,
            StockSettings::kFilter,
            StockSettings::kSearch,
            RetailSaleSettings::kQuickAmountMemory,
            CacheFallback::kRetailCatalogue,
            CacheFallback::kRetailCatalogueDamaged,
            HistorySettings::kSales,
            HistorySettings::kAggregates,
            HistorySettings::kDay,
            HistorySettings::kAccount,
            HistorySettings::kExpenses,
            mastercache::kProducts,
            mastercache::kTables,
            mastercache::kCustomers,
            mastercache::kTax,
            mastercache::kBusiness,
            ResTableManagementScreenState::kDineInCacheKey,
            ResTableManagementScreenState::kSpecialCacheKey,
            ResTableManagementScreenState::kTablesCacheKey,
            ResTableManagementScreenState::kBookedFallbackKey,
            ResTableManagementScreenState::kReceivedFallbackKey,
        });
        // The menu keys come as a collection of their own, which cannot go in the braced list
        // above, so they are added one by one; hence the lambda that builds the set.
        for (const char* k : CacheFallback::kMenuKeys)
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return keys;
}

// A queue and its in-flight key are listed separately, since the set matches whole keys only.
const QSet<QString>& storeKeyRuleRecords()
{
    static const QSet<QString> keys = storeKeyRuleSet({
        storedkeys::kOfflineSales,
        storedkeys::kOfflineExpenses,
        storedkeys::kOfflineCustomers,
        storedkeys::kPendingPayments,
        storedkeys::kMasterCarts,
        storedkeys::kHeldCarts,
        storedkeys::kTableCustomers,
        storedkeys::kUnpushedTickets,
        MasterCarts::kBillIdsKey,
        HeldCarts::kUnsentKey,
        offlinecustomers::kAsideKey,
        tablekinds::kStoredPartsKey,
        OfflineSalesSync::kInFlightKey,
        expensequeue::kInFlightKey,
        Outbox::kAccountEntriesInFlightKey,
        RetailJournal::kOldSalesKey,
        RetailJournal::kOldPaymentsKey,
        RetailJournal::kOldRecoveredKey,
        PeerLink::kBilledKey,
        PeerLink::kUnconfirmedKey,
    });
    return keys;
}

}  // namespace

// Exact keys are tried first, then the prefixes. A key made of kLastSkuPrefix and an owner's id
// passes by its start, whatever follows, so the owner need not be known here.
bool storekeyrule::isSetting(const QString& key)
{
    if (storeKeyRuleSettings().contains(key))
        return true;
    // Per shop owner: the stock screen's last SKU and units.
    for (const char* prefix : {StockSettings::kLastSkuPrefix, StockSettings::kUnitShopPrefix,
                               StockSettings::kOwnUnitsPrefix})
        if (key.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The marker may stand anywhere in the key: carts_damaged_17 passes without being listed, while
// carts_damaged lacks the last underscore and would need an entry in the set.
bool storekeyrule::isRecord(const QString& key)
{
    // "<list>_damaged_<epoch ms>": what an earlier version set aside, moved to the journal once.
    return storeKeyRuleRecords().contains(key) || key.contains(QLatin1String("_damaged_"));
}

// Both members point to plain functions, so copies of the rule answer alike.
StoreKeyRule storekeyrule::rule() { return StoreKeyRule{&storekeyrule::isSetting, &storekeyrule::isRecord}; }
