// Stand-in back office: serves the sample shop on 127.0.0.1 for the demo.
//   quillfern-backoffice [--port N] [--shop FILE] [--catalogue N] [--big-menu COUNT]
// --catalogue N adds N generated products to the retail shop (a large catalogue);
// --big-menu COUNT serves a generated restaurant menu of COUNT dishes.
#include "shop.h"

#include "loopback_server.h"
#include <cstdio>
#include <cstring>

#include <httplib.h>
#include <string>

int main(int argc, char** argv)
{
    int port = 8787;
    std::string shopFile = SAMPLE_SHOP_FILE;
    int catalogue = 0;
    int bigMenu = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--shop"))
            shopFile = argv[++i];
        else if (!std::strcmp(argv[i], "--catalogue"))
            catalogue = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--big-menu"))
            bigMenu = std::atoi(argv[++i]);
    }
    Shop shop;
    if (!shop.load(shopFile)) {
        std::fprintf(stderr, "cannot read the sample shop %s\n", shopFile.c_str());
        return 1;
    }
    if (catalogue > 0)
        addGeneratedCatalogue(shop, catalogue);
    addSampleRetailDay(shop);
    addSampleRetailMonth(shop);
    httplib::Server server;
    registerMenuRoutes(server, shop);  // keeps the sample menu for /admin/sample-menu
    if (bigMenu > 0)
        shop.data["restaurant"]["products"] = generatedMenu(bigMenu);
    prepareLoopbackServer(server);
    registerHealthRoutes(server, shop);
    registerAuthRoutes(server, shop);
    registerRetailRoutes(server, shop);
    registerRestaurantRoutes(server, shop);
    registerRestaurantBookRoutes(server, shop);
    registerManagerRoutes(server, shop);
    registerManagerDashboardRoutes(server, shop);
    registerManagerProductRoutes(server, shop);
    registerAlertRoutes(server, shop);
    registerPictureRoutes(server, shop);
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    std::fprintf(stderr, "stand-in back office on http://127.0.0.1:%d/api\n", port);
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
