#pragma once
#include "core/json.h"
#include "core/prefs_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The till's journal of money records kept outside the settings file: a
// table of the offline database (DatabaseHelper's file, WAL, a full sync at
// each commit). Each record is a kind, a client id and a state; writing one
// is one transaction. It holds what the settings file must never bring back
// or send again, whatever repair or merge runs on that file:
// - rows set aside as damaged (never sent, never read again at a start),
// - uploads the server refused (shown to the cashier, never resent),
// - pending bills settled (never shown or settled again), and those being
//   settled (`settling`, written with the sale before its request leaves),
// and the restaurant's queues (ResQueue: `queued`, and `parked` under an
// account between a full sign-out and its next sign-in).
// UI thread only: the writes run on the database's thread (DatabaseHelper),
// the refused and settled states are cached in memory after the first read
// and follow each write once it landed.
class MoneyJournal {
public:
    enum class State { Refused, SetAside, Settled, Queued, Parked, Settling };
    static constexpr const char* kResSale = "res_sale";
    static constexpr const char* kResExpense = "res_expense";
    static constexpr const char* kPendingBill = "pending_bill";

    struct Entry {
        QString kind;
        QString clientId;
        State state = State::Refused;
        Json body;
        QString note;  // why (the server's message, the damage found)
        qint64 at = 0;
    };

    // Writes the record of (kind, clientId), replacing an earlier state of
    // it; false when the journal could not be written (the reason is logged).
    // A money step awaits it; put waits for it (the rare steps: a repair, a start).
    static QCoro::Task<bool> write(QString kind, QString clientId, State state, Json body, QString note = QString());
    // The same, in the transaction of `batch`'s write (PrefsStore::Batch::alongside):
    // it lands with the till's records the step changes there, or neither does.
    static void writeAlongside(PrefsStore::Batch& batch, const QString& kind, const QString& clientId, State state,
                               const Json& body, const QString& note = QString());
    static bool put(const QString& kind, const QString& clientId, State state, const Json& body,
                    const QString& note = QString());
    static QList<Entry> entries(State state, const QString& kind = QString());
    // The same; nothing when the journal could not be read (logged).
    static std::optional<QList<Entry>> tryEntries(State state, const QString& kind = QString());
    static std::optional<Entry> find(const QString& kind, const QString& clientId);
    // Deletes the record of (kind, clientId) while it is in `state`; false
    // when the journal could not be written (logged).
    static QCoro::Task<bool> erase(QString kind, QString clientId, State state);
    // The client ids of `kind` in `state` (cached; empty when the journal cannot be read).
    static QSet<QString> idsIn(const QString& kind, State state);
    // The offline ids of the sales of the settled pending bills.
    static QSet<QString> settledBillSales();
    // The settled pending bills as they were settled, by client id (cached),
    // and a number that grows whenever that set changes.
    static const QHash<QString, Json>& settledBills();
    static quint64 settledRevision();

    // Damaged rows set aside from the list `key`: kept under a fresh label
    // "<key>_damaged_<epoch ms>", which is answered. When the journal cannot
    // be written they stay in the settings file under that label instead.
    static QString setAside(PrefsStore& store, const QString& key, const Json& value, const QString& why);
    // What was set aside under `label` (null when nothing).
    static Json setAsideValue(const QString& label);
    // Moves what earlier versions set aside inside the settings file
    // ("<list>_damaged_<epoch ms>" keys) into the journal, once; answers how many keys moved.
    static int moveSetAsideKeys(PrefsStore& store);

    // The server's messages for the refused records of `kind` written in this
    // process and not shown yet, oldest first; taking them marks them shown.
    static QStringList takeRefusalsToShow(const QString& kind);

    static QString nameOf(State state);
    // Forgets the cache (tests: a new app folder).
    static void resetForTest();
};
