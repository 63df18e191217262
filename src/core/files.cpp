#include "core/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct FilesState {
    QMutex lock;
    std::function<int(const QString&)> fault;
    QMap<QString, QString> failing;  // path -> why its last write failed
};

FilesState& filesState()
{
    static FilesState s;
    return s;
}

constexpr QFileDevice::Permissions kFilesOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

int filesFaultFor(const QString& path)
{
    auto& s = filesState();
    std::function<int(const QString&)> fault;
    {
        QMutexLocker lock(&s.lock);
        fault = s.fault;
    }
    return fault ? fault(path) : 0;
}

QString filesReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Tells the interface whether the till can write, from whichever thread wrote:
// a file whose last write failed keeps it said until that file is written.
void filesNote(const QString& path, const QString& why)
{
    QString trouble;
    {
        auto& s = filesState();
        QMutexLocker lock(&s.lock);
        if (why.isEmpty())
            s.failing.remove(path);
        else
            s.failing.insert(path, why);
        if (!s.failing.isEmpty())
            trouble = QFileInfo(s.failing.firstKey()).fileName() + QStringLiteral(": ") + s.failing.first();
    }
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        files::writeTrouble().set(trouble);
        return;
    }
    QMetaObject::invokeMethod(
        app, [trouble] { files::writeTrouble().set(trouble); }, Qt::QueuedConnection);
}

// Writes all of `bytes` to the open `f`, flushes it and syncs it to the disk;
// the reason of the first step that fails, "" when all did.
QString filesWriteThrough(QFile& f, const QString& target, const QByteArray& bytes)
{
    if (const int fault = filesFaultFor(target)) {
        // As a full disk does: part of the content, then the error.
        f.write(bytes.left(bytes.size() / 2));
        f.flush();
        return filesReason(fault);
    }
    if (f.write(bytes) != bytes.size())
        return f.errorString();
    if (!f.flush())
        return f.errorString();
#ifdef Q_OS_UNIX
    if (::fsync(f.handle()) != 0)
        return filesReason(errno);
#endif
    return QString();
}

// After the rename: the folder's entry on the disk too (best effort).
void filesSyncFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

bool filesFail(const QString& path, const QString& reason, QString* why)
{
    if (why)
        *why = reason;
    filesNote(path, reason);
    return false;
}

}  // namespace

namespace files {

Observable<QString>& writeTrouble()
{
    static Observable<QString> trouble;
    return trouble;
}

void setWriteFaultForTest(std::function<int(const QString& path)> fault)
{
    auto& s = filesState();
    QMutexLocker lock(&s.lock);
    s.fault = std::move(fault);
}

void resetForTest()
{
    {
        auto& s = filesState();
        QMutexLocker lock(&s.lock);
        s.fault = {};
        s.failing.clear();
    }
    writeTrouble().set(QString());
}

namespace {
// The written temporary file `tmp` takes the place of `path` when `reason`
// (why the write failed) is empty; otherwise it goes and `path` stays as it was.
bool filesPlace(const QString& tmp, const QString& path, QString reason, QString* why)
{
    if (reason.isEmpty() && !renameReplacing(tmp, path))
        reason = QStringLiteral("the new file could not take the old one's place");
    if (!reason.isEmpty()) {
        QFile::remove(tmp);
        return filesFail(path, reason, why);
    }
    filesSyncFolder(path);
    filesNote(path, QString());
    return true;
}
}  // namespace

bool writeAtomic(const QString& path, const QByteArray& bytes, QString* why)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created owner-only, in the target's folder so that the rename stays on one disk.
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
    f.setAutoRemove(false);
    if (!f.open())
        return filesFail(path, f.errorString(), why);
    const QString tmp = f.fileName();
    QString reason = filesWriteThrough(f, path, bytes);
    f.close();
    if (reason.isEmpty() && f.error() != QFileDevice::NoError)
        reason = f.errorString();
    return filesPlace(tmp, path, reason, why);
}

namespace {
// Writes through the named temporary file with `write` (the reason it failed,
// "" when it did not), then puts it in place.
bool filesWriteNamed(const QString& tmpPath, const QString& path, const std::function<QString(QFile&)>& write,
                     QString* why)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString reason;
    {
        QFile f(tmpPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, kFilesOwnerOnly))
            return filesFail(path, f.errorString(), why);
        // A temporary file left by an older version keeps its mode through open().
        f.setPermissions(kFilesOwnerOnly);
        reason = write(f);
        f.close();
        if (reason.isEmpty() && f.error() != QFileDevice::NoError)
            reason = f.errorString();
    }
    return filesPlace(tmpPath, path, reason, why);
}
}  // namespace

bool writeVia(const QString& tmpPath, const QString& path, const QByteArray& bytes, QString* why)
{
    return filesWriteNamed(tmpPath, path, [&](QFile& f) { return filesWriteThrough(f, path, bytes); }, why);
}

bool writeViaPieces(const QString& tmpPath, const QString& path, const std::function<bool(QIODevice&)>& fill,
                    QString* why)
{
    return filesWriteNamed(
        tmpPath, path,
        [&](QFile& f) -> QString {
            if (const int fault = filesFaultFor(path))
                return filesReason(fault);
            if (!fill(f) || !f.flush())
                return f.errorString().isEmpty() ? QStringLiteral("the content could not be written")
                                                 : f.errorString();
#ifdef Q_OS_UNIX
            if (::fsync(f.handle()) != 0)
                return filesReason(errno);
#endif
            return QString();
        },
        why);
}

bool renameReplacing(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    return !ec;
}

bool copyReplacing(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec)
        QFile::setPermissions(to, kFilesOwnerOnly);
    return !ec;
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool removeIfExists(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

}  // namespace files
