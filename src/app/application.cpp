/*
 * Gives the server client its callbacks for business details, the vault and the request token,
 * then brings the till up to its window. Hooks, routes and the record shelf are in place before
 * Startup::run is awaited, and its result is handed to the window. The coroutine ends once that
 * window is shown.
 */
#include "app/application.h"

#include "app/app_routes.h"
#include "app/store_key_rule.h"
#include "look/caret_rest.h"
#include "look/tap_burst.h"
#include "offline/offline_vault.h"
#include "offline/record_shelf.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"
#include "session/business_info.h"
#include "shell/my_app.h"
#include "shell/startup.h"

void installServerHooks()
{
    ApiHooks hooks;
    // The account is taken by value, so it lives in the coroutine through both waits.
    hooks.afterSignIn = [](SignedInAccount a) -> QCoro::Task<> {
        co_await BusinessInfo::save(a.businessName.value_or(QString()), a.businessAddress.value_or(QString()),
                                    a.businessMobile.value_or(QString()), a.businessGst.value_or(QString()));
        co_await OfflineVault::restoreForAccount(a.email, a.userName);
    };
    hooks.saveBusinessDetails = [](Json business) { return BusinessInfo::saveFromPayload(std::move(business)); };
    // Requests ask the open session for its token; signed out, the stored keys answer.
    hooks.sessionToken = [](bool authTokenOnly) -> std::optional<QString> {
        // Looked up per request, so a change of session takes effect at the next one.
        if (const ShopSession* session = ShopSession::current())
            return authTokenOnly ? session->authToken() : session->token();
        return authTokenOnly ? SessionKeys::authTokenOnly() : SessionKeys::token();
    };
    ApiService::installHooks(std::move(hooks));
}

QCoro::Task<MyApp*> startApplication()
{
    installServerHooks();
    registerAppRoutes();
    new TapBurst(qApp);
    new CaretRest(qApp);
    // The till's records live in the offline database, read with the settings when the store opens.
    recordshelf::install();
    const Startup::Result r = co_await Startup::run(storekeyrule::rule());
    auto* app = new MyApp(r.first);
    // The window deletes itself on closing; the returned pointer is good only until then.
    app->setAttribute(Qt::WA_DeleteOnClose);
    app->showPlaced();
    co_return app;
}
