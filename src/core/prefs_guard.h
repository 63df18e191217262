#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// Keeps a backup of the preference store's file and repairs the file before
// the store is opened. Never raises an error to its callers.
class PrefsGuard {
public:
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
    // was repaired or reset.
    static QCoro::Task<bool> openStore();
    // Writes the store when its last write did not reach the file, then backs it up.
    static void flushAndBackUp();
    // Empties the store (a full sign-out); false when the file was not reached.
    static bool clearStore();
    // Whether the store's last write reached the file.
    static bool storePersisted();

    static QString _prefsFile();
    // A non-empty JSON object within the parser's limits.
    static bool _isValid(const QString& file);
    // Renames a damaged `file` to "<file>.damaged-<time>"; its new path, "" when it
    // could not or when `file` is not a regular file (a folder is left where it is).
    static QString _keepAside(const QString& file);

    // Tests: simulate a backup in progress.
    static void setBusyForTest(bool busy);
    static bool isBusy();
};
