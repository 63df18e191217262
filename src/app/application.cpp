#include "app/application.h"

#include "app/app_routes.h"
#include "shell/my_app.h"
#include "shell/startup.h"

QCoro::Task<MyApp*> startApplication()
{
    registerAppRoutes();
    const Startup::Result r = co_await Startup::run();
    auto* app = new MyApp(r.first);
    app->setAttribute(Qt::WA_DeleteOnClose);
    app->show();
    co_return app;
}
