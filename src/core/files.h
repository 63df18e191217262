#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// File steps that must leave either the old or the new content, never a torn one.
namespace files {

// Writes `bytes` to `path` through a temporary file in the same folder that
// then replaces the target in one rename.
bool writeAtomic(const QString& path, const QByteArray& bytes);
// Same, through the named temporary path (kept visible while it is written).
bool writeVia(const QString& tmpPath, const QString& path, const QByteArray& bytes);
// Renames `from` over `to`, replacing it (Qt's rename does not overwrite).
bool renameReplacing(const QString& from, const QString& to);
// Copies `from` over `to`, replacing it.
bool copyReplacing(const QString& from, const QString& to);
std::optional<QByteArray> readAll(const QString& path);
bool removeIfExists(const QString& path);

}  // namespace files
