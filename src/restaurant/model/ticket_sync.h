#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class MasterCarts;
class ResPosScreenState;
class QTimer;

// Keeps the ticket store in step with the preference store and the server:
// local edits are saved, broadcast and pushed 500 ms after the last one; a
// 2 s poll merges the server's live carts and held carts while no local edit
// is on its way. A ticket edited here and not yet accepted by the server is
// never overwritten by a merge, and only one push per ticket is in flight.
class TicketSync : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCustomersKey = storedkeys::kTableCustomers;
    static constexpr int kDebounceMs = 500;
    static constexpr int kSyncingTailMs = 2000;
    // Polls asked for by the other tills' cues start at least this far apart.
    static constexpr qint64 kHintGapMs = 300;

    explicit TicketSync(ResPosScreenState& state, QObject* parent = nullptr);

    void _loadLocalCarts();
    void _loadTableCustomers();

    // After any change of tickets; nothing given: the selected ticket; an
    // empty list marks nothing new. Callers do not wait. The dirty tickets are
    // broadcast at once; the store is written (one write with the unpushed
    // sets) right after the current event, once for all edits made in it, so a
    // tap paints its line first. A kill in that instant loses only those edits.
    void _saveCartAndSync(std::optional<QStringList> tickets = std::nullopt);
    // Runs a save that is still waiting, now (before a push, at tear-down).
    void flushSave();
    bool savePending() const { return _savePending; }
    QCoro::Task<> _pollLiveCarts();
    // Another till told of a change (an unsigned cue): the poll now instead of
    // at its next tick; never two at once: asked while one runs, one more
    // follows it; a burst of cues gives one poll per kHintGapMs.
    void pollSoon();
    // Pushes the dirty tickets at once instead of after the debounce, and
    // waits for the answer (a ticket removal); still one push per ticket.
    QCoro::Task<> pushNow();
    // Paused (the order screen out of sight): what waits for the debounce is
    // pushed now, and each edit after it at once, with no timer left running.
    void setPaused(bool paused);
    // An edit waits for the debounce before its push.
    bool pushWaiting() const;
    // Tear-down: nothing more goes after the debounce.
    void stopDebounce();
    // A poll is running.
    bool polling() const { return _polling; }
    // Each live-tables reply of the poll is handed on (its special orders):
    // the home's new-order alert reads them instead of asking again.
    void setLiveTablesHook(std::function<void(const Json* special)> hook) { _liveTablesHook = std::move(hook); }
    // A push is on its way, or ended less than kSyncingTailMs ago: peer carts keep off the store.
    bool isSyncingCart() const { return _isSyncingCart; }
    // Tickets the server has listed since the screen opened.
    const QSet<QString>& serverTickets() const { return _serverTickets; }
    // The server's record of a ticket (a dine-in or special entry of its live
    // tables) as the poll last read it: its kind, payment and customer; null when not listed.
    const Json& serverRecordOf(const QString& ticket) const;
    // Keeps the records of a live-tables reply (the poll does).
    void keepServerRecords(const Json& liveTables);
    // When the poll last started the upload of the queued sales.
    const std::optional<QDateTime>& lastOfflineSyncAt() const { return _lastOfflineSyncAt; }
    // Tests: a push on its way; the upload started at `when`.
    void setSyncingCartForTest(bool on) { _isSyncingCart = on; }
    void setLastOfflineSyncForTest(const QDateTime& when) { _lastOfflineSyncAt = when; }
    static QString _cartSignature(const Json& lines);
    // The server shows a ticket that had lines here without them: its
    // customer (and the screen's, when selected) goes, with its discount.
    void _partyLeft(const QString& ticket);
    void _setTableCustomer(const QString& ticket, const Json& customer);
    // A billed ticket's customer leaves the stored customers (the table board,
    // which keeps no copy in memory); false when it had none.
    static bool forgetStoredCustomer(const QString& ticket);
    // The tables' customers as stored (a map by ticket; empty when missing or
    // damaged), and keeping the map the screen holds.
    static Json storedTableCustomers();
    // The map as stored: null when none; nothing when its text does not parse.
    static std::optional<Json> storedTableCustomersAsIs();
    static void keepTableCustomers(const Json& map);

    // A ticket's customer as it arrives from outside (another till): null
    // stays null (no customer); an object is taken as the shop's own record
    // of that id from `shopCustomers`; nothing for anyone else.
    static std::optional<Json> shopCustomer(const Json& shopCustomers, const Json& arriving);
    // The customers of the push: every ticket with a customer, as id, name, mobile.
    static Json customersPayload(const Json& tableCustomers);
    // Held carts as the server lists them, completed; nothing when the list
    // is not an array of objects.
    static std::optional<Json> normaliseHeldCarts(const Json& holdCarts, const Json& customers);

    // The first load's merge of the server's live carts; false on a malformed entry.
    bool mergeFirstLoad(const Json& liveCarts);
    // The poll's merge; `changed` tells whether the store changed. False on a malformed entry.
    bool mergePoll(const Json& liveCarts, bool& changed);
    // The customers the server's live tables carry (`dine_in` and `special`
    // records with lines) become the tickets' customers here, the shop's own
    // record when it knows the id, unless an edit here is unpushed. A ticket
    // the server lists without a customer keeps what it has. True when any changed.
    bool adoptServerCustomers(const Json& liveTables);

    // Pushes what is still dirty, once, and waits for the answer (tear-down
    // and sign-out). Tickets the server did not take stay dirty in the store.
    static QCoro::Task<bool> finalPush(QPointer<MasterCarts> store, Json tableCustomers);
    // Pushes `names` as sendMerged does, once the pushes of them on their
    // way ended; false when any was not taken.
    static QCoro::Task<bool> pushTickets(QPointer<MasterCarts> store, QStringList names, Json tableCustomers);
    // Before the session ends (sign-out), after its screens closed: waits for
    // the pushes on their way, then pushes what is still dirty with the stored
    // customers and waits for it. False when an edit did not reach the server:
    // it stays stored (pos_unpushed_tickets) for the next session.
    static QCoro::Task<bool> lastPush(QPointer<MasterCarts> store);

Q_SIGNALS:
    // What the features above this one follow (the screen's model connects them).
    // Tickets were marked for the push (all dirty ones, sorted): the terminals hear of them.
    void ticketsDirtied(const QStringList& dirty);
    // A ticket's customer changed.
    void tableCustomersChanged();
    // A poll begins: the queued sales are read again.
    void pollStarting();
    // The server answered again after an offline spell, or 30 s after the last upload.
    void offlineUploadDue();
    // The poll's held carts, completed (normaliseHeldCarts).
    void heldCartsRead(const Json& held);
    // The poll reached the server (either reply came).
    void serverAnswered();

private:
    QCoro::Task<> _push();
    // The lines recovered bills took (MasterCarts::billedToTake) taken from
    // the server's tickets as they are now; false when those could not be
    // read (the tickets wait for a later push).
    static QCoro::Task<bool> takeBilledFromServer(QPointer<MasterCarts> store);
    // Takes the dirty tickets that have no push on its way (and no billed lines still to take).
    static QStringList takeForPush(MasterCarts& store, QStringList& removals);
    // Marks those of `wanted` with no push on its way as pushing (and their
    // removals as on their way); answers them.
    static QStringList claimForPush(MasterCarts& store, const QStringList& wanted, QStringList& removals);
    // The claimed tickets sent as this till's changes applied to the
    // server's copies read just before (ticketmerge::apply): a ticket left
    // without lines that this till emptied or removed goes as a removal
    // alone, any other as its lines alone. Taken: what was sent is the
    // server's copy now. Not taken (or the copies not read): they stay to push.
    static QCoro::Task<bool> sendMerged(QPointer<MasterCarts> store, QStringList names, QStringList removals,
                                        Json customers);
    static void pushEnded(MasterCarts& store, const QStringList& names, const QStringList& removals, bool ok);
    bool keepsLocal(const QString& ticket) const;
    // What a merge of the server's tickets reads on this till besides the reply.
    std::size_t mergeInputsDigest() const;

    // A poll's reply as last read: the same body again is not read again.
    struct KeptReply {
        QByteArray body;
        std::optional<Json> data;
        const std::optional<Json>& take(ApiService::BodyRead read);
    };

    ResPosScreenState& s;
    KeptReply _pos;
    KeptReply _live;
    // The tickets here as the last merge left them: the same reply over them again is not merged.
    std::optional<std::size_t> _mergedInputs;
    // The debounce, or the push at once while paused.
    void armPush();
    int _armedGeneration = 0;
    bool _paused = false;
    bool _savePending = false;
    QTimer* _pushDebounce = nullptr;
    bool _polling = false;
    bool _pollAgain = false;
    QTimer* _hintTimer = nullptr;
    QElapsedTimer _sinceHintPoll;
    void pollEnded();
    bool _isSyncingCart = false;
    std::function<void(const Json* special)> _liveTablesHook;
    QSet<QString> _serverTickets;
    Json _serverRecords = Json::object();  // ticket name -> its record in the live tables
    std::optional<QDateTime> _lastOfflineSyncAt;
    int _editGeneration = 0;
    QTimer* _saveTimer = nullptr;
};
