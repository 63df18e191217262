#pragma once
#include "core/json.h"
#include "core/prefs_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The restaurant's queues of sales and expenses waiting for the upload: rows
// of the money journal (MoneyJournal, the offline database) in the state
// `queued`, kinds res_sale and res_expense, one row per client id (the row's
// offline_id), listed in the order they were first queued. Each write is one
// transaction; memory follows once it landed.
//
// Every row is read through moneylists::damageOf: one that fails is set aside
// in the journal with a log line and never sent. Before any read or write,
// rows found under the preference keys earlier versions kept the queues in
// (`offline_sales`, `offline_expenses`: a till updated in the middle of a
// day, a settings file restored from a copy) move into the journal and the
// key is removed; a row the journal holds already, in whatever state (queued,
// refused, set aside, parked), stays as it is.
//
// A full sign-out parks the queued rows under the account (`parked`, the
// account in the note) so no other account's session sends them; that
// account's next sign-in queues them again in their place. UI thread only:
// the writes run on the database's thread (DatabaseHelper) and memory
// follows on this thread once they landed. The money steps (queue, remove,
// refuse) are awaited; the rare ones (a start, a sign-in or out, a customer's
// id filled in) wait.
class ResQueue {
public:
    enum Kind { Sales, Expenses };
    // The journal's kind of the rows (res_sale, res_expense).
    static QString kindName(Kind kind);
    // The preference key earlier versions kept the queue in.
    static QString oldKey(Kind kind);

    // The queued rows, oldest first.
    static const Json& rows(Kind kind);
    static int count(Kind kind);
    static bool holds(Kind kind, const QString& offlineId);

    // Queues `row` under its offline_id. Queued already: the row is replaced
    // and keeps its place. Refused, set aside, parked or settled: left as it
    // is. False when the journal could not be written (logged).
    static QCoro::Task<bool> enqueue(Kind kind, Json row);
    // The same in the transaction of `batch`'s write (PrefsStore::Batch::alongside):
    // the row lands with the records the step changes there (the end of its
    // in-flight record), or neither does. False when it cannot be queued (no
    // offline id); a damaged row is set aside at once, and true.
    // `landed`, when given, is set once the row landed.
    static bool enqueueAlongside(PrefsStore::Batch& batch, Kind kind, const Json& row,
                                 std::shared_ptr<bool> landed = {});
    // enqueueNew in the transaction of `batch`'s write; answers how many of
    // `rows` the journal does not hold now (the new ones, once it landed).
    static int enqueueNewAlongside(PrefsStore::Batch& batch, Kind kind, const QList<Json>& rows);
    // Replaces the queued rows of `changed` (a customer's id filled in);
    // the others stay. False when not written.
    static bool replace(Kind kind, const QList<Json>& changed);
    // Queues those of `rows` the journal does not hold in any state (what a
    // stopped till left in flight, an old key's rows); answers how many were
    // new, nothing when the journal could not be written.
    static std::optional<int> enqueueNew(Kind kind, const QList<Json>& rows);
    // Removes the queued rows with these ids (the server booked them).
    static QCoro::Task<bool> remove(Kind kind, QSet<QString> offlineIds);
    // A queued row the server refused: refused in the journal with the
    // server's message (MoneyJournal::takeRefusalsToShow), out of the queue.
    static QCoro::Task<bool> refuse(Kind kind, Json row, QString message);

    // Full sign-out: the queued rows become parked under `account`; answers
    // how many (rows still under an old key are parked by the vault's files).
    static int park(const QString& account);
    // That account's sign-in: its parked rows are queued again; answers how many.
    static int unpark(const QString& account);
    static int parkedCount();

    // Moves the rows of the old preference keys into the journal and removes
    // the keys; answers how many rows were new. Cheap when no key is there.
    static int moveOldKeys(PrefsStore& store);
    // Grows whenever a queue changes (rows of an old key moved in included).
    static quint64 revision();
    // Forgets what is held in memory (tests: a new app folder).
    static void resetForTest();
};
