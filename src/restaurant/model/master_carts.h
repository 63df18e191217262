#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_map>

class PeerLink;

// The restaurant ticket store: ticket name to its array of cart lines, in the
// insertion order of the names, kept whole in the preference key
// pos_master_carts as JSON text. The order screen and the table board share
// one store per shop session. Tickets edited here and not yet accepted by the
// server (`dirtyTickets`, `removedTickets`) are kept in pos_unpushed_tickets,
// so a failed push survives a restart and no server merge can wipe them.
// Every line carries its identity (cart::lineIdOf). For each ticket changed
// here since, the store keeps the server's copy it last took in (`seenOf`,
// kept with the unpushed sets): a push sends this till's changes from it
// applied to the server's copy as it is then (ticketmerge::apply).
// Each store has its peer link (what the terminals tell each other about its
// tickets), made with it and destroyed with it.
class MasterCarts : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = storedkeys::kMasterCarts;
    static constexpr const char* kUnpushedKey = storedkeys::kUnpushedTickets;
    // The client id of the bill open on each ticket at this till, kept beside
    // the tickets and never pushed (RestaurantCheckout::billIdOf).
    static constexpr const char* kBillIdsKey = storedkeys::kTicketBillIds;

    explicit MasterCarts(QObject* parent = nullptr);
    ~MasterCarts() override;

    PeerLink& peerLink() const { return *_peerLink; }

    // Every ticket: name to its lines.
    const Json& tickets() const { return _tickets; }
    // Puts `all` (ticket name to lines) in place of every ticket.
    void assign(Json all);
    QSet<QString> dirtyTickets;
    QSet<QString> removedTickets;
    // Lines a bill recovered by an older version took from a ticket (ticket
    // name to lines), kept with the unpushed sets: the next push takes them
    // from the server's copy as it is then, so another terminal's new lines
    // on that ticket stay. Its tickets are pushed only after that (TicketSync).
    Json billedToTake = Json::object();
    void addBilledToTake(const QString& ticket, const Json& lines);
    // The queued sales the server refused whose lines went back on their
    // tickets (salerecovery::returnRefusedSales), kept with the unpushed
    // sets; not known until read or first filled.
    std::optional<QSet<QString>> refusedReturned;
    // Tickets (and removals) whose push is on its way: at most one per ticket.
    QSet<QString> pushing;
    QSet<QString> removalsPushing;

    // The ticket's bill id (empty when none). A ticket emptied or removed
    // loses it; save() writes the ids with the tickets.
    QString billIdOf(const QString& ticket) const;
    void setBillId(const QString& ticket, const QString& id);
    void dropBillId(const QString& ticket);
    // The ids in memory at once, on disk with the store's next write.
    void saveBillIdsSoon() const;

    bool contains(const QString& ticket) const;
    // The ticket's lines; a shared empty array when the store lacks it.
    const Json& linesOf(const QString& ticket) const;
    bool hasLines(const QString& ticket) const;
    // An edit made here (lines without an identity get a fresh one).
    void set(const QString& ticket, Json lines);
    // Sets the ticket's lines and hands back those it held (null when it had
    // none). `linesText`, when given, is the lines' JSON text, made elsewhere.
    Json exchange(const QString& ticket, Json lines, std::string linesText = {});
    void remove(const QString& ticket);
    // The server's copy of the ticket taken in (a poll, a peer's copy): its
    // lines without an identity get derived ones, and it is what this till
    // has seen. `linesText`, when given, is the lines' JSON text as received.
    // Hands back the lines it held (null when none).
    Json takeServerCopy(const QString& ticket, Json lines, std::string linesText = {});
    // The server no longer lists the ticket: it goes, seen so.
    void dropServerCopy(const QString& ticket);
    // The server's copy this till last took in: the ticket's lines when
    // nothing changed here since ([] for a ticket the server never had);
    // null when not known (an edit an older version left unpushed).
    Json seenOf(const QString& ticket) const;
    // What the server holds of the ticket is not known here (an order whose
    // lines the server keeps in its record, not in its live carts): the next
    // push adds what the server lacks and removes nothing.
    void seenUnknown(const QString& ticket) { _seen[json::toStd(ticket)] = Json(); }
    // Whether the ticket changed here since its server copy was taken in.
    bool changedSinceSeen(const QString& ticket) const { return _seen.contains(json::toStd(ticket)); }
    // A push of `sent` (the ticket's lines when it was made) was taken as
    // `result`: that is the server's copy now. The ticket becomes `result`,
    // with the edits made here since `sent` applied to it; a ticket removed
    // here stays removed when `result` is empty.
    void pushTaken(const QString& ticket, const Json& sent, bool sentPresent, const Json& result);
    QStringList names() const;
    bool isEmpty() const { return _tickets.empty(); }
    // Grows on every change of the tickets: lets a reader skip work when nothing changed.
    quint64 revision() const { return _revision; }
    // The store as JSON text, the same as dumping `tickets()`; only tickets
    // changed since the last call are turned into text again.
    std::string text() const;
    // Whether the ticket's lines are known to have the JSON text `linesText`
    // (false when their text has not been made since they last changed).
    bool hasText(const QString& ticket, const std::string& linesText) const;

    // Merges every array entry of the stored object over memory (other
    // entries are skipped), and the bill ids. False when the key is absent or not an object.
    bool load();
    // Writes the whole store and the bill ids in one write; false when the write did not reach the file.
    bool save() const;
    // A refresh from the server (no edit of this terminal in it): in memory at
    // once, on disk a moment later with the preference store's next write.
    void saveSoon() const;
    // The unpushed sets: written on each change, read at start.
    void saveUnpushed() const;
    // The tickets, the bill ids and the unpushed sets in one write; false when it did not reach the file.
    bool saveWithUnpushed() const;
    void loadUnpushed();
    // Ticket names as text of `tickets` for these names (a missing one as []).
    Json cartsFor(const QStringList& names) const;
    bool pushOnItsWay() const { return !pushing.isEmpty() || !removalsPushing.isEmpty(); }

Q_SIGNALS:
    // The last push on its way ended (taken or not).
    void pushesEnded();

private:
    // The ticket's lines become `lines`; its bill id ends when it is emptied. Hands back the old lines.
    Json replaceLines(const std::string& name, Json lines, std::string linesText);
    void changed(const std::string& name);
    PeerLink* _peerLink;                    // a child: goes with the store
    Json _tickets = Json::object();
    Json _billIds = Json::object();  // ticket name -> id
    // Ticket name -> the server's copy last taken in, for the tickets changed here since.
    Json _seen = Json::object();
    void noteEdit(const std::string& name);
    // Each ticket's name and lines as JSON text, kept between saves.
    struct Piece {
        std::string name, lines;
    };
    mutable std::unordered_map<std::string, Piece> _pieces;
    quint64 _revision = 0;
};
