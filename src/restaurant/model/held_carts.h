#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class ResCheckout;
class ResPosScreenState;
class TicketSync;

// A held cart as the held-carts rail shows it and "pos_held_carts" keeps it;
// entries from the server may carry more keys (kept in `extra`).
struct ResHeldCart {
    Json cart = Json::array();
    double discount = 0;
    Json customer;  // null or object
    double total = 0;
    QString table;
    Json extra = Json::object();

    static ResHeldCart fromJson(const Json& j);
    // Keys in the order: cart, discount, customer, total, table, then the others.
    Json toJson() const;
};

// The body of POST /res/hold-cart.
struct HoldCartRequest {
    QString tableName;
    Json cart = Json::array();
    Json customer;  // id, name and mobile are sent, each null without a customer
    double discount = 0;

    Json toJson() const;
};

// Holding the selected ticket, restoring a held cart, and keeping the held
// list in step with the server. A hold or a removal the server has not taken
// yet (it could not be reached) is kept in "pos_unsent_holds" and sent again
// while the poll reaches the server; until the server lists a hold, the
// poll's list does not replace it.
class HeldCarts : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHeld = 5;
    static constexpr const char* kKey = storedkeys::kHeldCarts;
    static constexpr const char* kUnsentKey = "pos_unsent_holds";
    static constexpr int kTimeoutMs = 10000;
    // The held carts as stored: null when none; nothing when their text does not parse.
    static std::optional<Json> storedHolds();

    // Holds go through `sync`; a held cart keeps `checkout`'s discount and total.
    HeldCarts(ResPosScreenState& state, TicketSync& sync, ResCheckout& checkout, QObject* parent = nullptr);

    // The held carts, newest first, as "pos_held_carts" keeps them.
    const Json& heldCarts() const { return _heldCarts; }
    void _loadHeldCarts();
    void _saveHeldCarts();
    QCoro::Task<> _holdCart();
    QCoro::Task<> _restoreCart(int position);

    // The poll's list: the server's held carts, with the local holds it does
    // not list yet (first) and without those whose removal is still to go.
    Json mergeServerList(const Json& serverList);
    // The poll's held carts (normalised): merged, they replace the list when it differs.
    void takeServerList(const Json& serverList);
    // The server answered a poll: what it has not taken goes now.
    void sendUnsentIfAny();
    // Sends what the server has not taken yet: removals, then holds.
    QCoro::Task<> pushUnsent();
    // Deletes the server's held cart of the ticket, now or later.
    QCoro::Task<> deleteOnServer(QString ticket);

    bool hasUnsent() const { return !_unsentHolds.empty() || !_unsentDeletes.isEmpty(); }
    const Json& unsentHolds() const { return _unsentHolds; }
    const QSet<QString>& unsentDeletes() const { return _unsentDeletes; }

    // Item count of a held cart (qty read as whole numbers, others count 1).
    static qint64 itemCount(const Json& held);
    // The customer's name ("Walk-in" without one) and " (mobile)" when set.
    static QString customerText(const Json& held);

Q_SIGNALS:
    // A delivery or pickup ticket needs a customer before it is held.
    void customerSheetWanted();
    // The cart sheet should open on the restored ticket.
    void cartSheetWanted();

private:
    ResHeldCart recordOfSelected() const;
    HoldCartRequest requestOfSelected() const;
    void queueHold(const HoldCartRequest& request);
    void queueDelete(const QString& ticket);
    void loadUnsent();
    void saveUnsent() const;
    // False when the server could not be reached.
    QCoro::Task<bool> sendHold(Json body);

    ResPosScreenState& s;
    TicketSync& _sync;
    ResCheckout& _checkout;
    Json _unsentHolds = Json::array();  // HoldCartRequest bodies, one per ticket, oldest first
    QSet<QString> _unsentDeletes;
    bool _pushing = false;
    bool _again = false;
    Json _heldCarts = Json::array();
};
