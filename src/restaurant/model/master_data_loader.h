#pragma once
#include "core/json.h"
#include "restaurant/model/restaurant_store_keys.h"

#include <QCoro/QCoroTask>
#include <QObject>

class ResMenuCache;
class ResPosScreenState;
class PeerBroadcast;
class TicketSync;

// The order screen's master data: the cached copy first, then one load from
// the server (products, tables, customers, tax, business and the live carts
// of all terminals), the enabled aggregator channels and the user's name.
class MasterDataLoader : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kProducts = mastercache::kProducts;
    static constexpr const char* kTables = mastercache::kTables;
    static constexpr const char* kCustomers = mastercache::kCustomers;
    static constexpr const char* kTax = mastercache::kTax;
    static constexpr const char* kBusiness = mastercache::kBusiness;

    MasterDataLoader(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, QObject* parent = nullptr);

    QCoro::Task<> loadData();
    void _cacheMasterData();
    // The customer list after a creation or an upload, kept where the offline load reads it.
    static void cacheCustomers(ResMenuCache& cache, const Json& customers);
    void _loadCachedMasterData();
    QCoro::Task<> _loadAggregatorChannels();
    void _loadCurrentUserName();

    // Applies a pos-data reply; false when a value has the wrong kind.
    bool applyReply(const Json& data);

Q_SIGNALS:
    // A load from the server begins: the queued sales are read first.
    void loading();

private:
    ResPosScreenState& s;
    TicketSync& _sync;
    PeerBroadcast& _peers;
};
