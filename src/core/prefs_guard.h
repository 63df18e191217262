#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>
#include <functional>

class PrefsStore;

// Which keys belong in the preference store: its settings (and the caches
// their classes keep), whose values are bounded, and the records still kept
// there, whatever their size. A rule with neither answer checks nothing.
struct StoreKeyRule {
    std::function<bool(const QString&)> isSetting;
    std::function<bool(const QString&)> isRecord;
    bool checks() const { return isSetting && isRecord; }
};

// Keeps a backup of the preference store's file and repairs the file before
// the store is opened. Never raises an error to its callers.
class PrefsGuard {
public:
    // A store file larger than this is not read at start: it is kept aside
    // (its backup, when valid and small enough, is used instead).
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
    // A setting whose JSON text is larger than this is set aside at start.
    static constexpr qint64 kMaxSettingBytes = qint64(8) * 1024 * 1024;

    // True when it restored the file from the backup or, with no valid
    // backup, kept the damaged file aside so the store starts empty.
    static QCoro::Task<bool> repair();
    // Keeps the store's file aside and deletes its backup.
    static QCoro::Task<> reset();
    // Copies a valid store file to ".bak.tmp", validates the copy and renames
    // it over ".bak", on a worker thread. Returns at once while another backup runs.
    static QCoro::Task<> backupNow();

    // Opens the process's store after repair(): a file that still cannot be
    // opened is reset, and when even then it cannot be read the store runs in
    // memory (every change keeps trying to reach the file). True when the file
    // was repaired or reset. With a rule that checks, what does not belong is
    // then set aside (setAsideStrays).
    static QCoro::Task<bool> openStore(StoreKeyRule rule = {});
    // Moves out of the open store every key the rule knows neither as a setting
    // nor as a record, and every setting whose value is over kMaxSettingBytes,
    // into "<file>.set-aside-<time>" (a JSON object), with a log line per key;
    // answers that file's path ("" when nothing was set aside). When that file
    // cannot be written the keys stay where they are.
    static QString setAsideStrays(PrefsStore& store, const StoreKeyRule& rule);
    // Writes the store when its last write did not reach the file, then backs it up.
    static void flushAndBackUp();
    // Empties the store (a full sign-out); false when the file was not reached.
    static bool clearStore();
    // Whether the store's last write reached the file.
    static bool storePersisted();

    static QString _prefsFile();
    // A non-empty JSON object within the parser's limits.
    static bool _isValid(const QString& file);
    // Renames a damaged `file` to "<file>.<label>-<time>"; its new path, "" when it
    // could not or when `file` is not a regular file (a folder is left where it is).
    static QString _keepAside(const QString& file, const QString& label = QStringLiteral("damaged"));
    // A file over kMaxFileBytes.
    static bool _oversized(const QString& file);

    // Tests: simulate a backup in progress.
    static void setBusyForTest(bool busy);
    static bool isBusy();
};
