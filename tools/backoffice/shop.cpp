#include "shop.h"

#include <fstream>
#include <httplib.h>

bool Shop::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    data = Json::parse(in, nullptr, false);
    return !data.is_discarded() && data.is_object();
}

void registerHealthRoutes(httplib::Server& server, Shop& shop)
{
    server.Get("/api/health", [&shop](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(shop.mutex);
        Json body = {{"status", true}, {"shop", shop.data.value("name", "")}};
        res.set_content(body.dump(), "application/json");
    });
}
