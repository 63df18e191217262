#include "shell/startup.h"

#include "core/files.h"
#include "core/prefs_guard.h"
#include "look/app_theme_mode.h"
#include "look/fullscreen.h"
#include "look/ui_scale.h"
#include "offline/offline_vault.h"
#include "platform/app_paths.h"
#include "printing/kot_settings.h"

#include <QCoreApplication>
#include <QTimer>

QCoro::Task<Startup::Result> Startup::run(StoreKeyRule keys)
{
    Result result;

    // (The TLS verify setting is applied by the request frame before its first request.)
    co_await Fullscreen::init();

    // Before anything in it is read or written: the folder is the user's alone.
    AppPaths::keepPrivate();
    // A folder the till cannot write (read-only, full) is said at start, not at the first sale.
    const QString probe = AppPaths::supportFile(QStringLiteral(".write-check"));
    if (files::writeAtomic(probe, QByteArrayLiteral("ok")))
        files::removeIfExists(probe);

    result.repaired = co_await PrefsGuard::openStore(std::move(keys));
    if (result.repaired)
        co_await OfflineVault::recoverAfterPrefsRepair();

    OfflineVault::startMirroring();

    auto* backup = new QTimer(QCoreApplication::instance());
    backup->setInterval(kBackupIntervalMs);
    QObject::connect(backup, &QTimer::timeout, backup, [] { PrefsGuard::flushAndBackUp(); });
    backup->start();

    UiScale::load();
    AppThemeMode::load();
    KotSettings::load();

    const FirstScreen first = chooseFirstScreen();

    result.first = first;
    result.storePersisting = PrefsGuard::storePersisted();
    co_return result;
}
