#include "support/temp_app_dir.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/secret_box.h"

#include <QDir>

TempAppDir::TempAppDir()
{
    AppPaths::setSupportDirOverride(_dir.path());
    SecretBox::setKeyDirOverride(_dir.path());
    Clock::reset();
    Deployment::clearOverrides();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    Deployment::overridePeerBroadcast(QStringLiteral("127.0.0.1:9"));
    Deployment::overrideGeocodeUrl(QStringLiteral("http://127.0.0.1:9"));
    PrefsStore::instance().open(PrefsStore::defaultPath());
}

TempAppDir::~TempAppDir()
{
    PrefsStore::instance().openInMemory(QString());
    AppPaths::setSupportDirOverride(QString());
    SecretBox::setKeyDirOverride(QString());
    Clock::reset();
}

QString TempAppDir::file(const QString& name) const { return QDir(_dir.path()).filePath(name); }

bool TempAppDir::reopenStore() { return PrefsStore::instance().open(PrefsStore::defaultPath()); }
