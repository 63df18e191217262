// Stand-in back office: serves the sample shop on 127.0.0.1 for the demo.
//   quillfern-backoffice [--port N] [--shop FILE] [--data FILE] [--catalogue N] [--big-menu COUNT]
//                        [--customers N] [--history-bills N] [--help]
// An unknown option or a bad value is refused (exit 2) before anything starts.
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
#include "tool_options.h"
#include <cstdio>

#include <httplib.h>
#include <string>

namespace {
const char kBackofficeUsage[] =
    "usage: quillfern-backoffice [--port N] [--shop FILE] [--data FILE] [--catalogue N] [--big-menu COUNT]\n"
    "                            [--customers N] [--history-bills N]\n"
    "Serves the sample shop on http://127.0.0.1:N/api (N is 8787 unless given).\n"
    "  --port N           the port on 127.0.0.1 (1 to 65535; 0: a free one, written to the standard output)\n"
    "  --shop FILE        the sample shop to serve (JSON)\n"
    "  --data FILE        keep the books in FILE (SQLite); a file that holds a shop is served as it stood\n"
    "  --catalogue N      add N generated products to the retail shop\n"
    "  --big-menu COUNT   serve a generated restaurant menu of COUNT dishes\n"
    "  --customers N      add N generated customers to each shop\n"
    "  --history-bills N  add a generated day of N bills to each shop\n"
    "  --help             print this and exit\n";
}  // namespace

int main(int argc, char** argv)
{
    int port = 8787;
    std::string shopFile = SAMPLE_SHOP_FILE;
    int catalogue = 0;
    int bigMenu = 0;
    int customers = 0;
    int historyBills = 0;
    std::string dataFile;
    if (const int exit = readToolOptions(argc, argv, "quillfern-backoffice", kBackofficeUsage,
                                         {{"--port", &port, 0, 65535},
                                          {"--catalogue", &catalogue, 0, 10'000'000},
                                          {"--big-menu", &bigMenu, 0, 10'000'000},
                                          {"--customers", &customers, 0, 10'000'000},
                                          {"--history-bills", &historyBills, 0, 10'000'000},
                                          {"--shop", nullptr, 0, 0, &shopFile},
                                          {"--data", nullptr, 0, 0, &dataFile}});
        exit >= 0)
        return exit;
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
    // The history replies are built before serving: the first request finds them ready.
    shop.prepare();
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    // Bound before it says so: whoever starts it may connect once it has.
    const bool anyPort = port == 0;
    if (anyPort)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "quillfern-backoffice: cannot listen on 127.0.0.1 (the port is taken?)\n");
        return 1;
    }
    if (anyPort) {
        std::printf("%d\n", port);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "stand-in back office on http://127.0.0.1:%d/api\n", port);
    return server.listen_after_bind() ? 0 : 1;
}
