#include "shop/sign_out.h"

#include "core/prefs_guard.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync.h"
#include "offline/offline_vault.h"
#include "offline/res_menu_cache.h"
#include "offline/retail_catalog_cache.h"
#include "printing/kot_settings.h"
#include "server/api_service.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "session/session_log.h"
#include "shop/shop_part.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

QCoro::Task<bool> SignOut::awaitUntil(QCoro::Task<bool> task, QDeadlineTimer deadline)
{
    struct Outcome {
        bool done = false;
        bool value = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // Not awaited: left running when the time runs out, it ends by itself.
    [](QCoro::Task<bool> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        o->value = co_await std::move(t);
        o->done = true;
    }(std::move(task), outcome);
    while (!outcome->done && !deadline.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return outcome->done && outcome->value;
}

QCoro::Task<std::optional<QString>> SignOut::logout(std::optional<QString> token, Waiting waitingFor,
                                                    QDeadlineTimer deadline,
                                                    std::optional<bool> pinSessionEnd, ShopPart* part)
{
    auto tell = [&waitingFor](const QString& what) {
        if (waitingFor)
            waitingFor(what);
    };
    // A running upload of the restaurant queues, or drain of the retail queue,
    // ends first, until the deadline: its rows leave the queue only once the
    // server took them, so what is kept or parked is whole. The drain sends no
    // further row from now (none goes without the token); one on its way stays
    // queued until the server answers it.
    OfflineSync::holdForSignOut();
    auto uploading = [part] {
        return (part && part->isUploading()) || OfflineSalesSync::isRunning() || OfflineSync::isDraining();
    };
    if (uploading()) {
        tell(QStringLiteral("Signing out: waiting for the queued sales being sent…"));
        // Time is kept for telling the server.
        const QDeadlineTimer uploadDeadline(std::max<qint64>(0, deadline.remainingTime() - kServerWaitMs));
        while (uploading() && !uploadDeadline.hasExpired())
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (uploading())
            qCInfo(lcSession) << "sign-out: the server did not answer the queued sales in time; they stay queued";
    }

    const bool userHasPin = co_await PinAuth::currentUserHasPin();
    const bool anyProfile = pinSessionEnd ? *pinSessionEnd : co_await PinAuth::hasAnyProfile();

    if (!anyProfile) {
        // Parked first: when that fails nothing else happens, so nothing is lost.
        co_await OfflineVault::flush();
        const auto live = OfflineVault::_file(QStringLiteral("live.json"));
        const bool hadLive = live && QFileInfo::exists(*live);
        co_await OfflineVault::parkCurrent();
        const bool liveLeft = live && QFileInfo::exists(*live);
        const bool parked = !liveLeft && (hadLive || !OfflineVault::holdsOfflineData());
        if (!parked) {
            OfflineSync::releaseSignOutHold();
            qCWarning(lcSession) << "sign-out stopped: the offline data could not be set aside";
            co_return QStringLiteral("Sign-out stopped: the offline sales and expenses on this till could not be "
                                     "set aside. Nothing was removed; you are still signed in.");
        }
    }

    if (token && !userHasPin) {
        // Outcome ignored; a server that does not answer keeps nobody waiting.
        tell(QStringLiteral("Signing out: telling the server…"));
        const qint64 left = deadline.remainingTime();
        const QDeadlineTimer serverDeadline(left < 0 ? kServerWaitMs : std::min<qint64>(left, kServerWaitMs));
        auto told = [](ApiService api) -> QCoro::Task<bool> {
            co_await api.postLogout();
            co_return true;
        };
        co_await awaitUntil(told(ApiService()), serverDeadline);
    }

    if (anyProfile) {
        // The sales history's caches hold this account's bills: the next user must not see them.
        if (part)
            part->forgetForNextUser();
        co_await PinAuth::endSession();
        co_return std::nullopt;
    }

    const auto knownUsers = co_await PinAuth::knownUsersRaw();
    PrefsGuard::clearStore();
    // The caches in memory go with the session; their files hold this account's catalogue and menu.
    RetailCatalogCache::removeFile();
    ResMenuCache::removeFile();
    co_await PinAuth::restoreKnownUsers(knownUsers);
    co_await KotSettings::persist();
    co_await BusinessInfo::clear();
    co_return std::nullopt;
}
