#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

class CartAdding;
class HeldCarts;
class KitchenOutput;
class LineEditors;
class MasterCarts;
class ResMenuCache;
class PasscodeGuard;
class TableSwap;
class TicketRail;
class MasterDataLoader;
class PeerBroadcast;
class PendingPayments;
class ResCheckout;
class ResPosScreenState;
class ResPrinterSettings;
class TicketCustomers;
class TicketSync;
class QTimer;

// Makes the order screen's state and its features, runs the set-up steps in
// their order and the tear-down with its final push. Lives as long as the
// restaurant home (out of sight it is paused); the ticket store outlives it in
// the shop session.
class ResPosScreenModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;

    explicit ResPosScreenModel(MasterCarts* store = nullptr, ResMenuCache* menu = nullptr, QObject* parent = nullptr);
    // Tear-down (idempotent), then the features.
    ~ResPosScreenModel() override;

    ResPosScreenState& state() { return *_state; }
    TicketSync& sync() { return *_sync; }
    PeerBroadcast& peers() { return *_peers; }
    MasterDataLoader& data() { return *_data; }
    ResCheckout& checkout() { return *_checkout; }
    TicketRail& rail() { return *_rail; }
    PasscodeGuard& guard() { return *_guard; }
    HeldCarts& held() { return *_held; }
    TableSwap& swap() { return *_swap; }
    KitchenOutput& kitchen() { return *_kitchen; }
    ResPrinterSettings& printerSettings() { return *_printerSettings; }
    CartAdding& adding() { return *_adding; }
    LineEditors& editors() { return *_editors; }
    PendingPayments& pending() { return *_pending; }
    TicketCustomers& customers() { return *_customers; }

    void setUp();
    // Stops the timers and the socket; the edits not yet pushed go out once
    // (not awaited).
    void tearDown();

    // Out of sight (another tab of the home, a page over it): the live-cart
    // poll stops, the edits waiting for the debounce go out now (and any made
    // meanwhile at once), and the terminals' messages are no longer heard.
    void pause();
    // Back in sight: what the other tabs wrote meanwhile (ticket customers,
    // pending bills) is read again, the socket opens, and the poll runs at
    // once and then every kPollMs, so the other terminals' changes show.
    void resume();
    bool paused() const { return _paused; }
    // The live-cart poll's timer (made by setUp, every kPollMs while in sight).
    QTimer* pollTimer() const { return _pollTimer; }

private:
    ResPosScreenState* _state;
    TicketSync* _sync;
    PeerBroadcast* _peers;
    MasterDataLoader* _data;
    ResCheckout* _checkout;
    TicketRail* _rail;
    PasscodeGuard* _guard;
    HeldCarts* _held;
    TableSwap* _swap;
    KitchenOutput* _kitchen;
    ResPrinterSettings* _printerSettings;
    CartAdding* _adding;
    LineEditors* _editors;
    PendingPayments* _pending;
    TicketCustomers* _customers;
    QTimer* _pollTimer = nullptr;
    bool _tornDown = false;
    bool _paused = false;
};
