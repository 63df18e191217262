#include "shell/startup.h"

#include "core/prefs_guard.h"
#include "core/prefs_store.h"
#include "look/app_theme_mode.h"
#include "look/fullscreen.h"
#include "look/ui_scale.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "printing/kot_settings.h"
#include "session/business_info.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcShell, "pos.shell")

QCoro::Task<Startup::Result> Startup::run()
{
    Result result;

    // (The TLS verify setting is applied by the request frame before its first request.)
    co_await Fullscreen::init();

    bool repaired = co_await PrefsGuard::repair();

    auto& store = PrefsStore::instance();
    if (!store.open()) {
        co_await PrefsGuard::reset();
        if (!store.open()) {
            // The folder cannot be read: run on an empty store in memory;
            // every change keeps trying to reach the file.
            qCWarning(lcShell) << "preference store cannot be opened; running in memory";
            store.openInMemory();
        }
        repaired = true;
    }
    result.repaired = repaired;

    if (repaired)
        co_await OfflineVault::recoverAfterPrefsRepair(store);

    OfflineVault::startMirroring();

    auto* backup = new QTimer(QCoreApplication::instance());
    backup->setInterval(kBackupIntervalMs);
    QObject::connect(backup, &QTimer::timeout, backup, [] {
        auto& s = PrefsStore::instance();
        if (!s.isPersisted())
            s.flush();
        PrefsGuard::backupNow();
    });
    backup->start();

    OfflineSyncService::start();

    UiScale::loadFrom(store);
    AppThemeMode::loadFrom(store);
    KotSettings::loadFrom(store);

    const FirstScreen first = chooseFirstScreen();

    co_await BusinessInfo::load();

    result.first = first;
    result.storePersisting = store.isPersisted();
    co_return result;
}
