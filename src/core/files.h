#pragma once
#include "core/observable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

// File steps that must leave either the old or the new content, never a torn one.
// Every byte written, the flush and the sync to the disk are checked: a write
// that fails at any of them (a full disk, a read-only folder) leaves the old
// file as it was. Files written here are the user's alone (0600).
namespace files {

// Writes `bytes` to `path` through a temporary file in the same folder that
// then replaces the target in one rename. `why`, when given, gets the reason of
// a failure ("No space left on device").
bool writeAtomic(const QString& path, const QByteArray& bytes, QString* why = nullptr);
// Same, through the named temporary path (kept visible while it is written).
bool writeVia(const QString& tmpPath, const QString& path, const QByteArray& bytes, QString* why = nullptr);
// Same, for content that `fill` writes piece by piece into the device (false:
// a piece was not written), so it is never held whole in memory.
bool writeViaPieces(const QString& tmpPath, const QString& path, const std::function<bool(QIODevice&)>& fill,
                    QString* why = nullptr);
// Renames `from` over `to`, replacing it (Qt's rename does not overwrite).
bool renameReplacing(const QString& from, const QString& to);
// Copies `from` over `to`, replacing it.
bool copyReplacing(const QString& from, const QString& to);
std::optional<QByteArray> readAll(const QString& path);
bool removeIfExists(const QString& path);

// Whether the till can write its files: "" while the last write reached its
// file, else what went wrong with the last one ("<file>: <reason>"). Set on
// the thread of the application object, whichever thread wrote.
Observable<QString>& writeTrouble();

// Tests: runs before each write of a file with its path and answers the error
// number the write then fails with partway (0: the write goes ahead).
void setWriteFaultForTest(std::function<int(const QString& path)> fault);
// Tests: no fault, and no failure remembered from an earlier test.
void resetForTest();

}  // namespace files
