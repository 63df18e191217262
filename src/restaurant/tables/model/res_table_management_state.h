#pragma once
#include "core/json.h"
#include "restaurant/model/menu_pricing.h"
#include "restaurant/tables/model/prepared_live_tables.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <optional>

class MasterCarts;
class ResMenuCache;
class PeerLink;
class QTimer;

// The table board's state, without widgets: the live dine-in tables and
// special orders (LiveTable maps, in the server's order, reconciled with what
// this terminal knows), their caches, the 2 s poll, the billed notices between
// terminals and the first-seen times. It shares the order screen's ticket
// store, its dirty-ticket rule, the stored peer-billed map, the cart signature
// and the signed peer datagrams. Views rebuild on `changed`.
class ResTableManagementScreenState : public QObject {
    Q_OBJECT
    MasterCarts* _ownStore = nullptr;
    std::unique_ptr<ResMenuCache> _ownMenu;
    ResMenuCache& _menuCache;  // where the menu prices are read

public:
    static constexpr const char* kDineInCacheKey = "pos_dine_in_cache";
    static constexpr const char* kSpecialCacheKey = "pos_special_orders_cache";
    static constexpr const char* kTablesCacheKey = "pos_tables_cache";
    static constexpr const char* kBookedFallbackKey = "table_mgmt_booked_fallback";
    static constexpr const char* kReceivedFallbackKey = "table_mgmt_received_fallback";
    static constexpr int kPollMs = 2000;
    static constexpr int kTickMs = 1000;
    static constexpr int kBindRetryMs = 2000;
    static constexpr int kBilledRepeatMs = 250;

    // `store` is the session's ticket store and `menu` its menu cache; without
    // them the state keeps its own.
    explicit ResTableManagementScreenState(MasterCarts* store = nullptr, ResMenuCache* menu = nullptr,
                                           QObject* parent = nullptr);
    ~ResTableManagementScreenState() override;

    ApiService api;
    bool _isLoading = true;
    bool _isOnline = true;
    bool _markingReady = false;
    Json _dineInTables = Json::array();
    Json _specialOrders = Json::array();
    Json _taxRates;  // null or object
    Json _business;  // null or object
    Json _customers = Json::array();
    Json _selectedCustomer;
    QHash<QString, Json> _heldCustomers;
    Json _heldCarts = Json::array();
    QString _paymentMethod = QStringLiteral("CASH");
    double _discountPercent = 0;
    QSet<QString> _payChosen;
    QTimer* _pollTimer = nullptr;
    QTimer* _tickTimer = nullptr;
    QElapsedTimer _sincePoll;  // since the timer's last poll
    Json _printers = Json::array();
    QHash<QString, QString> _addressCache;
    QHash<QString, QDateTime> _addressAttempts;
    QSet<QString> _seenSpecialIds;
    bool _isFirstLoad = true;
    QHash<QString, QDateTime> _receivedFallback;
    QHash<QString, QDateTime> _bookedFallback;
    QSet<QString> _pendingOfflineTables;
    QSet<QString> _pendingKotSync;
    bool _mutationBusy = false;
    int _mutationGen = 0;
    // What terminals tell each other, one per ticket store (shared with the order
    // screen); the billed marks are its copy, written through it.
    PeerLink& peerLink;
    const QHash<QString, QString>& peerBilledSigs;
    QString _instanceId;
    QString _currentUserName;
    std::optional<QString> _lastPrintError;
    QSet<QString> _kotInFlight;

    MasterCarts& masterCarts;
    // While false (after dispose) late replies change nothing.
    bool mounted = true;
    // Plays the new-order tone (the home's alert service, which keeps the 3 s gap).
    std::function<void()> toneHook;
    // Hands the "special" list of every reply laid over the board to another
    // reader (the home's new-order alerts), so the live tables are asked for
    // once per poll; nullptr for a poll's reply the same as the last one.
    std::function<void(const Json* special)> liveTablesHook;

    // --- What the bill and its checkout read and ask
    bool isOnline() const { return _isOnline; }
    const Json& taxRates() const { return _taxRates; }
    const Json& business() const { return _business; }
    const Json& customers() const { return _customers; }
    const Json& selectedCustomer() const { return _selectedCustomer; }
    double discountPercent() const { return _discountPercent; }
    const QString& currentUserName() const { return _currentUserName; }
    const QString& paymentMethod() const { return _paymentMethod; }
    void setPaymentMethod(const QString& method) { _paymentMethod = method; }
    // The menu this till loaded (the order screen's copy, kept in the menu
    // cache), read when a bill first needs it after each full load: the
    // board's bills price their lines from it (TableCheckout::chargedRecord).
    const MenuPrices& menuPrices();
    // A checkout runs: the board's spinner.
    void setLoading(bool loading) { _isLoading = loading; }
    // A pay button was chosen for the table's bill (paid now, not left pending).
    bool payChosen(const QString& table) const { return _payChosen.contains(table); }
    void choosePay(const QString& table) { _payChosen.insert(table); }
    // Whether one was chosen; the choice goes with the bill.
    bool takePayChoice(const QString& table) { return _payChosen.remove(table); }
    // A sale of the table queued on this terminal: the board keeps it free until it goes up.
    void markQueuedOffline(const QString& table) { _pendingOfflineTables.insert(table); }
    // Billed on this terminal: no kitchen sync waits, the other terminals are told, the mark is kept.
    void billedHere(const QString& table, const Json& lines);
    // The party has gone: the table's stored customer is dropped and the held ones read again.
    void forgetStoredCustomer(const QString& table);

    // --- Start and end
    void initState();
    void dispose();
    // Out of sight (an opaque page over the home, the window minimised) the
    // poll and the 1 s repaint stop; back in sight they start again, with a
    // poll at once when one fell due meanwhile.
    void setShown(bool shown);

    // --- Loading
    QCoro::Task<> loadTables();
    QCoro::Task<> _silentPollTables();
    void _loadLocalFallback();
    void _playPoliteNotification();
    void _loadPrinterSettings();
    QCoro::Task<> _fetchBusinessInfo();
    void _loadCurrentUserName();
    // A kitchen ticket or a swap rewrites tables: loads neither start nor apply.
    int beginMutation();
    void endMutation(int generation);

    // --- First-seen times
    void _persistFallbackTimes(const QString& key, const QHash<QString, QDateTime>& map);
    // The booked and/or received times, in one write.
    void _persistFallbackTimes(bool booked, bool received);
    void _loadFallbackTimes();
    // The booked time of a record: its own time text, else (while busy) the
    // first time this terminal saw it busy; the entry goes when it is free.
    std::optional<QDateTime> bookedTimeOf(const Json& record, bool special);
    // The kitchen time: kot_sent_at, else the first time a sent line was seen.
    std::optional<QDateTime> kotTimeOf(const Json& record, bool special);
    // "KOT SENT • 7:05 PM", "KOT SENT" without a time, "" when nothing was sent.
    QString kotLabel(const Json& record, bool special);
    // Enters and drops the first-seen times of every shown record (saved only
    // when a map changed); views then read them without writing.
    void recordFirstSeenTimes();
    std::optional<QDateTime> shownBookedTime(const Json& record, bool special) const;
    std::optional<QDateTime> shownKotTime(const Json& record, bool special) const;

    // --- Delivery address
    // The trimmed delivery_address, none when empty or "store pickup".
    static std::optional<QString> _storedAddressOf(const Json& record);
    // The address line of a special card, none when it has none; starts a lookup when one is due.
    std::optional<QString> addressLineOf(const Json& record);
    QCoro::Task<> _fetchAddress(QString latitude, QString longitude);

    // --- Reconciliation
    static QString _cartSignature(const Json& lines);
    void _loadPendingOfflineTables();
    // Each takes its list by value (the caller's is not changed; a moved one is not copied).
    Json _suppressPendingOfflineDineIn(Json list) const;
    Json _suppressPendingOfflineSpecial(Json list) const;
    Json _suppressPeerBilledDineIn(Json list);
    Json _suppressPeerBilledSpecial(Json list);
    Json _preservePendingKotSync(Json list, const Json& shown) const;
    QCoro::Task<> _flushPendingKotSync();
    // Parts paid online an earlier run kept in this till's settings move onto
    // their tickets' lines on the server, once; the setting goes when they landed.
    QCoro::Task<> _moveStoredOnlineParts();
    bool _movingStoredParts = false;
    void _loadHeldCustomers();
    Json heldCustomerFor(const Json& record) const;

    // --- Offline upload
    // The queued customers, then the queued sales (the order screen's upload);
    // when sales went up their tables are freed, the board reloads and says
    // "Offline sales synced!". A call while the board's upload runs makes it
    // run once more afterwards; never two at once.
    QCoro::Task<> syncOfflineData();

    // --- Billed notices
    void _initUdpSocket(int retries = 5);
    // One received datagram (tests; the socket's datagrams come through the link).
    void handleDatagram(const QByteArray& bytes);
    void _handlePeerBilled(const Json& message);
    void _broadcastBilled(const QString& table, const Json& lines);
    void _markPeerBilled(const QString& table, const QString& sig);
    void _clearPeerBilled(const QString& table);
    void _persistPeerBilledTables();
    void _loadPeerBilledTables();
    void _cleanupPeerBilled(const Json& dineIn, const Json& special);
    // Tests bind the socket to 127.0.0.1 on a free port instead of the peer port.
    static void setBindAnyPortForTest(bool on);
    int bindAttempts() const;
    QUdpSocket* udpSocket() const;

    void rebuild()
    {
        recordFirstSeenTimes();
        Q_EMIT changed();
    }

    enum class Run { Full, Poll };
    // Lays a live-tables reply over the board (reconciled, cached, and for a
    // poll written into the ticket store); false when its lists are malformed.
    bool applyReply(PreparedLiveTables reply, Run run);
    // The same for a reply's data object, prepared here.
    bool applyReply(Json reply, Run run);

Q_SIGNALS:
    void changed();
    // The 1 s repaint of the waiting times.
    void tick();
    // A floating message of the board (colour as ARGB).
    void notice(const QString& text, quint32 colour);

private:
    QCoro::Task<> load(Run run);
    // The poll's write of the shown carts into the ticket store (unpushed tickets kept).
    // For each shown record, the prepared record it is unchanged from (or null).
    struct Received {
        std::vector<PreparedLiveTables::Record*> dineIn, special;
    };
    void writeTicketStore(const Received& received);
    // The lines priced from the menu (identities derived first) when that
    // changes them; nothing otherwise.
    std::optional<Json> pricedForStore(const Json& lines);
    void saveCaches(const Received& received);
    // Pushes tickets this terminal changed and has not pushed yet.
    QCoro::Task<> pushUnpushed();
    void clearInBoard(const QString& table);
    void observePeerLink();
    // The link goes with the ticket store, which may end (sign-out) before this.
    QPointer<PeerLink> _peerLinkAlive;
    std::optional<QDateTime> firstSeen(QHash<QString, QDateTime>& map, const char* key, const QString& orderKey,
                                       bool needed);

    Json _menu;
    MenuPrices _menuPrices;
    int _menuReads = 0;
    bool _menuCurrent = false;
    // The caches hold the lists as shown (nothing to write when a reply changes nothing).
    bool _cachesCurrent = false;
    // The last reply applied by a load and a digest of what it met (the shown
    // lists, the ticket store, the offline queue, the billed and kitchen marks):
    // a poll whose reply bytes and inputs are both the same is not decoded again.
    QByteArray _appliedBody;
    std::size_t _appliedInputs = 0;
    std::size_t inputsDigest() const;
    quint64 _requestSeq = 0;
    quint64 _appliedSeq = 0;
    bool _syncingOffline = false;
    bool _syncAgain = false;
};
