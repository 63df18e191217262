// Stand-in back office: serves the sample shop on 127.0.0.1 for the demo.
//   quillfern-backoffice [--port N] [--shop FILE] [--data FILE] [--catalogue N] [--big-menu COUNT]
//                        [--customers N] [--history-bills N]
// --data FILE keeps the books in FILE (SQLite), so the shop's day survives a
// restart; a file that already holds a shop is served as it stood, and the
// sample options below then change nothing. Without it the books are in memory.
// --catalogue N adds N generated products to the retail shop (a large catalogue);
// --big-menu COUNT serves a generated restaurant menu of COUNT dishes;
// --customers N adds N generated customers to each shop;
// --history-bills N adds a generated day of N bills to each shop.
#include "routes_app_orders.h"
#include "routes_geocode.h"
#include "sample_res_day.h"
#include "shop.h"

#include <QCoreApplication>
#include <malloc.h>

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
    int customers = 0;
    int historyBills = 0;
    std::string dataFile;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--shop"))
            shopFile = argv[++i];
        else if (!std::strcmp(argv[i], "--catalogue"))
            catalogue = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--big-menu"))
            bigMenu = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--customers"))
            customers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--history-bills"))
            historyBills = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--data"))
            dataFile = argv[++i];
    }
    QCoreApplication app(argc, argv);  // Qt's SQL drivers load as plugins
    // Large replies are built in big buffers: keep them in the heap between
    // requests instead of mapping fresh pages for each.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    Shop shop;
    if (!shop.load(shopFile)) {
        std::fprintf(stderr, "cannot read the sample shop %s\n", shopFile.c_str());
        return 1;
    }
    std::string error;
    bool saved = false;
    if (!shop.openBooks(dataFile, &error, &saved)) {
        std::fprintf(stderr, "cannot open the books %s: %s\n", dataFile.c_str(), error.c_str());
        return 1;
    }
    if (saved) {
        std::fprintf(stderr, "serving the shop kept in %s\n", dataFile.c_str());
    } else {
        if (catalogue > 0)
            addGeneratedCatalogue(shop, catalogue);
        addSampleRetailDay(shop);
        addSampleRetailMonth(shop);
        addSampleRestaurantDay(shop);
        if (customers > 0)
            addGeneratedCustomers(shop, customers);
        if (bigMenu > 0)
            shop.data["restaurant"]["products"] = generatedMenu(bigMenu);
        if (historyBills > 0)
            addHistoryBills(shop, historyBills);
    }
    if (!shop.store(&error)) {
        std::fprintf(stderr, "cannot store the books: %s\n", error.c_str());
        return 1;
    }
    httplib::Server server;
    registerMenuRoutes(server, shop);
    prepareLoopbackServer(server);
    registerHealthRoutes(server, shop);
    registerAuthRoutes(server, shop);
    registerRetailRoutes(server, shop);
    registerAppOrderRoutes(server, shop);
    registerRestaurantRoutes(server, shop);
    registerRestaurantBookRoutes(server, shop);
    registerManagerRoutes(server, shop);
    registerManagerDashboardRoutes(server, shop);
    registerManagerProductRoutes(server, shop);
    registerAlertRoutes(server, shop);
    registerPictureRoutes(server, shop);
    registerGeocodeRoutes(server);
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    std::fprintf(stderr, "stand-in back office on http://127.0.0.1:%d/api\n", port);
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
