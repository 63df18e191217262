#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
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
        // binary and the application agree on the folder.
        const QString saved = QCoreApplication::applicationName();
        const QString savedOrg = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
        QCoreApplication::setOrganizationName(QString());
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCoreApplication::setApplicationName(saved);
        QCoreApplication::setOrganizationName(savedOrg);
    }
    QDir().mkpath(dir);
    return dir;
}

QString AppPaths::supportFile(const QString& name) { return QDir(supportDir()).filePath(name); }

void AppPaths::setSupportDirOverride(const QString& dir) { overrideDir() = dir; }
