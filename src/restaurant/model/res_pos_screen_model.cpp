/*
 * Builds the order screen's features over one shared state object and takes them as a group
 * through start, hiding, showing and closing. The constructor hands each feature references to the
 * ones it calls, while news going the other way, from ticket sync and the data loader to peers,
 * checkout and held carts, travels over signals. The poll timer is made in setUp, so pause has no
 * effect before that. Once tearDown has run, pause and resume do nothing.
 */
#include "restaurant/model/res_pos_screen_model.h"

#include "restaurant/model/cart_adding.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/line_editors.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_customers.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"

#include <QTimer>

ResPosScreenModel::ResPosScreenModel(MasterCarts* store, ResMenuCache* menu, QObject* parent)
    : QObject(parent), _state(new ResPosScreenState(store, menu, this))
{
    // Each feature is handed the ones it calls, so it is made after them.
    auto& s = *_state;
    _sync = new TicketSync(s, this);
    _peers = new PeerBroadcast(s, *_sync, this);
    _data = new MasterDataLoader(s, *_sync, *_peers, this);
    _guard = new PasscodeGuard(s, *_sync, this);
    _swap = new TableSwap(s, *_sync, this);
    _printerSettings = new ResPrinterSettings(s, this);
    _kitchen = new KitchenOutput(s, *_sync, *_printerSettings, this);
    _pending = new PendingPayments(s, *_kitchen, this);
    _checkout = new ResCheckout(s, *_sync, *_peers, *_guard, *_pending, this);
    _held = new HeldCarts(s, *_sync, *_checkout, this);
    _rail = new TicketRail(s, *_sync, *_peers, *_guard, *_held, this);
    _adding = new CartAdding(s, *_sync, *_guard, *_rail, this);
    _editors = new LineEditors(s, *_sync, *_guard, this);
    _customers = new TicketCustomers(s, *_sync, this);

    // What the lower features tell, the higher ones follow.
    connect(_sync, &TicketSync::ticketsDirtied, _peers, &PeerBroadcast::_broadcastLocalCart);
    connect(_sync, &TicketSync::tableCustomersChanged, _peers, &PeerBroadcast::_broadcastTableCustomers);
    connect(_sync, &TicketSync::pollStarting, _checkout, &ResCheckout::_loadPendingOfflineTables);
    connect(_sync, &TicketSync::offlineUploadDue, _checkout, [this] { _checkout->syncOfflineData(); });
    connect(_sync, &TicketSync::heldCartsRead, _held, &HeldCarts::takeServerList);
    connect(_sync, &TicketSync::serverAnswered, _held, &HeldCarts::sendUnsentIfAny);
    connect(_data, &MasterDataLoader::loading, _checkout, &ResCheckout::_loadPendingOfflineTables);
}

// The features are children of this object, and QObject deletes children only after this body has
// run, so they can still be called here.
ResPosScreenModel::~ResPosScreenModel()
{
    _sync->flushSave();  // an edit made after the tear-down still reaches the disk
    tearDown();
}

void ResPosScreenModel::setUp()
{
    _sync->_loadLocalCarts();
    _held->_loadHeldCarts();
    _sync->_loadTableCustomers();
    _data->_loadCachedMasterData();
    _checkout->_loadPendingOfflineTables();
    _peers->_loadPeerBilledTables();
    _data->_loadCurrentUserName();
    _data->_loadAggregatorChannels();
    _checkout->_loadPendingPayments();
    _data->loadData();
    // Returns a task that is not awaited, so the server's printer list can arrive after setUp has
    // ended.
    _printerSettings->loadPrinterSettings();
    _checkout->syncOfflineData();
    _peers->_initUdpSocket(5);
    // Each call makes a new timer, so setUp is to be called a single time. The first poll comes
    // kPollMs (2000 ms) after the start, not at once.
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(kPollMs);
    connect(_pollTimer, &QTimer::timeout, _sync, [this] { _sync->_pollLiveCarts(); });
    _pollTimer->start();
}

void ResPosScreenModel::pause()
{
    // Without a timer _paused stays false, so resume can rely on _pollTimer being set once it gets
    // past its own check.
    if (_paused || _tornDown || !_pollTimer)
        return;
    _paused = true;
    _pollTimer->stop();
    _sync->setPaused(true);
    _peers->setPaused(true);
}

void ResPosScreenModel::resume()
{
    if (!_paused || _tornDown)
        return;
    _paused = false;
    _sync->setPaused(false);
    _sync->_loadTableCustomers();
    _pending->reload();
    _peers->setPaused(false);
    _pollTimer->start();
    // The restarted timer first fires after a full interval; without this call the other
    // terminals' changes would show two seconds later.
    _sync->_pollLiveCarts();
}

void ResPosScreenModel::tearDown()
{
    if (_tornDown)
        return;
    // Set before the work, so the destructor's later call returns at the check above and does not
    // push the same edits a second time.
    _tornDown = true;
    auto& s = *_state;
    _sync->flushSave();
    if (!s.masterCarts.dirtyTickets.isEmpty())
        TicketSync::finalPush(&s.masterCarts, s.tableCustomers);
    if (_pollTimer)
        _pollTimer->stop();
    _sync->stopDebounce();
    _peers->close();
    _pending->closeOverlay();
    s.mounted = false;
}
