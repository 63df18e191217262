/*
 * Redirects process-wide settings to a temporary folder and loopback addresses while a TempAppDir
 * lives. Since that state is shared, the lifetimes of two such objects must not overlap in one
 * process.
 */
#include "support/temp_app_dir.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/secret_box.h"

#include <QDir>
#include <QHostAddress>
#include <QUdpSocket>

QString testPeerAddress()
{
    // Binding to port 0 lets the system choose a port; 9 is used when the bind fails. The probe
    // closes on return, and the static keeps one address for the whole process.
    static const QString address = [] {
        QUdpSocket probe;
        const quint16 port = probe.bind(QHostAddress(QHostAddress::LocalHost), 0) ? probe.localPort() : quint16(9);
        return QStringLiteral("127.0.0.1:%1").arg(port);
    }();
    return address;
}

TempAppDir::TempAppDir()
{
    AppPaths::setSupportDirOverride(_dir.path());
    SecretBox::setKeyDirOverride(_dir.path());
    Clock::reset();
    Deployment::clearOverrides();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    Deployment::overridePeerBroadcast(testPeerAddress());
    Deployment::overrideGeocodeUrl(QStringLiteral("http://127.0.0.1:9"));
    PrefsStore::instance().open(PrefsStore::defaultPath());
}

TempAppDir::~TempAppDir()
{
    // Moves the store off the folder before the `_dir` member, destroyed after this body, removes
    // it.
    PrefsStore::instance().openInMemory(QString());
    AppPaths::setSupportDirOverride(QString());
    SecretBox::setKeyDirOverride(QString());
    Clock::reset();
}

QString TempAppDir::file(const QString& name) const { return QDir(_dir.path()).filePath(name); }

bool TempAppDir::reopenStore() { return PrefsStore::instance().open(PrefsStore::defaultPath()); }
