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
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"

#include <QTimer>

ResPosScreenModel::ResPosScreenModel(MasterCarts* store, QObject* parent)
    : QObject(parent), _state(new ResPosScreenState(store, this))
{
    _sync = new TicketSync(*_state, this);
    _peers = new PeerBroadcast(*_state, this);
    _data = new MasterDataLoader(*_state, this);
    _checkout = new ResCheckout(*_state, this);
    _rail = new TicketRail(*_state, this);
    _guard = new PasscodeGuard(*_state, this);
    _held = new HeldCarts(*_state, this);
    _swap = new TableSwap(*_state, this);
    _kitchen = new KitchenOutput(*_state, this);
    _printerSettings = new ResPrinterSettings(*_state, this);
    _state->sync = _sync;
    _state->peers = _peers;
    _state->data = _data;
    _state->checkoutFlow = _checkout;
    _state->rail = _rail;
    _state->guard = _guard;
    _state->held = _held;
    _state->swap = _swap;
    _state->kitchen = _kitchen;
    _state->printerSettings = _printerSettings;
    _adding = new CartAdding(*_state, this);
    _editors = new LineEditors(*_state, this);
    _state->adding = _adding;
    _state->editors = _editors;
    _pending = new PendingPayments(*_state, this);
    _state->pending = _pending;
    _state->flashTimer = new QTimer(_state);
    _state->flashTimer->setSingleShot(true);
}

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
    _printerSettings->loadPrinterSettings();
    _checkout->syncOfflineData();
    _peers->_initUdpSocket(5);
    _state->pollTimer = new QTimer(_state);
    _state->pollTimer->setInterval(kPollMs);
    connect(_state->pollTimer, &QTimer::timeout, _sync, [this] { _sync->_pollLiveCarts(); });
    _state->pollTimer->start();
}

void ResPosScreenModel::pause()
{
    if (_paused || _tornDown || !_state->pollTimer)
        return;
    _paused = true;
    _state->pollTimer->stop();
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
    _state->pollTimer->start();
    _sync->_pollLiveCarts();
}

void ResPosScreenModel::tearDown()
{
    if (_tornDown)
        return;
    _tornDown = true;
    auto& s = *_state;
    _sync->flushSave();
    if (!s.dirtyTickets.isEmpty())
        TicketSync::finalPush(&s.masterCarts, s.tableCustomers);
    if (s.pollTimer)
        s.pollTimer->stop();
    if (s.pushDebounce)
        s.pushDebounce->stop();
    if (s.flashTimer)
        s.flashTimer->stop();
    _peers->close();
    s.pendingOverlay = false;
    s.mounted = false;
}
