#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// Keeps a backup of the preference store's file and repairs the file before
// the store is opened. Never raises an error to its callers.
class PrefsGuard {
public:
    // True when it restored the file from the backup or deleted it.
    static QCoro::Task<bool> repair();
    // Deletes the store's file and its backup.
    static QCoro::Task<> reset();
    // Copies a valid store file to ".bak.tmp", validates the copy and renames
    // it over ".bak". Returns at once while another backup runs.
    static QCoro::Task<> backupNow();

    static QString _prefsFile();
    static bool _isValid(const QString& file);

    // Tests: simulate a backup in progress.
    static void setBusyForTest(bool busy);
    static bool isBusy();
};
