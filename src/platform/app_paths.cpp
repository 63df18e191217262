/*
 * Finds the till's data folder, creates it on demand and narrows its permissions. An override,
 * when set, takes the place of the standard location, and the other methods reach the folder
 * through supportDir, so they follow it too. supportDir sets permissions only on a folder it has
 * just created; keepPrivate goes through what is already there.
 */
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Both the Owner and the User bits are named because Qt reports both for the user's own files;
// keepPrivate compares for equality and would otherwise never find a match.
constexpr QFileDevice::Permissions kAppPathsFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
    QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kAppPathsFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

QString& overrideDir()
{
    static QString dir;
    return dir;
}
}  // namespace

QString AppPaths::supportDir()
{
    QString dir = overrideDir();
    if (dir.isEmpty()) {
        // AppDataLocation depends on the application name; pin it so a test
        // binary and the application agree on the folder. The application's
        // own names are left alone: setting them signals every time.
        const QString saved = QCoreApplication::applicationName();
        const QString savedOrg = QCoreApplication::organizationName();
        // An organization name would add a folder level to the path, so it has to be empty as
        // well.
        const bool pinned = saved == QLatin1String("Quillfern-POS") && savedOrg.isEmpty();
        if (!pinned) {
            QCoreApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
            QCoreApplication::setOrganizationName(QString());
        }
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Puts back the names that were replaced above, so the change lasts only for the lookup.
        if (!pinned) {
            QCoreApplication::setApplicationName(saved);
            QCoreApplication::setOrganizationName(savedOrg);
        }
    }
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, kAppPathsFolderMode);
    }
    return dir;
}

void AppPaths::keepPrivate()
{
#ifdef Q_OS_UNIX
    const QString dir = supportDir();
    QFile::setPermissions(dir, kAppPathsFolderMode);
    // Links are left alone: what they point at is not the till's to change.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const auto mode = entry.isDir() ? kAppPathsFolderMode : kAppPathsFileMode;
        // Entries already right are not touched: a file at 0644 is set to 0600, one at 0600 is
        // skipped. A failure is logged and the walk goes on.
        if (entry.permissions() != mode && !QFile::setPermissions(entry.filePath(), mode))
            qWarning("app data: could not make %s the user's alone", qPrintable(entry.fileName()));
    }
#endif
}

QString AppPaths::supportFile(const QString& name) { return QDir(supportDir()).filePath(name); }

void AppPaths::setSupportDirOverride(const QString& dir) { overrideDir() = dir; }
