#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class PrefsStore;

// A second copy of the restaurant's offline queues and open carts, kept in
// files of their own so that they survive a damaged preference store and a
// sign-out that clears it:
//  - "offline_vault/live.json" mirrors the signed-in account's keys (every 3 s);
//  - "offline_vault/parked_<16 hex>.json" holds one account's keys between a
//    full sign-out and that account's next password sign-in.
// The queued sales and expenses live in the offline database (ResQueue): a
// full sign-out parks them there under the account, its sign-in brings them
// back; the keys an older version kept them under are still carried here.
// No operation raises an error; a failing step leaves the files as they were.
class OfflineVault {
public:
    // The seven mirrored keys: four queues, then three opaque cart values.
    static const QStringList& queueKeys();
    static const QStringList& cartKeys();
    // Whether the store holds a queue or cart that a cleared store would lose
    // (an empty list or map, or an empty text, holds nothing).
    static bool holdsOfflineData();
    static QString idKeyOf(const QString& queueKey);

    // Writes the live file when its content changed since the last write; the
    // serialising and writing run on a worker thread.
    static QCoro::Task<> flush();
    // Starts (or restarts) the process-wide 3 s mirror and flushes at once.
    static void startMirroring();
    // Before a full sign-out: parks the current account's keys and removes the live file.
    static QCoro::Task<> parkCurrent();
    // After a password sign-in: merges the account's parked files (e-mail first, then name) back.
    static QCoro::Task<> restoreForAccount(const QString& email, const QString& name);
    // After a store repair at start-up: brings the live file back, or parks it
    // when it belongs to another account or nobody is signed in.
    static QCoro::Task<> recoverAfterPrefsRepair(PrefsStore& store);
    // The same for the process's store.
    static QCoro::Task<> recoverAfterPrefsRepair();
    // Number of queued items waiting in parked files and parked in the offline database (carts not counted).
    static QCoro::Task<int> parkedEntryCount();

    // Building blocks, public for tests.
    static std::optional<QString> _dir();
    static std::optional<QString> _file(const QString& name);
    static bool _writeAtomic(const QString& file, const QByteArray& text);
    static QString _identity(const QString& email, const QString& name);
    static QString _parkedName(const QString& identity);
    // The `data` object of the store: every mirrored key that holds text (a
    // key holding another kind is logged and left out).
    static std::optional<Json> _collect(const PrefsStore& store);
    static std::optional<Json> _read(const QString& file);
    static Json _decodeList(const Json& value);
    // JSON text of the items of `first` then `second`, each id kept once (first wins).
    static std::string _union(const QString& key, const Json& first, const Json& second);
    static Json _mergeMaps(const Json& old, const Json& incoming);
    static void _mergeInto(PrefsStore& store, const Json& data);
    static bool _park(const QString& identity, const Json& data);

    static bool _isBusy();
    static void resetForTest();
};
